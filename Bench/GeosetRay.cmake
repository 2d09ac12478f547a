# Embree is the peer of the ray query benchmarks, Eigen (header only) of the combiner's.
find_package(embree 3 REQUIRED)
find_package(Eigen3 REQUIRED)
target_link_libraries(ThvBench PRIVATE embree Eigen3::Eigen)
