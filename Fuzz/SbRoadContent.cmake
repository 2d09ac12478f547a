# The kept road content is the sandbox's.
target_link_libraries(${target} PRIVATE ThvSandbox)
