# The effects file of the generated content is written by the model pack's effects writer.
target_link_libraries(ThvContentBuilder PUBLIC ThvModelPack)
