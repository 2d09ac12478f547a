# The keys and customise pages draw on the recording graphics back end.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/GrFake.cpp ${CMAKE_SOURCE_DIR}/Tests/Support/GrRecorder.cpp)
