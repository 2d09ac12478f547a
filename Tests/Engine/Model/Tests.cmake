# The model tests pack their fixtures with the packed-model writer.
target_link_libraries(${name} PRIVATE ThvModelPack)
# The built-ins' generator, run again to check the bytes the program carries.
target_link_libraries(${name} PRIVATE ThvModelBuiltins)
# The pose test's reference is written with Eigen (header only).
find_package(Eigen3 REQUIRED)
target_link_libraries(${name} PRIVATE Eigen3::Eigen)
