# The scene's dressing stands on the content builder's composite content.
target_link_libraries(${target} PRIVATE ThvContentBuilder)
