# The friends list's server categories go through the sandbox's authentication server.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
