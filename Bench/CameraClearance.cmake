# The camera's clearance against Bullet's sphere cast onto a height field, over the content
# builder's road terrain; the camera runs on the tests' fake world.
pkg_check_modules(BENCH_CAM_BULLET REQUIRED IMPORTED_TARGET bullet)
target_link_libraries(ThvBench PRIVATE PkgConfig::BENCH_CAM_BULLET ThvContentBuilder)
target_sources(ThvBench PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/GmFakeWorld.cpp
                                ${CMAKE_SOURCE_DIR}/Tests/Support/GmRoadGround.cpp)
