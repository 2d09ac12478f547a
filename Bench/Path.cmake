# The path element's peer: Detour's navigation mesh queries (librecast). The maze comes from the
# tests' path fixture.
find_path(DETOUR_INCLUDE recastnavigation/DetourNavMeshQuery.h REQUIRED)
find_library(DETOUR_LIBRARY Detour REQUIRED)
target_include_directories(ThvBench PRIVATE ${DETOUR_INCLUDE})
target_link_libraries(ThvBench PRIVATE ${DETOUR_LIBRARY})
target_sources(ThvBench PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/PathFixture.cpp)
