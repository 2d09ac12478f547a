# Tests/Kx/AgentView/Gl: streaks drawn by the real back end on the GL layer headless on Mesa,
# over the packed-model writer's blade.
target_link_libraries(${name} PRIVATE ThvModelPack)
