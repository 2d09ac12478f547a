# The image file tests compare decodes with stb_image's (the library's pkg-config file names a
# missing include folder, so it is found directly).
find_library(IMG_TEST_STB_LIBRARY stb REQUIRED)
target_link_libraries(${name} PRIVATE ${IMG_TEST_STB_LIBRARY})
