# Tests/Kx/Download: program images are signed by the content builder's signer.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
