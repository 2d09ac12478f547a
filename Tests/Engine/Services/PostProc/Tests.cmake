# The pass-material generator, run again to check the materials the program carries.
target_link_libraries(${name} PRIVATE ThvPostProcGen)
