# Tests/Engine/Map/Gl: the water drawn by the real back end on the GL layer headless on Mesa and
# read back. The read-backs are kept as PNG files, packed with zlib (Tests/Support/GoldenImage.h).
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
# Technique 0's pattern is a texture file the content builder writes, read from a test archive.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
