# Tests/Engine/Gr/Dx9: one test draws through the GL layer headless on Mesa; the driver's
# allocations kept until exit are suppressed as for the layer's own tests.
# "DX9S" chunks in the shader tests come from the content builder's writer.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
# The large scene's stored picture is a PNG, packed with zlib (Tests/Support/GoldenImage.h).
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
