# The zones' peers: GEOS's prepared polygons (the point-in-zone test) and stb_rect_pack (the
# ground cover's atlas, header only), on the content builder's zones.
pkg_check_modules(BENCH_ZONES_PEERS REQUIRED IMPORTED_TARGET geos)
target_link_libraries(ThvBench PRIVATE PkgConfig::BENCH_ZONES_PEERS ThvContentBuilder)
