# The book window's item client is fed by the sandbox's game server.
target_link_libraries(${name} PRIVATE ThvSandbox)
