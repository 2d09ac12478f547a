# The sight element's map tests read maps the content builder writes, and its fuzzer's seeds
# come from the builder's placements.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
