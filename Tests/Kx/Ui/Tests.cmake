# The account screens' tests read files as the content builder writes them.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
