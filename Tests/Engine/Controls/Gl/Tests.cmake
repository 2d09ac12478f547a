# Tests/Engine/Controls/Gl: controls drawn through the GL layer headless on Mesa; the driver's
# allocations kept until exit are suppressed as for the layer's own tests.
