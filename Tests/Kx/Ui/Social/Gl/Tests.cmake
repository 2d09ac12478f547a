# Tests/Kx/Ui/Social/Gl: the chat window and the friends list drawn by the real back end on the GL
# layer headless on Mesa, with the content builder's art, forms and texts; the reference picture
# is a PNG, packed with zlib (Tests/Support/GoldenImage.h). The driver's allocations kept until
# exit are suppressed as for the layer's own tests.
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ThvContentBuilder ZLIB::ZLIB)
