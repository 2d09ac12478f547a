# The content builder's writers and signer.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
