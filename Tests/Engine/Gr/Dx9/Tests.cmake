# Tests/Engine/Gr/Dx9: one test draws through the GL layer headless on Mesa; the driver's
# allocations kept until exit are suppressed as for the layer's own tests.
set(thv_dx9_env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_lsan.cmake)
set(thv_dx9_env ${thv_test_env} "${thv_gl_lsan_options}")
file(WRITE ${thv_dx9_env_script}
     "foreach(t IN LISTS ${name}_TESTS)\n"
     "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT \"${thv_dx9_env}\")\n"
     "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${thv_dx9_env_script})
# "DX9S" chunks in the shader tests come from the content builder's writer.
target_link_libraries(${name} PRIVATE ThvContentBuilder)
