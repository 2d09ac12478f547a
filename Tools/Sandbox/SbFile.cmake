# The file servers serve the content builder's store.
target_link_libraries(ThvSandbox PUBLIC ThvContentBuilder)
