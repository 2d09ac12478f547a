# The sandbox servers and the content builder.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
