# Mixing voices: ours through the sound device and the audio layer, against plain OpenAL Soft.
find_package(OpenAL REQUIRED)
target_link_libraries(ThvBench PRIVATE ${OPENAL_LIBRARY})
target_include_directories(ThvBench PRIVATE ${OPENAL_INCLUDE_DIR})
