# GLM (header only) is the peer of the matrix and culling benchmarks.
find_package(glm REQUIRED)
target_link_libraries(ThvBench PRIVATE glm::glm)
