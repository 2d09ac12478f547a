# The time and key texts are decoded through the content builder's string files.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
# Each accessor's death assertion starts the program again (about 60 of them: minutes under the
# sanitizers on a busy machine): they start first.
thv_slow_tests("^ConstAccessorDeathTest[.]" 300)
