# The sound script tests assemble their scripts with the content builder.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
