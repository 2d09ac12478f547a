# The character client runs against the sandbox's game server (its game-session scripts).
target_link_libraries(${name} PRIVATE ThvSandbox)
