# The decoder's second peer: libdeflate's whole-buffer decoder.
pkg_check_modules(BENCH_LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
target_link_libraries(ThvBench PRIVATE PkgConfig::BENCH_LIBDEFLATE)
