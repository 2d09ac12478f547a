# The model expansion's peer: meshoptimizer's vertex and index decoders. The packed inputs
# come from the packed-model writer.
find_library(BENCH_MESHOPT_DECODE meshoptimizer REQUIRED)
target_link_libraries(ThvBench PRIVATE ${BENCH_MESHOPT_DECODE} ThvModelPack)
