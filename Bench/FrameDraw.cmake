# Peer of the frame drawing benchmark: Dear ImGui building draw data without a renderer.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
target_link_libraries(ThvBench PRIVATE PkgConfig::IMGUI)
