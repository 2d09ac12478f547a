# Where the sandbox finds SbKeys.txt when THV_SOURCE_DIR is not set.
target_compile_definitions(ThvSandbox PRIVATE THV_SANDBOX_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
