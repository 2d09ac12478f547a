// The game view as the player first sees it: past the typed login and Play on the select screen
// (as PlayRoadTest walks the road), the character enters the road world's outpost, the game view
// comes up and the load screen fades out, and the window (read from the X server, as the
// player's screen shows it) draws the outpost with the character at its spawn and the camera
// behind it. The picture is compared with the reference
// kept beside this file once the view has settled (the terrain's chunks in, the camera at rest):
// every channel within TOLERANCE on SHARE of the pixels, which leaves room for the sky's clouds,
// which drift (the outpost's arrival label has come and gone by then), and on SPAWN_SHARE of the
// box where the character stands. A mismatch keeps the capture and a difference image under
// Golden/ in the build folder; THV_UPDATE_GOLDEN=1 writes the capture as the new reference, to be
// looked at before it is stored.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tests/Kx/Main/RoadFixture.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace {

constexpr int TOLERANCE = 16;
constexpr double SHARE = 0.97;
// Settled: captures a second apart agree within the tolerance on this share of the pixels,
// STILL_CAPTURES in a row: on a loaded machine the loaders' threads can wait a second or more
// for a core, and what they bring would come in after a view taken as settled on two captures.
constexpr double SETTLED = 0.995;
constexpr int STILL_CAPTURES = 4;
constexpr int SETTLE_SECONDS = 120;
// The own character at its spawn, seen from behind, fills about a hundredth of the window: the
// whole picture's share lets it go missing. The box about it has its own check, which the empty
// spawn (about three quarters of these pixels changed) fails.
constexpr GoldenImage::Region SPAWN = {580, 420, 120, 170};
constexpr double SPAWN_SHARE = 0.9;

