# The mesh reducer's and welder's peer, and the terrain level of detail's: meshoptimizer's simplifier and
# vertex remap.
find_library(BENCH_MESHOPT meshoptimizer REQUIRED)
target_link_libraries(ThvBench PRIVATE ${BENCH_MESHOPT})
