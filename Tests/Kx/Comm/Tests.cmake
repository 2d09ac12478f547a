# Typed lines go to the sandbox's game server, which asks for their forwarding (its scripts).
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
