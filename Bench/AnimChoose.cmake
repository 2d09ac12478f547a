# The character animation choice's peer: Abseil's flat hash maps.
find_package(absl REQUIRED)
target_link_libraries(ThvBench PRIVATE absl::flat_hash_map absl::hash)
