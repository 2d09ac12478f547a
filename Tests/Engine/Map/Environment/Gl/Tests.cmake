# Tests/Engine/Map/Environment/Gl: the sky drawn by the real back end on the GL layer headless on
# Mesa and read back. The driver's allocations kept until exit are suppressed as for the layer's
# own tests.
# The read-backs are kept as PNG files, packed with zlib (Tests/Support/GoldenImage.h).
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
