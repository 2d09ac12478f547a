# Tests/Platform/Sdl: one test makes a GL window headless on Mesa; the driver's allocations kept
# until exit are suppressed as for the GL layer's own tests.
set(thv_sdl_env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_lsan.cmake)
set(thv_sdl_env ${thv_test_env} "${thv_gl_lsan_options}")
file(WRITE ${thv_sdl_env_script}
     "foreach(t IN LISTS ${name}_TESTS)\n"
     "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT \"${thv_sdl_env}\")\n"
     "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${thv_sdl_env_script})
