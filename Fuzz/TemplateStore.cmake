# The template store's fuzzer draws its summaries on the recording graphics back end's device.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/GrFake.cpp ${CMAKE_SOURCE_DIR}/Tests/Support/GrRecorder.cpp)
