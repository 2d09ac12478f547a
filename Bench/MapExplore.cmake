# The map exploration's peer: CRoaring's compressed bitmaps.
find_package(roaring REQUIRED)
target_link_libraries(ThvBench PRIVATE roaring::roaring)
