# The decoder tests compare with libmpg123's float output.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MP3_PEER REQUIRED IMPORTED_TARGET libmpg123)
target_link_libraries(${name} PRIVATE PkgConfig::MP3_PEER)
