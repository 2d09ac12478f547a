# The zones' tests read the zones and maps the content builder writes.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
# The drawing tests' props are packed models.
target_link_libraries(${name} PRIVATE ThvModelPack)
