# The world map's tests read maps the content builder writes, and load the navigation kit's
# double.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
add_dependencies(${name} NavKitDouble NavKitDoubleNoEntry)
target_compile_definitions(${name} PRIVATE THV_NAVKIT_DOUBLE="$<TARGET_FILE:NavKitDouble>"
                                           THV_NAVKIT_DOUBLE_NO_ENTRY="$<TARGET_FILE:NavKitDoubleNoEntry>")
# The overlay on a prop stands on a platform packed with the packed-model writer.
target_link_libraries(${name} PRIVATE ThvModelPack)
