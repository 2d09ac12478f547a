# The join and map change run against the sandbox's servers; manifests are written by its encoder.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
