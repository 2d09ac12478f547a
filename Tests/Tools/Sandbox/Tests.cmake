# The sandbox servers and the content builder.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
# The loopback tests start thv-sandbox as a child process.
add_dependencies(${name} thv-sandbox)
target_compile_definitions(${name} PRIVATE THV_SANDBOX_PROGRAM="$<TARGET_FILE:thv-sandbox>")
# The road mode publishes the portal double as the portal library.
add_dependencies(${name} PortalDouble)
target_compile_definitions(${name} PRIVATE THV_PORTAL_DOUBLE="$<TARGET_FILE:PortalDouble>")
