# The combiner fuzzer builds its skeleton and well-formed part with the packed-model writer.
target_link_libraries(${target} PRIVATE ThvModelPack)
