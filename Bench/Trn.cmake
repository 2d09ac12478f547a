# Terrain codecs and compressed blocks: peers libdeflate (whole-buffer DEFLATE), libsquish
# (DXT decoding) and stb (DXT1 and BC4 encoding), on the content builder's terrain.
find_library(TRN_DEFLATE_LIBRARY deflate REQUIRED)
target_link_libraries(ThvBench PRIVATE ${TRN_DEFLATE_LIBRARY} ThvContentBuilder)
