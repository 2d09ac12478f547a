# The composite painting pair: the content builder's composite content; libsquish is linked for
# the imaging pairs (Img.cmake).
target_link_libraries(ThvBench PRIVATE ThvContentBuilder)
