# The model tests pack their fixtures with the packed-model writer.
target_link_libraries(${name} PRIVATE ThvModelPack)
