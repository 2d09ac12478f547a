# The title tests build their string files with the content builder's writer.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
