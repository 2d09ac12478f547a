# Tests/Kx/Ui/Social/Quest/Gl: the quest log, the NPC dialogue and the completion overlay's medal
# drawn by the real back end on the GL layer headless on Mesa, with the content builder's art,
# models, forms and texts; the reference pictures are PNGs, packed with zlib
# (Tests/Support/GoldenImage.h).
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ThvContentBuilder ZLIB::ZLIB)
