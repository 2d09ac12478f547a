# Peer of the chat log's template scan benchmark: RE2.
pkg_check_modules(CHATTEMPLATE_PEER REQUIRED IMPORTED_TARGET re2)
target_link_libraries(ThvBench PRIVATE PkgConfig::CHATTEMPLATE_PEER)
