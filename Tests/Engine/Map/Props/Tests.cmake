# The props element's map tests read maps the content builder writes.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
