# Guild messages come from the sandbox's game-session scripts; requests are seen there.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
