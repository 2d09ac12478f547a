# Tests/Kx/Alert: DXT1 decoding is checked against libsquish (its pkg-config file names no
# usable prefix, so the library is found by name).
find_library(THV_SQUISH_LIB squish REQUIRED)
target_link_libraries(${name} PRIVATE ${THV_SQUISH_LIB})
