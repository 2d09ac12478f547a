# The world map picture's peers: GDAL's contour generator over a band in memory (frontier
# tracing) and libsquish's DXT3 compressor (the satellite's explored alpha). libsquish's
# pkg-config file names a missing include folder, so its library is found directly.
pkg_check_modules(WORLDMAP_GDAL REQUIRED IMPORTED_TARGET gdal)
find_library(WORLDMAP_SQUISH_LIBRARY squish REQUIRED)
target_link_libraries(ThvBench PRIVATE PkgConfig::WORLDMAP_GDAL ${WORLDMAP_SQUISH_LIBRARY})
