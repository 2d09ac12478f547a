# The footprints' cut on the ground's grid against Clipper's intersection of each print with the
# grid's triangles.
pkg_check_modules(BENCH_FOOTPRINT_PEER REQUIRED IMPORTED_TARGET polyclipping)
target_link_libraries(ThvBench PRIVATE PkgConfig::BENCH_FOOTPRINT_PEER)
