# The model loader's fuzzer builds its archive's files with the packed-model writer.
target_link_libraries(${target} PRIVATE ThvModelPack)
