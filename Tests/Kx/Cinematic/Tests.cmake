# The cinematic client's messages come from the sandbox's game-session scripts.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
