// The login road of the built program, as a player walks it: the program, installed and current,
// runs against thv-sandbox --road (the portal double's library served as the portal library)
// on an X server of its own (Xvfb); once its log says the login screen stands, xdotool types
// the sandbox's road account, Tab, its password and Return into the window, as a keyboard
// would. The login goes through the portal to the authentication server, the account's
// character list comes up and is logged ("Character list: 1: Rowan Ash"); SIGTERM then ends the
// program in the quit order with exit code 0. Prints the time from Return to the list.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "Tests/Kx/Main/RoadFixture.h"
#include "Tests/Support/TestSupport.h"

namespace {

using MainTest::ExpectInOrder;

class LoginRoadTest : public MainTest::CRoadFixture {
protected:
    // The road with the sandbox's accounts file holding the given lines besides the road's account.
    void StartWithAccounts(const std::string& lines) {
        const std::string accounts = m_root + "/sandbox/accounts";
        TestSupport::WriteFile(accounts, lines);
        StartRoad({"--accounts", accounts});
    }
    // A browser opener first on the program's path that appends each address it is given, a
    // line each, to the file whose path it answers.
    std::string InstallBrowserStandIn() {
        const std::string opened = m_root + "/opened";
        std::filesystem::create_directories(m_root + "/bin");
        TestSupport::WriteFile(m_root + "/bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" + opened + "'\n");
        chmod((m_root + "/bin/xdg-open").c_str(), 0755);
        return opened;
    }
    // The network diagnostic tool's dialog: the program's window of the title (other than the
    // one given) of the dialog's size, 288 x 188; empty when there is none.
    std::string DiagDialog(const std::string& except) {
        std::string dialog;
        if (MainTest::RunTool({"sh", "-c", "xdotool search --onlyvisible --name '^Thornvale$' >" + m_root + "/windows"},
                              m_display) != 0)
            return dialog;
        const std::string list = TestSupport::ReadFile(m_root + "/windows");
        for (size_t at = 0, end; at < list.size(); at = end + 1) {
            end = list.find('\n', at);
            end = end == std::string::npos ? list.size() : end;
            const std::string id = list.substr(at, end - at);
            if (id.empty() || id == except)
                continue;
            const Geometry d = WindowGeometry(id);
            if (d.width == DIAG_DIALOG_W && d.height == DIAG_DIALOG_H)
                dialog = id;
        }
        return dialog;
    }
    static constexpr int DIAG_DIALOG_W = 288, DIAG_DIALOG_H = 188;
    // "View results" in the dialog (70, 80, 50 x 12 dialog units).
    static constexpr int DIAG_VIEW_X = 142, DIAG_VIEW_Y = 161;
    // Clicks "View results" until the program says it opens the log: a dialog found just as it
    // comes up may not take the first click.
    bool ViewDiagResults(const std::string& dialog) {
        for (int attempt = 0; attempt < 3; ++attempt)
            if (MainTest::RunTool({"xdotool", "mousemove", "--window", dialog, std::to_string(DIAG_VIEW_X),
                                   std::to_string(DIAG_VIEW_Y), "sleep", "0.3", "click", "1"},
                                  m_display) == 0 &&
                m_game.WaitForWithin("Network diagnostics: opening the log", 30000))
                return true;
        return false;
    }

