# The party window's and the status HUD's benchmarks read the tests' fake character views (the
# fake world comes with the camera clearance's benchmark).
target_sources(ThvBench PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/GmFakeCharViews.cpp)