// The window's pixels as the X server holds them; empty when it cannot be read.
GoldenImage::Rgb CaptureWindow(const std::string& display, unsigned long window) {
    GoldenImage::Rgb shot;
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return shot;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, window, &attributes) && attributes.width > 0 && attributes.height > 0) {
        XImage* image = XGetImage(x, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                                  AllPlanes, ZPixmap);
        if (image) {
            shot.width = (uint32_t)attributes.width;
            shot.height = (uint32_t)attributes.height;
            shot.pixels.reserve((size_t)shot.width * shot.height * 3);
            for (int y = 0; y < attributes.height; ++y)
                for (int xx = 0; xx < attributes.width; ++xx) {
                    const unsigned long p = XGetPixel(image, xx, y);
                    shot.pixels.insert(shot.pixels.end(), {(uint8_t)(p >> 16), (uint8_t)(p >> 8), (uint8_t)p});
                }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(x);
    return shot;
}

// A point of the window in its pixels from the top left; none when negative.
struct Point {
    int x = -1, y = -1;
};

class GameViewRoadTest : public MainTest::CRoadFixture {
protected:
    // The program's log read on for a while, so that it never waits on a full pipe.
    void Drain(int ms) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && m_game.ReadLine(&line, 50)) {
        }
    }
    // Captures a second apart until STILL_CAPTURES in a row agree, or the time runs out: the
    // last capture.
    GoldenImage::Rgb Settled(unsigned long window, bool* settled) {
        GoldenImage::Rgb last = CaptureWindow(m_xvfb.Display(), window);
        int still = 1;
        for (int s = 0; s < SETTLE_SECONDS && still < STILL_CAPTURES; ++s) {
            Drain(1000);
            GoldenImage::Rgb shot = CaptureWindow(m_xvfb.Display(), window);
            const GoldenImage::Comparison c = GoldenImage::Compare(shot, last, TOLERANCE);
            still = c.sameSize && c.Share() >= SETTLED ? still + 1 : 1;
            last = std::move(shot);
        }
        *settled = still >= STILL_CAPTURES;
        return last;
    }
    // Plays the road into the map and compares the settled window with the reference; a click
    // given is made once the load screen has gone.
    void PlayInto(const char* mapName, const char* reference, Point click = {}) {
        const CbRoadMap& map = *CbRoadMapFind(mapName);
        // The character arrives with its health and energy (the HUD's numbers).
        StartRoad({"--road-map", mapName, "--road-script", CbSourcePath("Tools/Sandbox/Road/Condition.txt")});
        ASSERT_FALSE(HasFatalFailure());
        char entered[64];
        snprintf(entered, sizeof entered, "Map %u entered (file %#08x)", map.mapId, map.fileId);
        const bool typed = m_screen && TypeLogin(MainTest::ROAD_ACCOUNT, MainTest::ROAD_PASSWORD);
        const bool listed = typed && m_game.WaitFor("Character list: 1: Rowan Ash", MainTest::LOGIN_WAIT_MS);
        const bool pressed = listed && PressKey("Return");
        const bool inMap = pressed && m_game.WaitFor(entered, MainTest::DOWNLOAD_WAIT_MS);
        // The game view comes up with the server's first look at the spawn; the load screen fades
        // out over it.
        const bool viewUp = inMap && m_game.WaitFor("Game view created");
        const bool loadGone = viewUp && m_game.WaitFor("Load screen destroyed");
        const std::string window = loadGone ? Window() : std::string();
        const bool clicked = click.x < 0 || (!window.empty() && Click(window, click.x, click.y));
        bool settled = false;
        const GoldenImage::Rgb shot = window.empty() ? GoldenImage::Rgb{} : Settled(std::stoul(window), &settled);
        m_game.Signal(SIGTERM);
        const int code = m_game.Finish();
        const std::string& out = m_game.Output();
        ASSERT_TRUE(inMap) << "no \"" << entered << "\"\n" << out;
        ASSERT_TRUE(viewUp) << "no game view\n" << out;
        ASSERT_TRUE(loadGone) << "the load screen stayed\n" << out;
        ASSERT_FALSE(window.empty()) << "no window to read";
        EXPECT_TRUE(clicked) << "the click could not be made";
        ASSERT_FALSE(shot.pixels.empty()) << "the window could not be read";
        EXPECT_TRUE(settled) << "the view did not settle within " << SETTLE_SECONDS << " s";
        const std::string failure = GoldenImage::CheckReference(shot, reference, TOLERANCE, SHARE);
        EXPECT_TRUE(failure.empty()) << failure << "\n" << out;
        const std::string spawn =
            GoldenImage::CheckReferenceRegion(shot, reference, SPAWN, "spawn", TOLERANCE, SPAWN_SHARE);
        EXPECT_TRUE(spawn.empty()) << spawn << " (the own character is not drawn at its spawn)\n" << out;
        EXPECT_EQ(code, 0) << out;
        EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
        EXPECT_EQ(out.find("not valid for"), std::string::npos) << "a material's sort order was corrected\n" << out;
        EXPECT_EQ(m_sandbox.Finish(), 0);
    }
};

TEST_F(GameViewRoadTest, TheOutpostWithTheCharacterAtItsSpawn) {
    PlayInto("outpost", "Tests/Kx/Main/Golden/GameViewOutpost.png");
    // The outpost announced itself with its label on arrival (gone again once the view settled).
    char announced[64];
    snprintf(announced, sizeof announced, "Map label: map %u ", CbRoadMapFind("outpost")->mapId);
    EXPECT_NE(m_game.Output().find(announced), std::string::npos) << m_game.Output();
}

// The game map: the HUD of the character in a fight's map, its health bar (144 of 480 points)
// over its energy bar (30 points) above the view's bottom, the weapon bar beside them with a slot per weapon set (the first
// lit) and the party window with the character's row. A click on the health bar chooses the
// character itself as the target (the bar's middle, in the window's pixels from its top left),
// and the Target frame at the top shows its row.
TEST_F(GameViewRoadTest, TheGameMapWithTheStatusHud) {
    PlayInto("game", "Tests/Kx/Main/Golden/GameViewGame.png", {640, 918});
}

}  // namespace
