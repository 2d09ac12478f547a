# The pathing maps' build peers: Recast's navigation mesh build, and CGAL's arrangement with its
# trapezoidal point location (header-only, on GMP and MPFR).
find_path(RECAST_INCLUDE recastnavigation/Recast.h REQUIRED)
find_library(RECAST_LIBRARY Recast REQUIRED)
find_path(CGAL_INCLUDE CGAL/Arrangement_2.h REQUIRED)
find_library(MPFR_LIBRARY mpfr REQUIRED)
target_include_directories(ThvBench PRIVATE ${RECAST_INCLUDE} ${CGAL_INCLUDE})
target_link_libraries(ThvBench PRIVATE ${RECAST_LIBRARY} ${MPFR_LIBRARY})
