# Tests/Kx/Composite/Gl: a composite drawn by the real back end on the GL layer headless on Mesa,
# over the content builder's composite content; the stored picture is a PNG, packed with zlib
# (Tests/Support/GoldenImage.h). The driver's allocations kept until exit are suppressed as for
# the layer's own tests.
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ThvContentBuilder ThvModelPack ZLIB::ZLIB)
