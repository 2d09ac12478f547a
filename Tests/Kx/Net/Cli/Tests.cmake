# The server client runs against the sandbox's authentication and game servers; the portal
# adapter's tests load the portal double (and its variant without one entry point) out of a
# test archive, and talk to the sandbox's portal service.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
add_dependencies(${name} PortalDouble PortalDoubleNoCancel)
target_compile_definitions(${name} PRIVATE THV_PORTAL_DOUBLE="$<TARGET_FILE:PortalDouble>"
                                           THV_PORTAL_DOUBLE_NO_CANCEL="$<TARGET_FILE:PortalDoubleNoCancel>")
