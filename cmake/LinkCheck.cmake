# The link check: each program library is linked whole into a program of its own with only the
# libraries it declares (and theirs), so that a call to a higher layer, or to a procedure that no
# library defines, fails the build instead of being met by whatever a program happens to link.
# The target link_check builds them all (CI does); a library added with thv_library is checked
# without an edit here.
add_custom_target(link_check)
foreach(lib ${THV_ALL_LIBRARIES})
  get_target_property(type ${lib} TYPE)
  if(NOT type STREQUAL "STATIC_LIBRARY")
    continue()
  endif()
  set(check LinkCheck_${lib})
  add_executable(${check} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/LinkCheckMain.cpp)
  # Every object of the library goes in, whether or not anything asks for it; the libraries it
  # declares follow on the link line to answer its calls.
  target_link_options(${check} PRIVATE "LINKER:--whole-archive" "$<TARGET_FILE:${lib}>" "LINKER:--no-whole-archive")
  target_link_libraries(${check} PRIVATE ${lib})
  add_dependencies(link_check ${check})
endforeach()
