# Tests/Platform/Sdl: one test makes a GL window headless on Mesa; the driver's allocations kept
# until exit are suppressed as for the GL layer's own tests.
