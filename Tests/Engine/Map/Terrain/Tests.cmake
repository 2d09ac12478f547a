# The terrain tests read terrains the content builder writes.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
# One call per folder: the walks and the queries checked against the drawn ground.
thv_slow_tests("^(TrnWalk[.]|TrnLineQuery[.]TheProfileLiesOnTheDrawnGround|TrnGeomQuery[.]DecalsAreTheDrawnTrianglesUnderTheShape|TrnAltitude[.]DrawnAltitudeFollowsTheDrawnGround)" 60)
