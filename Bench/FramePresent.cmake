# Peer of the frame present: the same cleared frame as plain GL on an SDL window (libsdl2-dev,
# libgl1-mesa-dev).
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED)
target_link_libraries(ThvBench PRIVATE SDL2::SDL2 OpenGL::GL)
