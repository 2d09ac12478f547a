# The views' tests pack their models with the packed-model writer and open the content
# builder's art; the loopback test runs the character client against the sandbox's game server.
target_link_libraries(${name} PRIVATE ThvModelPack ThvContentBuilder ThvSandbox)
