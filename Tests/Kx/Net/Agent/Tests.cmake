# The agent engine end to end: the game connection against the sandbox's game server and its
# world of agents.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
