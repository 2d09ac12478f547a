# The time and key texts are decoded through the content builder's string files.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
