# Peer of the chat filter benchmark: Hyperscan.
pkg_check_modules(CHATFILTER_PEER REQUIRED IMPORTED_TARGET libhs)
target_link_libraries(ThvBench PRIVATE PkgConfig::CHATFILTER_PEER)
