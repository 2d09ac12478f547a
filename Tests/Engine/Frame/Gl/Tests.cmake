# Tests/Engine/Frame/Gl: the interface drawn by the GL layer headless on Mesa and captured to
# bitmaps; the driver's allocations kept until exit are suppressed as for the layer's own tests.
