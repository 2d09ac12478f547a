# The texture step reads the imaging benchmark's photographs with stb's image reader (the
# library's pkg-config file names a missing include folder, so it is found directly).
find_library(CB_STB_LIBRARY stb REQUIRED)
target_link_libraries(ThvContentBuilder PRIVATE ${CB_STB_LIBRARY})
