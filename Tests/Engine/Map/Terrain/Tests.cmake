# The terrain tests read terrains the content builder writes.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
