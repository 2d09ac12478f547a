# The script fuzzer writes its area scripts with the content builder.
target_link_libraries(${target} PRIVATE ThvContentBuilder)
