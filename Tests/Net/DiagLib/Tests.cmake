# The diagnostic tool runs against the sandbox's loopback servers.
target_link_libraries(${name} PRIVATE ThvSandbox)
