# The adapter's tests load the generated-music library's double, each variant from its folder,
# and assemble a music script with the content builder.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
add_dependencies(${name} GenMusicDouble GenMusicDoubleNoVolume GenMusicDoubleNoInit GenMusicDoubleSmall)
target_compile_definitions(${name} PRIVATE
  THV_GENMUSIC_DOUBLE="$<TARGET_FILE:GenMusicDouble>"
  THV_GENMUSIC_DOUBLE_NO_VOLUME="$<TARGET_FILE:GenMusicDoubleNoVolume>"
  THV_GENMUSIC_DOUBLE_NO_INIT="$<TARGET_FILE:GenMusicDoubleNoInit>"
  THV_GENMUSIC_DOUBLE_SMALL="$<TARGET_FILE:GenMusicDoubleSmall>")
