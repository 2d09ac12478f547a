# The tests run thv-sndplay as a child process on OpenAL's wave writer.
add_dependencies(${name} thv-sndplay)
target_compile_definitions(${name} PRIVATE THV_SNDPLAY_PROGRAM="$<TARGET_FILE:thv-sndplay>")
