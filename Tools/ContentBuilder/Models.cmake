# The file sets carry packed sample models, written by the model packer.
target_link_libraries(ThvContentBuilder PUBLIC ThvModelPack)
