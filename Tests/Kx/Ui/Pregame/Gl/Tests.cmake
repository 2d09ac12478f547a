# The select screen drawn by the real back end: the interface started in an offscreen window on
# Mesa, logged in through the portal double (loaded out of the test archive) against the
# sandbox's portal service and authentication server on loopback, with the start files the road
# serves. The reference picture is a PNG, packed with zlib (Tests/Support/GoldenImage.h); the
# driver's allocations kept until exit are suppressed as for the layer's own tests.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
add_dependencies(${name} PortalDouble)
target_compile_definitions(${name} PRIVATE THV_PORTAL_DOUBLE="$<TARGET_FILE:PortalDouble>")
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
