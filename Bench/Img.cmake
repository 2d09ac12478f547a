# Imaging peers: libsquish and stb (DXT), pixman (blits and blends), libyuv (packing), stb's
# image reader and resizer (photos, mips, scaling), TurboJPEG (screenshots). The pkg-config
# files of libsquish and stb name a missing include folder, so their libraries are found
# directly.
pkg_check_modules(IMG_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
find_library(IMG_SQUISH_LIBRARY squish REQUIRED)
find_library(IMG_STB_LIBRARY stb REQUIRED)
find_library(IMG_YUV_LIBRARY yuv REQUIRED)
pkg_check_modules(IMG_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
target_link_libraries(ThvBench PRIVATE PkgConfig::IMG_PIXMAN ${IMG_SQUISH_LIBRARY} ${IMG_STB_LIBRARY}
                      ${IMG_YUV_LIBRARY} PkgConfig::IMG_TURBOJPEG)
