# The views' tests pack their models with the packed-model writer; the loopback test runs the
# character client against the sandbox's game server.
target_link_libraries(${name} PRIVATE ThvModelPack ThvSandbox)
