# The server client runs against the sandbox's authentication and game servers.
target_link_libraries(${name} PRIVATE ThvSandbox)
