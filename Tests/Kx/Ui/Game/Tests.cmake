# The camera's clearance is held against Bullet's sphere cast onto a height field of the same
# samples; its replay and its clearance checks stand on the content builder's road terrain.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GM_CAM_BULLET REQUIRED IMPORTED_TARGET bullet)
target_link_libraries(${name} PRIVATE PkgConfig::GM_CAM_BULLET ThvContentBuilder)
# The core actions reach the sandbox's game server through the real character client.
target_link_libraries(${name} PRIVATE ThvSandbox)
