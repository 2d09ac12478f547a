# Texture files: peers LZ4 and zstd, on the content builder's textures.
pkg_check_modules(ATEX_LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(ATEX_ZSTD REQUIRED IMPORTED_TARGET libzstd)
target_link_libraries(ThvBench PRIVATE PkgConfig::ATEX_LZ4 PkgConfig::ATEX_ZSTD ThvContentBuilder)
