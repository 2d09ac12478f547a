# The download benchmarks compare the file protocol with HTTP/1.1 through libcurl; both servers
# run in a thv-sandbox child process.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(ThvBench PRIVATE PkgConfig::CURL ThvSandbox)
add_dependencies(ThvBench thv-sandbox)
target_compile_definitions(ThvBench PRIVATE THV_SANDBOX_PROGRAM="$<TARGET_FILE:thv-sandbox>")
