// The end of the login and the character select screen on the road, as a player walks it: past
// the typed login (Tests/Kx/Main/RoadFixture.h) the login screen fades out and goes with its
// dialog, fields and labels, and the select screen stands alone with the account's character;
// Return plays the account's current character, which needs no transaction with the server (no
// play request, 10, reaches the sandbox), and the interface's join asks the authentication
// server for the travel (41). SIGTERM then ends the program in the quit order with exit code 0.
// The select screen is captured after the fade (select-screen.png in the test's shots folder).
// The way on into the map is PlayRoadTest's.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "Tests/Kx/Main/RoadFixture.h"
#include "Tests/Support/TestSupport.h"

namespace {

constexpr int FADE_WAIT_MS = 10000;
constexpr u32 REQUEST_PLAY = 10, REQUEST_TRAVEL = 41;
constexpr u32 NOT_ANSWERED = 0xFFFFFFFFu;  // the sandbox did not answer how many it heard

class CharSelectRoadTest : public MainTest::CRoadFixture {};

TEST_F(CharSelectRoadTest, TheLoginGoesTheSelectScreenStandsAndReturnPlaysTheCurrentCharacter) {
    StartRoad({});
    ASSERT_FALSE(HasFatalFailure());
    const bool typed = m_screen && TypeLogin(MainTest::ROAD_ACCOUNT, MainTest::ROAD_PASSWORD);
    const bool listed = typed && m_game.WaitFor("Character list: 1: Rowan Ash", MainTest::LOGIN_WAIT_MS);
    const bool gone = listed && m_game.WaitFor("Login screen destroyed", FADE_WAIT_MS);
    // The screen after the fade, kept as select-screen.png (and in THV_ROAD_SHOTS) for a person
    // to look at.
    const std::string window = gone ? Window() : std::string();
    const bool shot = !window.empty() && Shot(window, "select-screen");
    const bool pressed = gone && PressKey("Return");
    u32 travels = 0;
    for (int i = 0; pressed && i < 600 && !travels; ++i) {
        travels = Heard(REQUEST_TRAVEL);
        if (!travels)
            usleep(100000);
    }
    const u32 playRequests = Heard(REQUEST_PLAY);
    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    ASSERT_TRUE(m_screen) << out;
    ASSERT_TRUE(typed) << "xdotool could not type into the window\n" << out;
    EXPECT_TRUE(listed) << out;
    EXPECT_TRUE(gone) << "the login screen stayed\n" << out;
    EXPECT_TRUE(shot) << "the screen could not be captured";
    EXPECT_TRUE(pressed) << "xdotool could not press Return\n" << out;
    EXPECT_TRUE(travels >= 1 && travels != NOT_ANSWERED) << "no join request reached the server\n" << out;
    EXPECT_EQ(playRequests, 0u) << "the current character plays without asking the server";
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    MainTest::ExpectInOrder(out, {"Login screen created", "Login screen destroyed", "Quit: SIGTERM received",
                                  "Quit: UiStop", "Quit: GcShutdown", "Shutdown: log queue closed"});
    EXPECT_EQ(m_sandbox.Finish(), 0);
}

}  // namespace
