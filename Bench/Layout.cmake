# Peer of the layout benchmark: CEGUI 0.8 with its null renderer.
pkg_check_modules(CEGUI REQUIRED IMPORTED_TARGET CEGUI-0 CEGUI-0-NULL)
target_link_libraries(ThvBench PRIVATE PkgConfig::CEGUI)
