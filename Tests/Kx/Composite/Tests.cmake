# The composite tests load the content builder's composite content and pack their own models;
# creatures come from the character client over the sandbox's game session; painted textures
# are checked against texture files decoded by libsquish (found by name: its pkg-config file
# names no usable prefix).
target_link_libraries(${name} PRIVATE ThvContentBuilder ThvModelPack ThvSandbox)
find_library(THV_SQUISH_LIB squish REQUIRED)
target_link_libraries(${name} PRIVATE ${THV_SQUISH_LIB})
