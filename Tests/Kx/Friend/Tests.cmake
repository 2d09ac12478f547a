# Friend changes come from the sandbox's authentication server (pushed messages).
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
