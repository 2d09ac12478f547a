# The terrain tests read terrains the content builder writes.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
# One call per folder: the walks and the queries checked against the drawn ground.
thv_slow_tests("^(TrnWalk[.]|TrnLineQuery[.]TheProfileLiesOnTheDrawnGround|TrnGeomQuery[.]DecalsAreTheDrawnTrianglesUnderTheShape|TrnAltitude[.]DrawnAltitudeFollowsTheDrawnGround)" 60)
# The composed chunk textures are decoded by libsquish and the reference fitted by stb (found by
# name: their pkg-config files name no usable prefix).
find_library(TRN_SQUISH_LIBRARY squish REQUIRED)
find_library(TRN_STB_LIBRARY stb REQUIRED)
target_link_libraries(${name} PRIVATE ${TRN_SQUISH_LIBRARY} ${TRN_STB_LIBRARY})
