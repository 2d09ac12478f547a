# The material fuzzer takes the test fakes of textures and of the stage compiler.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/GrMaterialFake.cpp)
