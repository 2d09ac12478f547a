# The text build's peer: FreeType with its cache subsystem (DejaVu Sans from fonts-dejavu-core).
pkg_check_modules(BENCH_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(ThvBench PRIVATE PkgConfig::BENCH_FREETYPE)