    // How often the sandbox heard the message, once it has heard it or after ten seconds: a
    // request reaches the server on its own time.
    u32 WaitHeard(u32 id) {
        u32 count = Heard(id);
        for (int i = 0; i < 100 && !count; ++i) {
            usleep(100000);
            count = Heard(id);
        }
        return count;
    }
};

TEST_F(LoginRoadTest, TheTypedLoginReachesTheCharacterListAndTheQuitEndsIt) {
    StartRoad({});
    ASSERT_FALSE(HasFatalFailure());
    const bool typed = m_screen && TypeLogin(MainTest::ROAD_ACCOUNT, MainTest::ROAD_PASSWORD);
    const bool listed = typed && m_game.WaitFor("Character list:", MainTest::LOGIN_WAIT_MS);
    const auto listedAt = std::chrono::steady_clock::now();
    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    ASSERT_TRUE(m_screen) << out;
    ASSERT_TRUE(typed) << "xdotool could not type into the window\n" << out;
    ASSERT_TRUE(listed) << out;
    printf("Return to \"Character list:\": %lld ms\n",
           (long long)std::chrono::duration_cast<std::chrono::milliseconds>(listedAt - m_returned).count());
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    ExpectInOrder(out, {"Start: install decision: the installed copy", "Update: done, the program goes on",
                        "Login screen created", "Create step 15:", "Character list: 1: Rowan Ash",
                        "Quit: SIGTERM received", "Quit: PrefFlush", "Quit: UiStop", "Quit: GcShutdown",
                        "Quit: SndShutdown", "Shutdown: DnShutdown", "Shutdown: log queue closed"});
    EXPECT_EQ(out.find(MainTest::ROAD_PASSWORD), std::string::npos) << "the typed password reached the log";
    for (const char* wrong : {"Portal library file 376457 is missing", "did not start", "failed; the program ends"})
        EXPECT_EQ(out.find(wrong), std::string::npos) << wrong << "\n" << out;
    EXPECT_EQ(m_sandbox.Finish(), 0);
}

// A scripted account of the sandbox's accounts file, besides the road's: its login ends with the
// server's code 8, so the program logs out of the authentication server (the sandbox hears 13)
// and stays on the login screen; no character list comes up, and the quit order still holds.
TEST_F(LoginRoadTest, AScriptedAccountLoggedOutByTheServerStaysOnTheLoginScreen) {
    constexpr char SCRIPTED[] = "logout@thornvale.example", SCRIPTED_PASSWORD[] = "Kq9-Scripted-Pw";
    StartWithAccounts(std::string("# logged out by the server\n") + SCRIPTED + " " + SCRIPTED_PASSWORD + " result=8\n");
    ASSERT_FALSE(HasFatalFailure());
    const bool typed = m_screen && TypeLogin(SCRIPTED, SCRIPTED_PASSWORD);
    const bool refused = typed && m_game.WaitFor("OnAccountLogin err=8", MainTest::LOGIN_WAIT_MS);
    // The logout reaches the server after the result.
    const u32 logouts = refused ? WaitHeard(13) : 0;
    const u32 logins = refused ? Heard(56) : 0;
    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    ASSERT_TRUE(m_screen) << out;
    ASSERT_TRUE(typed) << "xdotool could not type into the window\n" << out;
    ASSERT_TRUE(refused) << out;
    EXPECT_EQ(logins, 1u);
    EXPECT_GE(logouts, 1u) << "code 8 logs out of the server";
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    EXPECT_EQ(out.find("Character list:"), std::string::npos) << out;
    ExpectInOrder(out, {"Login screen created", "OnAccountLogin err=8", "Quit: SIGTERM received", "Quit: GcShutdown",
                        "Shutdown: log queue closed"});
    EXPECT_EQ(out.find(SCRIPTED_PASSWORD), std::string::npos) << "the typed password reached the log";
    EXPECT_EQ(m_sandbox.Finish(), 0);
}

// An account that has not accepted the current licence (version 0 where territory 0 ships 24):
// the login reaches the server, the screen asks for the licence, and Return (the dialog's accept
// button) sends the acceptance with the territory's version (message 38); the login then goes on
// to the character list.
TEST_F(LoginRoadTest, ALicenceNotAcceptedIsAskedAndAcceptedOnTheWayToTheCharacterList) {
    constexpr char ACCOUNT[] = "terr0@thornvale.example", PASSWORD[] = "Lc7-Licence-Pw";
    StartWithAccounts(std::string(ACCOUNT) + " " + PASSWORD + " territory=0 licence=0\n");
    ASSERT_FALSE(HasFatalFailure());
    const bool typed = m_screen && TypeLogin(ACCOUNT, PASSWORD);
    const bool asked = typed && m_game.WaitFor("Login: licence version 24 of territory 0 asked", MainTest::LOGIN_WAIT_MS);
    const bool accepted = asked && PressKey("Return");
    const bool listed = accepted && m_game.WaitFor("Character list:", MainTest::LOGIN_WAIT_MS);
    // The acceptance reaches the server on its own time: the list needs nothing more from it.
    const u32 acceptances = listed ? WaitHeard(38) : 0;
    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    ASSERT_TRUE(m_screen) << out;
    ASSERT_TRUE(typed) << "xdotool could not type into the window\n" << out;
    ASSERT_TRUE(asked) << out;
    ASSERT_TRUE(listed) << out;
    EXPECT_EQ(acceptances, 1u);
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    EXPECT_EQ(out.find(PASSWORD), std::string::npos) << "the typed password reached the log";
    EXPECT_EQ(m_sandbox.Finish(), 0);
}

// The login dialog's support link, a web-page button, as a player's mouse reaches it: the first
// click asks before the page is opened and Escape dismisses the question (nothing opened); the
// second click asks again and Return opens the help centre's page, which the browser opener (a
// stand-in first on the program's path) records.
TEST_F(LoginRoadTest, TheSupportLinkAsksFirstAndEscapeOrReturnAnswers) {
    // Where the link stands on the screen's design size of 1,024 x 768 (the login screen's
    // reference picture); the login dialog keeps the middle of a larger window.
    constexpr int SUPPORT_X = 389, SUPPORT_Y = 589, DESIGN_W = 1024, DESIGN_H = 768;
    constexpr char HELP_CENTRE[] = "https://help.thornvale.example/hc/";
    const std::string opened = InstallBrowserStandIn();
    StartRoad({});
    ASSERT_FALSE(HasFatalFailure());
    // The screen's first frame drawn, its window found and focused.
    const bool drawn = m_screen && m_game.WaitFor("first frame presented");
    const std::string window = drawn ? Window() : std::string();
    const Geometry g = window.empty() ? Geometry{} : WindowGeometry(window);
    const auto click = [&] {
        return Click(window, SUPPORT_X + (g.width - DESIGN_W) / 2, SUPPORT_Y + (g.height - DESIGN_H) / 2);
    };
    const bool asked =
        g.width >= DESIGN_W && g.height >= DESIGN_H && click() && m_game.WaitFor("asking before a web page is opened");
    const bool askedShot = asked && Shot(window, "support-asked");
    const bool declined = asked && PressKey("Escape") && m_game.WaitFor("the web page was not opened");
    const bool askedAgain = declined && click() && m_game.WaitFor("asking before a web page is opened");
    const bool accepted = askedAgain && PressKey("Return");
    std::string recorded;
    for (int i = 0; accepted && i < 100 && recorded.find('\n') == std::string::npos; ++i) {
        usleep(100000);
        recorded = TestSupport::ReadFile(opened);
    }
    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    ASSERT_TRUE(m_screen) << out;
    ASSERT_TRUE(drawn) << out;
    ASSERT_FALSE(window.empty()) << "xdotool found no window\n" << out;
    ASSERT_TRUE(asked) << "the click on the link asked nothing; the window: "
                       << TestSupport::ReadFile(m_root + "/geometry") << "\n"
                       << out;
    EXPECT_TRUE(askedShot) << "the screen could not be saved";
    ASSERT_TRUE(declined) << out;
    ASSERT_TRUE(askedAgain) << out;
    EXPECT_EQ(recorded, std::string(HELP_CENTRE) + "\n") << "only the accepted question opens the page\n" << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    EXPECT_EQ(m_sandbox.Finish(), 0);
}

// The options window, the login screen's titled dialog, as a player's mouse reaches it: the
// Options button opens it where its layout puts it; dragged by its caption it follows the pointer
// and stores where it was left; the button closes it again; opened once more it stands where it
// was left, and its close button, there, closes it. Each step is saved as a picture
// (options-*.png). (Escape does not reach it here: the account field holds the keyboard focus,
// and the frame system gives the focused frame every key.)
TEST_F(LoginRoadTest, TheOptionsWindowIsDraggedByItsCaptionAndReopensWhereItWasLeft) {
    // The layout's places on the design size of 1,024 x 768: the Options button keeps the
    // bottom right corner, the window the middle (left, top, width, height).
    constexpr int DESIGN_W = 1024, DESIGN_H = 768;
    constexpr int BUTTON_X = 952, BUTTON_Y = 748;
    constexpr int OPTIONS_X = 262, OPTIONS_Y = 159, OPTIONS_W = 500, OPTIONS_H = 450;
    // The caption is the window's top 20 units; the close square 16 units, 8 in from the right
    // edge and 2 down from the top.
    constexpr int CAPTION_Y = 10, CLOSE_FROM_RIGHT = 16, CLOSE_Y = 10;
    constexpr int DRAG_X = 120, DRAG_Y = 80;
    StartRoad({});
    ASSERT_FALSE(HasFatalFailure());
    const bool drawn = m_screen && m_game.WaitFor("first frame presented");
    const std::string window = drawn ? Window() : std::string();
    const Geometry g = window.empty() ? Geometry{} : WindowGeometry(window);
    const bool fits = g.width >= DESIGN_W && g.height >= DESIGN_H;
    const int left = OPTIONS_X + (g.width - DESIGN_W) / 2, top = OPTIONS_Y + (g.height - DESIGN_H) / 2;
    const auto pressOptions = [&] {
        return Click(window, BUTTON_X + g.width - DESIGN_W, BUTTON_Y + g.height - DESIGN_H);
    };
    std::vector<std::string> unsaved;
    const auto shot = [&](const char* name) {
        if (!Shot(window, name))
            unsaved.push_back(name);
        return true;
    };

    const bool opened = fits && pressOptions() && m_game.WaitFor("Options: window opened") && shot("options-opened");
    const bool dragged = opened && Drag(window, left + OPTIONS_W / 2, top + CAPTION_Y, DRAG_X, DRAG_Y) &&
                         m_game.WaitFor("Options: window placed at") && shot("options-dragged");
    const bool toggled = dragged && pressOptions() && m_game.WaitFor("Options: window closed");
    const bool reopened =
        toggled && pressOptions() && m_game.WaitFor("Options: window opened") && shot("options-reopened");
    const bool closed = reopened &&
                        Click(window, left + DRAG_X + OPTIONS_W - CLOSE_FROM_RIGHT, top + DRAG_Y + CLOSE_Y) &&
                        m_game.WaitFor("Options: window closed") && shot("options-closed");
    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    ASSERT_TRUE(m_screen) << out;
    ASSERT_TRUE(drawn) << out;
    ASSERT_FALSE(window.empty()) << "xdotool found no window\n" << out;
    ASSERT_TRUE(fits) << TestSupport::ReadFile(m_root + "/geometry");
    ASSERT_TRUE(opened) << "the Options button opened nothing\n" << out;
    ASSERT_TRUE(dragged) << "the drag by the caption placed nothing\n" << out;
    // Where the window was left, from the bottom left of the screen: moved by the drag, its size kept.
    const size_t placed = out.find("Options: window placed at ");
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(sscanf(out.c_str() + placed, "Options: window placed at %d, %d from the bottom left, %d x %d", &x, &y,
                     &w, &h),
              4)
        << out;
    EXPECT_NEAR(x, left + DRAG_X, 1) << out;
    EXPECT_NEAR(y, g.height - top - OPTIONS_H - DRAG_Y, 1) << out;
    EXPECT_EQ(w, OPTIONS_W);
    EXPECT_EQ(h, OPTIONS_H);
    EXPECT_EQ(out.find("Options: window placed at ", placed + 1), std::string::npos) << "one placement per drag\n"
                                                                                     << out;
    ASSERT_TRUE(toggled) << "the Options button did not close the window\n" << out;
    ASSERT_TRUE(reopened) << out;
    EXPECT_TRUE(closed) << "the close button, where the window was left, did not close it\n" << out;
    EXPECT_TRUE(unsaved.empty()) << "screens not saved: " << unsaved.size();
    ExpectInOrder(out, {"Login screen created", "Options: window opened", "Options: window placed at",
                        "Options: window closed", "Options: window opened", "Options: window closed",
                        "Quit: SIGTERM received", "Shutdown: log queue closed"});
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    EXPECT_EQ(m_sandbox.Finish(), 0);
}

}  // namespace

