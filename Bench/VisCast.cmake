# The visibility grid's cast against GDAL's viewshed over a raster band in memory.
pkg_check_modules(VISCAST_GDAL REQUIRED IMPORTED_TARGET gdal)
target_link_libraries(ThvBench PRIVATE PkgConfig::VISCAST_GDAL)
