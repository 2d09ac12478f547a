# Tests/Kx/Main: the road test runs the built program against thv-sandbox, both as children;
# the program's image is marked with the file id the sandbox serves, through the content
# builder.
target_link_libraries(${name} PRIVATE ThvSandbox ThvContentBuilder)
# The road tests save what the window shows as PNG pictures (Tests/Support/GoldenImage.h).
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
add_dependencies(${name} thv-sandbox Thornvale)
target_compile_definitions(${name} PRIVATE THV_SANDBOX_PROGRAM="$<TARGET_FILE:thv-sandbox>"
                                           THV_PROGRAM="$<TARGET_FILE:Thornvale>"
                                           THV_MAIN_TEST_DIR="${CMAKE_BINARY_DIR}/Tests/Kx/Main"
                                           THV_MAIN_LSAN_OPTIONS="LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:${thv_gl_lsan_flags}")
# The login road serves the portal double's library as the portal library.
add_dependencies(${name} PortalDouble)
target_compile_definitions(${name} PRIVATE THV_PORTAL_LIBRARY="$<TARGET_FILE:PortalDouble>")
# The road tests run the program through the start-up download (minutes under the sanitizers):
# they start first.
thv_slow_tests("^(MainRoadTest|MainNewcomerTest|LoginRoadTest|PlayRoadTest|CharSelectRoadTest|GameViewRoadTest|WalkRoadTest|ChatRoadTest|CompassRoadTest|DistrictRoadTest|VendorRoadTest|SkillKeyRoadTest|PartyRoadTest|MapRoadTest|DeckBuilderRoadTest|QuestRoadTest|SkillListRoadTest|SalvageRoadTest|SkillRoadTest|SkillDialogRoadTest|DeckBuilderDropRoadTest|InventoryRoadTest)[.]" 300)
# The game view's road test reads the program's window from its X server (Xvfb) through Xlib,
# whose headers' names (KeyCode among them) clash with the program's: it builds on its own. Its
# reference picture is a PNG file, packed with zlib (Tests/Support/GoldenImage.h).
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE X11 ZLIB::ZLIB)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/GameViewRoadTest.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
