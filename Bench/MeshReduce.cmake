# The mesh reducer's and welder's peer: meshoptimizer's simplifier and vertex remap.
find_library(BENCH_MESHOPT meshoptimizer REQUIRED)
target_link_libraries(ThvBench PRIVATE ${BENCH_MESHOPT})
