# The cloth step's peer: Bullet's soft bodies.
pkg_check_modules(BENCH_BULLET REQUIRED IMPORTED_TARGET bullet)
target_link_libraries(ThvBench PRIVATE PkgConfig::BENCH_BULLET)
