# The line of sight's peers: Bullet's ray test over convex hulls (the segment query) and Qhull's
# halfspace intersection (the solids' corner points).
pkg_check_modules(BENCH_SIGHT_PEERS REQUIRED IMPORTED_TARGET bullet qhull_r)
target_link_libraries(ThvBench PRIVATE PkgConfig::BENCH_SIGHT_PEERS)
