# The vendor pages run against the item and character clients on the sandbox's game server.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
