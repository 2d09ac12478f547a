# The store file cache's peer: Abseil's flat hash map.
find_package(absl REQUIRED)
target_link_libraries(ThvBench PRIVATE absl::flat_hash_map absl::hash)
