# The transport benchmarks compare with TLS 1.3 (libssl) and run against the sandbox's side.
target_link_libraries(ThvBench PRIVATE OpenSSL::SSL ThvSandbox)
