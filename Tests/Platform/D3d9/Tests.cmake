# Tests/Platform/D3d9: GL conformance scenes run headless on Mesa (SDL_VIDEODRIVER=offscreen).
# The driver may keep allocations that LeakSanitizer would report: the suppressions of lsan.supp
# (driver libraries only) are in the environment every test has (Tests/CMakeLists.txt).
