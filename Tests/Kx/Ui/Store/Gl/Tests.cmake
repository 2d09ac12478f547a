# Tests/Kx/Ui/Store/Gl: the store in the program's own interface on the real back end: started
# in an offscreen window on Mesa (or on an X server of the test's own, Xvfb, driven by xdotool), logged in through the portal double against the sandbox's
# portal service and authentication server (in the test's process, or thv-sandbox --road as a
# child) with the road account's store script on loopback,
# with the start files and the store's art. What the window shows is kept as PNG pictures,
# packed with zlib (Tests/Support/GoldenImage.h).
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
add_dependencies(${name} PortalDouble)
target_compile_definitions(${name} PRIVATE THV_PORTAL_DOUBLE="$<TARGET_FILE:PortalDouble>")
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
# StoreRoadTest logs in at thv-sandbox --road as a child, which publishes the program and keeps
# the road's built content in the folder the program's road tests share.
add_dependencies(${name} thv-sandbox Thornvale)
target_compile_definitions(${name} PRIVATE THV_SANDBOX_PROGRAM="$<TARGET_FILE:thv-sandbox>"
                                           THV_PROGRAM="$<TARGET_FILE:Thornvale>"
                                           THV_ROAD_CONTENT_FOLDER="${CMAKE_BINARY_DIR}/Tests/Kx/Main/RoadContent")
