# The socket tests talk to the sandbox's loopback server core.
target_link_libraries(${name} PRIVATE ThvSandbox)
