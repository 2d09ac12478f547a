# Tests/Engine/Model/Gl: models drawn by the real back end on the GL layer headless on Mesa and
# read back; the fixtures are packed with the packed-model writer. The driver's allocations kept
# until exit are suppressed as for the layer's own tests.
target_link_libraries(${name} PRIVATE ThvModelPack)
