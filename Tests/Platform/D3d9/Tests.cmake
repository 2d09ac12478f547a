# Tests/Platform/D3d9: GL conformance scenes run headless on Mesa (SDL_VIDEODRIVER=offscreen).
# The driver may keep allocations that LeakSanitizer would report: every discovered test gets
# the suppressions of lsan.supp (driver libraries only) in its environment, next to the
# environment every test has.
set(thv_d3d9_env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_lsan.cmake)
set(thv_d3d9_env ${thv_test_env} "${thv_gl_lsan_options}")
file(WRITE ${thv_d3d9_env_script}
     "foreach(t IN LISTS ${name}_TESTS)\n"
     "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT \"${thv_d3d9_env}\")\n"
     "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${thv_d3d9_env_script})
