# The CRC-32 tests compare with zlib's.
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
