# Tests/Engine/Gr/Dx9X11: the device window on an X server of the program's own (Xvfb, which the
# tests start, pointing SDL at its x11 driver; without one they skip), read back through Xlib;
# the GL driver's allocations kept until exit are suppressed as for the layer's own tests.
target_link_libraries(${name} PRIVATE X11)
