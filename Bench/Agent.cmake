# The agent benchmarks' peers: Boost.Heap's mutable d-ary heap and Boost.Geometry's R-tree
# (header only). Their world runs on the map fake of the tests, with circular obstacles.
find_package(Boost REQUIRED)
target_link_libraries(ThvBench PRIVATE Boost::headers)
target_sources(ThvBench PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/MapFake.cpp)
