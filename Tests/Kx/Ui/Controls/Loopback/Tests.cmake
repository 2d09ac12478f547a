# The district selector takes its counts from the server client against the sandbox's
# authentication server on loopback.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
