# The camera's fuzzer drives it in the tests' fake world (agents, height field, cinematic keys).
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/GmFakeWorld.cpp)
