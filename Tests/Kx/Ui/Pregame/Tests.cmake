# The select screen runs against the sandbox's authentication server and portal service on
# loopback (in this process, and as a thv-sandbox child), logged in through the portal double
# loaded out of the test archive.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
add_dependencies(${name} PortalDouble thv-sandbox)
target_compile_definitions(${name} PRIVATE THV_PORTAL_DOUBLE="$<TARGET_FILE:PortalDouble>"
                                           THV_SANDBOX_PROGRAM="$<TARGET_FILE:thv-sandbox>")
