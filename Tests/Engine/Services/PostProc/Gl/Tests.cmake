# Tests/Engine/Services/PostProc/Gl: the pass programs the program carries, drawn on the GL layer
# headless on Mesa; the driver's allocations kept until exit are suppressed as for the layer's
# own tests.
