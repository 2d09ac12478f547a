# The stand-in program that the self-patching and install tests start as a child.
add_executable(ThvFakeKx ${d}/FakeKx/FakeKx.cpp)
target_include_directories(ThvFakeKx PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(ThvFakeKx PRIVATE Base BaseOs)
add_dependencies(${name} ThvFakeKx)
target_compile_definitions(${name} PRIVATE THV_FAKE_KX="$<TARGET_FILE:ThvFakeKx>")
