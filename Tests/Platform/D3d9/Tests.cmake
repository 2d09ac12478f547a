# Tests/Platform/D3d9: GL conformance scenes run headless on Mesa (SDL_VIDEODRIVER=offscreen).
# The driver may keep allocations that LeakSanitizer would report: every discovered test gets
# the suppressions of lsan.supp (driver libraries only) in its environment, next to the
# environment every test has.
thv_gl_test_environment()
