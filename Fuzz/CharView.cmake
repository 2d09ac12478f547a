# The character views' fuzzer gathers on a device of the recording back end and builds its
# bodies with the packed-model writer.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/GrFake.cpp ${CMAKE_SOURCE_DIR}/Tests/Support/GrRecorder.cpp)
target_link_libraries(${target} PRIVATE ThvModelPack)
