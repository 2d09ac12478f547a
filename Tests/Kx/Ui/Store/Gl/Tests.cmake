# Tests/Kx/Ui/Store/Gl: the store in the program's own interface on the real back end: started
# in an offscreen window on Mesa (or on an X server of the test's own, Xvfb, driven by xdotool), logged in through the portal double against the sandbox's
# portal service and authentication server (with the road account's store script) on loopback,
# with the start files and the store's art. What the window shows is kept as PNG pictures,
# packed with zlib (Tests/Support/GoldenImage.h).
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
add_dependencies(${name} PortalDouble)
target_compile_definitions(${name} PRIVATE THV_PORTAL_DOUBLE="$<TARGET_FILE:PortalDouble>")
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
