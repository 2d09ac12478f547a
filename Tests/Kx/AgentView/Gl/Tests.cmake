# Tests/Kx/AgentView/Gl: streaks and footprints drawn by the real back end on the GL layer headless
# on Mesa, over the packed-model writer's blade and a print atlas of the content builder's writer.
target_link_libraries(${name} PRIVATE ThvModelPack ThvContentBuilder)
