# The composite fuzzer's players stand on the content builder's composite content.
target_link_libraries(${target} PRIVATE ThvContentBuilder)
