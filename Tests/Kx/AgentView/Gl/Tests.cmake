# Tests/Kx/AgentView/Gl: streaks, footprints and projected shadows drawn by the real back end on
# the GL layer headless on Mesa, over the packed-model writer's blade and wall and a print atlas
# of the content builder's writer. The shadow's reference picture is a PNG, packed with zlib
# (Tests/Support/GoldenImage.h).
target_link_libraries(${name} PRIVATE ThvModelPack ThvContentBuilder)
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