namespace {

// The login dialog's "Network Diagnostics" link as a player's mouse reaches it: the tool's
// dialog comes up beside the screen (a plain window of its own, 288 x 188), runs the six tests
// and offers its results; "View results" closes it and hands NetworkDiag.log to the desktop's
// opener (a stand-in first on the program's path), and the keyboard is the login dialog's again:
// the road's login typed without focusing the window first reaches the character list.
TEST_F(LoginRoadTest, NetworkDiagnosticsShowTheirDialogAndGiveTheKeyboardBack) {
    // Where the link stands on the screen's design size of 1,024 x 768 (the login screen's
    // reference picture), and the dialog's button in its window (70, 80, 50 x 12 dialog units).
    constexpr int LINK_X = 423, LINK_Y = 569, DESIGN_W = 1024, DESIGN_H = 768;
    const std::string opened = InstallBrowserStandIn();
    StartRoad({});
    ASSERT_FALSE(HasFatalFailure());
    const bool drawn = m_screen && m_game.WaitFor("first frame presented");
    const std::string window = drawn ? Window() : std::string();
    const Geometry g = window.empty() ? Geometry{} : WindowGeometry(window);
    const int width = g.width, height = g.height;
    const bool clicked = width >= DESIGN_W && height >= DESIGN_H &&
                         MainTest::RunTool({"xdotool", "mousemove", "--window", window,
                                            std::to_string(LINK_X + (width - DESIGN_W) / 2),
                                            std::to_string(LINK_Y + (height - DESIGN_H) / 2), "sleep", "0.5", "click", "1"},
                                           m_display) == 0;
    const bool ran = clicked && m_game.WaitFor("Network diagnostics: started") &&
                     m_game.WaitFor("Network diagnostics: complete", MainTest::LOGIN_WAIT_MS);
    const std::string dialog = ran ? DiagDialog(window) : std::string();
    const bool viewed = !dialog.empty() && ViewDiagResults(dialog);
    std::string recorded;
    for (int i = 0; viewed && i < 50 && recorded.find('\n') == std::string::npos; ++i) {
        usleep(100000);
        recorded = TestSupport::ReadFile(opened);
    }
    // The login typed as a keyboard sends it, into whatever window has the keyboard now.
    const bool typed = viewed &&
                       MainTest::RunTool({"xdotool", "type", "--delay", "20", MainTest::ROAD_ACCOUNT}, m_display) == 0 &&
                       PressKey("Tab") &&
                       MainTest::RunTool({"xdotool", "type", "--delay", "20", MainTest::ROAD_PASSWORD}, m_display) == 0 &&
                       PressKey("Return");
    const bool listed = typed && m_game.WaitFor("Character list:", MainTest::LOGIN_WAIT_MS);
    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    ASSERT_TRUE(m_screen) << out;
    ASSERT_FALSE(window.empty()) << "xdotool found no window\n" << out;
    ASSERT_TRUE(ran) << out;
    ASSERT_FALSE(dialog.empty()) << "no window of 288 x 188 came up\n" << out;
    ASSERT_TRUE(viewed) << out;
    EXPECT_NE(recorded.find("/NetworkDiag.log\n"), std::string::npos) << recorded;
    EXPECT_TRUE(listed) << "the keyboard did not come back to the login dialog\n" << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    EXPECT_EQ(m_sandbox.Finish(), 0);
}

// Started with -diag, the program shows the network diagnostic tool in its own dialog before
// anything else (no update, no login screen): the six tests run against the road's servers and
// their results are offered; "View results" hands NetworkDiag.log to the desktop's opener (a
// stand-in first on the program's path) and the program ends by itself with exit code 0. The
// dialog with its results is saved as diag-results.png.
TEST_F(LoginRoadTest, TheDiagOptionRunsTheToolInItsOwnDialogAndEnds) {
    const std::string opened = InstallBrowserStandIn();
    StartRoad({}, {"-windowed", "-diag"}, false);
    ASSERT_FALSE(HasFatalFailure());
    const bool ran = m_game.WaitFor("Network diagnostics: the dialog runs") &&
                     m_game.WaitFor("Network diagnostics: complete", MainTest::LOGIN_WAIT_MS);
    const std::string dialog = ran ? DiagDialog("") : std::string();
    const bool shot = !dialog.empty() && Shot(dialog, "diag-results");
    const bool viewed = !dialog.empty() && ViewDiagResults(dialog);
    std::string recorded;
    for (int i = 0; viewed && i < 50 && recorded.find('\n') == std::string::npos; ++i) {
        usleep(100000);
        recorded = TestSupport::ReadFile(opened);
    }
    const bool ended = viewed && m_game.WaitFor("network diagnostics done");
    if (!ended)
        m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    ASSERT_TRUE(ran) << out;
    EXPECT_EQ(out.find("Login screen created"), std::string::npos) << out;
    ASSERT_FALSE(dialog.empty()) << "no window of 288 x 188 came up\n" << out;
    EXPECT_TRUE(shot) << "the screen could not be saved";
    ASSERT_TRUE(viewed) << out;
    EXPECT_NE(recorded.find("/NetworkDiag.log\n"), std::string::npos) << recorded;
    EXPECT_TRUE(ended) << "the program did not end after the dialog\n" << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    EXPECT_EQ(m_sandbox.Finish(), 0);
}

// The login dialog's other links, clicked as a player's mouse reaches them, one after the other on
// one screen: "Create Account" opens the account creation pages in place of the login and their
// Cancel button (in the window's bottom left corner) brings the login back; "Forgot your password?" asks before its web page is opened and Escape dismisses the
// question. After both, the road's login typed at the end reaches the character list: the login
// screen is back and the keyboard is the login dialog's again. What each opens is saved
// (links-*.png); the login screen's scene moves, so each picture waits out the time a still
// screen is waited for, and only what a link opens is taken.
TEST_F(LoginRoadTest, TheLinksOpenWhatTheyOpenAndGiveTheKeyboardBack) {
    // Where the links stand on the screen's design size of 1,024 x 768 (the login screen's
    // reference picture); the login dialog keeps the middle of a larger window.
    constexpr int CREATE_X = 411, CREATE_Y = 529, FORGOT_X = 431, FORGOT_Y = 549, DESIGN_W = 1024, DESIGN_H = 768;
    constexpr int CANCEL_X = 76, CANCEL_FROM_BOTTOM = 21;
    InstallBrowserStandIn();
    StartRoad({});
    ASSERT_FALSE(HasFatalFailure());
    const bool drawn = m_screen && m_game.WaitFor("first frame presented");
    const std::string window = drawn ? Window() : std::string();
    const Geometry g = window.empty() ? Geometry{} : WindowGeometry(window);
    const auto click = [&](int x, int y) {
        return Click(window, x + (g.width - DESIGN_W) / 2, y + (g.height - DESIGN_H) / 2);
    };
    const bool sized = g.width >= DESIGN_W && g.height >= DESIGN_H;
    const bool start = sized && Shot(window, "links-0-login");
    const bool created = start && click(CREATE_X, CREATE_Y) && Shot(window, "links-1-create-account");
    const bool createClosed = created && Click(window, CANCEL_X, g.height - CANCEL_FROM_BOTTOM);
    const bool forgot = createClosed && click(FORGOT_X, FORGOT_Y) &&
                        m_game.WaitFor("asking before a web page is opened") && Shot(window, "links-2-forgot");
    const bool forgotClosed = forgot && PressKey("Escape") && m_game.WaitFor("the web page was not opened");
    const bool typed =
        forgotClosed && MainTest::RunTool({"xdotool", "type", "--delay", "20", MainTest::ROAD_ACCOUNT}, m_display) == 0 &&
        PressKey("Tab") && MainTest::RunTool({"xdotool", "type", "--delay", "20", MainTest::ROAD_PASSWORD}, m_display) == 0 &&
        PressKey("Return");
    const bool listed = typed && m_game.WaitFor("Character list:", MainTest::LOGIN_WAIT_MS);
    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    const auto picture = [&](const char* name) { return TestSupport::ReadFile(m_root + "/shots/" + name + ".png"); };
    ASSERT_TRUE(m_screen) << out;
    ASSERT_FALSE(window.empty()) << "xdotool found no window\n" << out;
    ASSERT_TRUE(start) << "the screen could not be saved\n" << out;
    ASSERT_TRUE(created) << out;
    EXPECT_NE(picture("links-1-create-account"), picture("links-0-login")) << "Create Account opened nothing";
    ASSERT_TRUE(createClosed) << out;
    ASSERT_TRUE(forgot) << "the forgotten-password link asked nothing\n" << out;
    ASSERT_TRUE(forgotClosed) << out;
    EXPECT_TRUE(listed) << "the keyboard did not come back to the login dialog\n" << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    EXPECT_EQ(m_sandbox.Finish(), 0);
}


// The news panel's "release notes" link (the road's welcome announcement), clicked as a player's
// mouse reaches it: it asks before its web page is opened, Return opens the notes' address, which
// the browser opener (a stand-in first on the program's path) records, and the road's login typed
// afterwards reaches the character list: the keyboard is the login dialog's again. The screen
// before the click and what the click asks are saved (news-*.png).
TEST_F(LoginRoadTest, TheNewsPanelsReleaseNotesLinkAsksFirstAndOpensItsPage) {
    // The panel keeps the window's top left corner (its form: 24, 300, left and top); the link's
    // first word stands there on the road's screen.
    constexpr int RELEASE_NOTES_X = 284, RELEASE_NOTES_Y = 371;
    constexpr char RELEASE_NOTES[] = "https://thornvale.example/notes";
    const std::string opened = InstallBrowserStandIn();
    StartRoad({});
    ASSERT_FALSE(HasFatalFailure());
    const bool drawn = m_screen && m_game.WaitFor("first frame presented");
    const std::string window = drawn ? Window() : std::string();
    // The panel comes up with the login screen after the first frame: the picture waits for a
    // still screen.
    const bool shown = !window.empty() && Shot(window, "news-0-login");
    const bool asked = shown && Click(window, RELEASE_NOTES_X, RELEASE_NOTES_Y) &&
                       m_game.WaitFor("asking before a web page is opened");
    const bool askedShot = asked && Shot(window, "news-release-notes-asked");
    const bool accepted = asked && PressKey("Return");
    std::string recorded;
    for (int i = 0; accepted && i < 100 && recorded.find('\n') == std::string::npos; ++i) {
        usleep(100000);
        recorded = TestSupport::ReadFile(opened);
    }
    const bool typed =
        accepted && MainTest::RunTool({"xdotool", "type", "--delay", "20", MainTest::ROAD_ACCOUNT}, m_display) == 0 &&
        PressKey("Tab") && MainTest::RunTool({"xdotool", "type", "--delay", "20", MainTest::ROAD_PASSWORD}, m_display) == 0 &&
        PressKey("Return");
    const bool listed = typed && m_game.WaitFor("Character list:", MainTest::LOGIN_WAIT_MS);
    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    ASSERT_TRUE(m_screen) << out;
    ASSERT_TRUE(drawn) << out;
    ASSERT_FALSE(window.empty()) << "xdotool found no window\n" << out;
    ASSERT_TRUE(shown) << "the screen could not be saved\n" << out;
    ASSERT_TRUE(asked) << "the click on the release notes asked nothing; the window: "
                       << TestSupport::ReadFile(m_root + "/geometry") << "\n"
                       << out;
    EXPECT_TRUE(askedShot) << "the screen could not be saved";
    EXPECT_EQ(recorded, std::string(RELEASE_NOTES) + "\n") << "the accepted question opens the notes' page\n" << out;
    EXPECT_TRUE(listed) << "the keyboard did not come back to the login dialog\n" << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    EXPECT_EQ(m_sandbox.Finish(), 0);
}

// "Remember account name", ticked on a first start, as a player meets it across two starts in
// one game folder: the road's login typed, the character list reached and the program quit; the
// next start shows the typed address in the account field (its inside, the frame and the caret
// left out, as the first start showed it once typed) and gives the keyboard to the password,
// so that the password alone and Return reach the character list again. The account field
// typed, its first screen and the next start's screen are saved (remembered-*.png).
TEST_F(LoginRoadTest, ARememberedLoginStartsWithTheTypedAddressAndLogsInWithThePasswordAlone) {
    // The account field on the screen's design size of 1,024 x 768 (the login screen's
    // reference picture), less its frame; the login dialog keeps the middle of a larger window.
    constexpr int FIELD_X = 371, FIELD_Y = 337, FIELD_W = 282, FIELD_H = 17, DESIGN_W = 1024, DESIGN_H = 768;
    // The pixels the caret, after the text on the first start and gone on the next, may change.
    constexpr uint64_t CARET_PIXELS = 60;
    const auto field = [&](const std::string& window) {
        const Geometry g = WindowGeometry(window);
        return MainTest::ReadXwd(m_root + "/screen/Xvfb_screen0", g.x + FIELD_X + (g.width - DESIGN_W) / 2,
                                 g.y + FIELD_Y + (g.height - DESIGN_H) / 2, FIELD_W, FIELD_H);
    };
    StartRoad({});
    ASSERT_FALSE(HasFatalFailure());
    const bool drawn = m_screen && m_game.WaitFor("first frame presented");
    const std::string window = drawn ? Window() : std::string();
    const bool firstShot = !window.empty() && Shot(window, "remembered-0-first");
    const bool addressTyped =
        firstShot && MainTest::RunTool({"xdotool", "type", "--delay", "20", MainTest::ROAD_ACCOUNT}, m_display) == 0 &&
        Shot(window, "remembered-1-typed");
    const GoldenImage::Rgb typedField = addressTyped ? field(window) : GoldenImage::Rgb{};
    const bool typed = addressTyped && PressKey("Tab") &&
                       MainTest::RunTool({"xdotool", "type", "--delay", "20", MainTest::ROAD_PASSWORD}, m_display) == 0 &&
                       PressKey("Return");
    const bool listed = typed && m_game.WaitFor("Character list:", MainTest::LOGIN_WAIT_MS);
    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    ASSERT_TRUE(m_screen) << out;
    ASSERT_FALSE(window.empty()) << "xdotool found no window\n" << out;
    ASSERT_TRUE(firstShot) << "the screen could not be saved\n" << out;
    ASSERT_TRUE(addressTyped) << out;
    ASSERT_FALSE(typedField.pixels.empty()) << "the account field is not on the screen";
    ASSERT_TRUE(listed) << out;
    EXPECT_EQ(code, 0) << out;
    ExpectInOrder(out, {"Character list: 1: Rowan Ash", "Quit: SIGTERM received", "Quit: PrefFlush"});

    // The next start, in the same folders, on the same servers and screen.
    MainTest::CProgram again;
    ASSERT_TRUE(again.Start(m_root + "/game/Kx", {"-windowed"}, Environment(m_xvfb.Display())));
    const bool screen = again.WaitFor("Login screen created", MainTest::DOWNLOAD_WAIT_MS) &&
                        again.WaitFor("first frame presented");
    const std::string window2 = screen ? Window() : std::string();
    const bool shot = !window2.empty() && Shot(window2, "remembered-2-again");
    const GoldenImage::Rgb shownField = shot ? field(window2) : GoldenImage::Rgb{};
    const bool passwordTyped =
        shot && MainTest::RunTool({"xdotool", "type", "--delay", "20", MainTest::ROAD_PASSWORD}, m_display) == 0 &&
        PressKey("Return");
    const bool listedAgain = passwordTyped && again.WaitFor("Character list:", MainTest::LOGIN_WAIT_MS);
    const u32 logins = listedAgain ? WaitHeard(56) : 0;
    again.Signal(SIGTERM);
    const int codeAgain = again.Finish();
    const std::string& outAgain = again.Output();
    ASSERT_TRUE(screen) << outAgain;
    ASSERT_FALSE(window2.empty()) << "xdotool found no window\n" << outAgain;
    ASSERT_TRUE(shot) << "the screen could not be saved\n" << outAgain;
    const GoldenImage::Comparison c = GoldenImage::Compare(shownField, typedField, 24);
    ASSERT_TRUE(c.sameSize);
    EXPECT_LE(c.pixels - c.within, CARET_PIXELS) << "the account field does not show the typed address";
    ASSERT_TRUE(listedAgain) << "the password alone did not log in\n" << outAgain;
    EXPECT_EQ(logins, 2u) << "one login a start";
    EXPECT_EQ(codeAgain, 0) << outAgain;
    for (const std::string* o : {&out, &outAgain}) {
        EXPECT_FALSE(TestSupport::HasSanitizerReport(*o)) << *o;
        EXPECT_EQ(o->find(MainTest::ROAD_PASSWORD), std::string::npos) << "the typed password reached the log";
    }
    EXPECT_EQ(m_sandbox.Finish(), 0);
}

}  // namespace
