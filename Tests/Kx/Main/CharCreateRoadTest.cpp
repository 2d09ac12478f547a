// Character creation on the road, as a player walks it: past the typed login the select screen's
// Create opens the page of the character's kind, whose Next (PvE) asks the authentication server
// for the creation travel (41); the sandbox's creation instance says it is ready and the creation
// window opens, the agent's profession given by the server, whose starter items dress the doll;
// Next leads through the states to the name page (name-page.png in the test's shots folder), the
// name typed into its entry makes the character ready, and Create sends the creation request
// (0x8a) to the game server, whose new character is then selected on the authentication
// server. UiGame then joins the new character's map on its own (the creation instance was entered
// quietly): a second travel (41) reaches the authentication server, which answers with the road's
// outpost, and the map is entered. Each state is saved as a shot (create-state-0 to -4,
// name-page). SIGTERM then ends the program with exit code 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "Tests/Kx/Main/RoadFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"
#include "Tools/Sandbox/SbCreate.h"

namespace CharCreateRoadTests {

constexpr int FADE_WAIT_MS = 10000, CREATE_WAIT_MS = 60000;
constexpr u32 REQUEST_TRAVEL = 41, REQUEST_CREATE = 0x8a;
// The buttons' centres on the design size of 1,024 x 768, both kept to the bottom right corner:
// the select screen's Create and the pages' Next (the window's Create stands where Next does).
constexpr int DESIGN_W = 1024, DESIGN_H = 768;
constexpr int SELECT_CREATE_X = 805, SELECT_CREATE_Y = 742, NEXT_X = 943, NEXT_Y = 742;
// The name entry's field, near the top left of the name page.
constexpr int NAME_X = 432, NAME_Y = 314;

class CharCreateRoadTest : public MainTest::CRoadFixture {};

TEST_F(CharCreateRoadTest, CreateFromTheSelectScreenReachesTheGameServer) {
    StartRoad({});
    ASSERT_FALSE(HasFatalFailure());
    const bool typed = m_screen && TypeLogin(MainTest::ROAD_ACCOUNT, MainTest::ROAD_PASSWORD);
    const bool listed = typed && m_game.WaitFor("Character list: 1: Rowan Ash", MainTest::LOGIN_WAIT_MS);
    const bool gone = listed && m_game.WaitFor("Login screen destroyed", FADE_WAIT_MS);
    const std::string window = gone ? Window() : std::string();
    const Geometry g = window.empty() ? Geometry{} : WindowGeometry(window);
    const int dx = g.width - DESIGN_W, dy = g.height - DESIGN_H;
    const auto next = [&] { return Click(window, NEXT_X + dx, NEXT_Y + dy); };
    const bool kindPage = !window.empty() && Click(window, SELECT_CREATE_X + dx, SELECT_CREATE_Y + dy) &&
                          m_game.WaitFor("Character creation: kind page opened", FADE_WAIT_MS);
    const bool opened = kindPage && next() && m_game.WaitFor("Character creation: window opened (PvE)", CREATE_WAIT_MS) &&
                        m_game.WaitFor("Character creation: the server gives profession 1", CREATE_WAIT_MS);
    // The server's starter items for profession 1 dress the doll: the torso piece shows at once.
    SbStarterItem items[SB_STARTER_ITEMS];
    SbCreateStarterItems(1, items);
    const std::string torso = "Character creation: the doll wears item " + std::to_string(items[1].id) + " in slot " +
                              std::to_string(items[1].itemSlot);
    const bool dressed = opened && m_game.WaitFor(torso, CREATE_WAIT_MS);
    const u32 travels = opened ? Heard(REQUEST_TRAVEL) : 0;
    // Each state as it stands (create-state-0 to -4; the name page's is name-page).
    bool named = dressed && Shot(window, "create-state-0");
    for (u32 state = 1; named && state <= 5; ++state) {
        named = next() && m_game.WaitFor("Character creation: state " + std::to_string(state), FADE_WAIT_MS);
        if (named && state < 5)
            named = Shot(window, "create-state-" + std::to_string(state));
    }
    const bool namePage = named && Shot(window, "name-page");
    // The name entry's field (the page stands in the middle of the screen), then the name.
    const bool ready = namePage && Click(window, NAME_X + dx / 2, NAME_Y + dy / 2) &&
                       MainTest::RunTool({"xdotool", "type", "--delay", "50", "Wren Hollow"}, m_display) == 0 &&
                       m_game.WaitFor("Character creation: ready", CREATE_WAIT_MS);
    const bool asked = ready && next() && m_game.WaitFor("Character creation: create asked", FADE_WAIT_MS);
    u32 creates = 0;
    for (int i = 0; asked && i < 600 && (!creates || creates == NOT_ANSWERED); ++i) {
        creates = Heard(REQUEST_CREATE, GAME_CHANNEL);
        if (!creates || creates == NOT_ANSWERED)
            usleep(100000);
    }
    // The game server's new character (0x187) is selected on the authentication server, which
    // answers 0 (the window then tells UiGame, notification 8).
    const bool selected =
        creates >= 1 && creates != NOT_ANSWERED &&
        m_game.WaitFor("Character creation: the game server made the character (map " + std::to_string(SB_CREATE_MAP),
                       CREATE_WAIT_MS) &&
        m_game.WaitFor("Character creation: the authentication server answers 0 to the selection", CREATE_WAIT_MS);
    // UiGame's join for the new character: the creation travel was the first.
    u32 joins = 0;
    for (int i = 0; selected && i < 600 && (joins < 2 || joins == NOT_ANSWERED); ++i) {
        joins = Heard(REQUEST_TRAVEL);
        if (joins < 2 || joins == NOT_ANSWERED)
            usleep(100000);
    }
    const CbRoadMap* outpost = CbRoadMapFind("outpost");
    char entered[64];
    snprintf(entered, sizeof entered, "Map %u entered (file %#08x)", outpost->mapId, outpost->fileId);
    const bool inMap =
        joins >= 2 && joins != NOT_ANSWERED && m_game.WaitFor(entered, MainTest::DOWNLOAD_WAIT_MS);
    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    ASSERT_TRUE(m_screen) << out;
    EXPECT_TRUE(listed) << out;
    EXPECT_TRUE(kindPage) << "the kind page did not open\n" << out;
    EXPECT_TRUE(opened) << "the creation window did not open\n" << out;
    EXPECT_TRUE(dressed) << "the server's items did not dress the doll\n" << out;
    EXPECT_GE(travels, 1u);
    EXPECT_TRUE(named) << "the states were not walked\n" << out;
    EXPECT_TRUE(namePage) << "the name page could not be captured";
    EXPECT_TRUE(ready) << "the typed name did not make the character ready\n" << out;
    EXPECT_TRUE(creates >= 1 && creates != NOT_ANSWERED) << "no creation request reached the server\n" << out;
    EXPECT_TRUE(selected) << "the created character was not selected\n" << out;
    EXPECT_TRUE(joins >= 2 && joins != NOT_ANSWERED) << "UiGame did not join the new character's map\n"
                                                     << out;
    EXPECT_TRUE(inMap) << "no \"" << entered << "\"\n" << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    EXPECT_EQ(m_sandbox.Finish(), 0);
}

}  // namespace CharCreateRoadTests
