# The model tests pack their fixtures with the packed-model writer.
target_link_libraries(${name} PRIVATE ThvModelPack)
# The built-ins' generator, run again to check the bytes the program carries.
target_link_libraries(${name} PRIVATE ThvModelBuiltins)
