# Peers of the line-break benchmark: libunibreak and ICU's line break iterator.
pkg_check_modules(LINEBREAK_PEERS REQUIRED IMPORTED_TARGET libunibreak icu-uc)
target_link_libraries(ThvBench PRIVATE PkgConfig::LINEBREAK_PEERS)
