# Sound scripts against Lua 5.4 coroutines running the same program.
pkg_check_modules(SNDSCRIPT_LUA REQUIRED IMPORTED_TARGET lua5.4)
target_link_libraries(ThvBench PRIVATE PkgConfig::SNDSCRIPT_LUA)
