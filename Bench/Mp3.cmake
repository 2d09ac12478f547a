# The MP3 decoder against libmpg123 (its default decoder, 16-bit output).
pkg_check_modules(MP3_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
target_link_libraries(ThvBench PRIVATE PkgConfig::MP3_MPG123)
