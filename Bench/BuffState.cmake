# The buff state's peer: Abseil's B-tree map.
find_package(absl REQUIRED)
target_link_libraries(ThvBench PRIVATE absl::btree)
