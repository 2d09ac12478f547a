# The crash mail talks to the sandbox's mail catcher.
target_link_libraries(${name} PRIVATE ThvSandbox)
