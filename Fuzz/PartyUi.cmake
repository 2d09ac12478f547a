# The party UI fuzzer drives the windows in the tests' fake world and character views.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/GmFakeWorld.cpp
               ${CMAKE_SOURCE_DIR}/Tests/Support/GmFakeCharViews.cpp)
