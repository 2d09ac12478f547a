# The skill controls' fuzzer gives its skill images the tests' fake world (weapons and targets) and
# the recording graphics back end to make their models on.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/GmFakeWorld.cpp
               ${CMAKE_SOURCE_DIR}/Tests/Support/GrFake.cpp ${CMAKE_SOURCE_DIR}/Tests/Support/GrRecorder.cpp)
