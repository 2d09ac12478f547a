# Tests/Kx/Ui/Game/Gl: the game view's world drawn by the real back end on the GL layer headless
# on Mesa, on the content builder's road map; the read-backs are kept as PNG files, packed with
# zlib (Tests/Support/GoldenImage.h). The driver's allocations kept until exit are suppressed as
# for the layer's own tests.
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ThvContentBuilder ZLIB::ZLIB)
# The scripted game runs 600 frames of the view on the back end: about two minutes under the
# sanitizers on a loaded machine.
thv_slow_tests("^GmViewScriptGlTest[.]" 120)
