# Peer of the marked-up text benchmark: Pango's markup layout on its FreeType back end.
pkg_check_modules(MARKUP_PEER REQUIRED IMPORTED_TARGET pangoft2)
target_link_libraries(ThvBench PRIVATE PkgConfig::MARKUP_PEER)
