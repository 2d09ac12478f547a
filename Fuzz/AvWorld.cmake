# The world objects' fuzzer gathers on a device of the recording back end, as the game view draws
# on its device.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/GrFake.cpp ${CMAKE_SOURCE_DIR}/Tests/Support/GrRecorder.cpp)
