# The quest log's quests come from the sandbox's game-session scripts; its texts from string
# files of the content builder's wording.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
