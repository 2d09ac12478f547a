# Material files in the tests come from the content builder's writer.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
