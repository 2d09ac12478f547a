# The sandbox servers and the content builder.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
# The loopback tests start thv-sandbox as a child process.
add_dependencies(${name} thv-sandbox)
target_compile_definitions(${name} PRIVATE THV_SANDBOX_PROGRAM="$<TARGET_FILE:thv-sandbox>")
