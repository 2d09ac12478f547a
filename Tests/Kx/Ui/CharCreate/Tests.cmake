# Character creation's requests are read where the sandbox's game server decodes them.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
