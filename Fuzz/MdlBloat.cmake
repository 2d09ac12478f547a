# The model fuzzer builds its archive's animation files with the packed-model writer.
target_link_libraries(${target} PRIVATE ThvModelPack)
