# The shell's start tests read files as the content builder writes them; the screenshot test's
# pictures are PNG files, packed with zlib (Tests/Support/GoldenImage.h).
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ThvContentBuilder ZLIB::ZLIB)
