# Imaging peers: libsquish and stb (DXT), pixman (blits and blends), libyuv (packing), stb's
# image reader and resizer (photos, mips, scaling).
pkg_check_modules(IMG_PEERS REQUIRED IMPORTED_TARGET libsquish stb pixman-1)
find_library(IMG_YUV_LIBRARY yuv REQUIRED)
target_link_libraries(ThvBench PRIVATE PkgConfig::IMG_PEERS ${IMG_YUV_LIBRARY})
