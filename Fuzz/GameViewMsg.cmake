# The game view's fuzzer runs the view in the tests' fake world, with the HUD elements and the
# game windows of other families as the tests' recording frames.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/GmFakeWorld.cpp
               ${CMAKE_SOURCE_DIR}/Tests/Support/GmRecordingFrame.cpp)
