# Tests/Kx/Ui/Skills/Gl: the deck builder drawn by the real back end on the GL layer headless on
# Mesa, with the content builder's art, forms and texts; the reference picture is a PNG, packed
# with zlib (Tests/Support/GoldenImage.h).
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ThvContentBuilder ZLIB::ZLIB)
