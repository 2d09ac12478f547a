# The terrain tests read terrains the content builder writes.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
thv_slow_tests("^TrnWalk[.]" 60)
