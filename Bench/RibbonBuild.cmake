# The compass's line bands against Clipper's offsetting of the same open polylines.
pkg_check_modules(BENCH_RIBBON_PEER REQUIRED IMPORTED_TARGET polyclipping)
target_link_libraries(ThvBench PRIVATE PkgConfig::BENCH_RIBBON_PEER)
