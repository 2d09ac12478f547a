# The picture of a builder map.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
