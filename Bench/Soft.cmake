# Peers of the software rasteriser: libsquish (DXT1 decoding; found by name, its pkg-config
# file names no usable prefix) and pixman (alpha fills).
find_library(THV_SQUISH_LIB squish REQUIRED)
pkg_check_modules(SOFT_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(ThvBench PRIVATE ${THV_SQUISH_LIB} PkgConfig::SOFT_PIXMAN)
