// The road into the world, as a player walks it: past the typed login (Tests/Kx/Main/
// RoadFixture.h), Return on the character select screen plays the account's character; the
// authentication server answers the travel with the road world's map (thv-sandbox --road-map),
// the program connects to the game server, downloads the map's manifest behind the load screen,
// builds the map at the spawn and logs "Map N entered (file F)"; SIGTERM then ends it in the quit
// order with exit code 0. One test a map of the road world: the outpost and the game map.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Tests/Kx/Main/RoadFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

namespace {

class PlayRoadTest : public MainTest::CRoadFixture {
protected:
    // Logs in, plays the character into the map of the choice and quits.
    void Play(const char* mapName) {
        const CbRoadMap* map = CbRoadMapFind(mapName);
        EXPECT_TRUE(map);
        StartRoad({"--road-map", mapName});
        if (HasFatalFailure() || !map)
            return;
        char entered[64];
        snprintf(entered, sizeof entered, "Map %u entered (file %#08x)", map->mapId, map->fileId);
        const bool typed = m_screen && TypeLogin(MainTest::ROAD_ACCOUNT, MainTest::ROAD_PASSWORD);
        const bool listed = typed && m_game.WaitFor("Character list: 1: Rowan Ash", MainTest::LOGIN_WAIT_MS);
        const auto played = std::chrono::steady_clock::now();
        const bool pressed = listed && PressKey("Return");
        const bool inMap = pressed && m_game.WaitFor(entered, MainTest::DOWNLOAD_WAIT_MS);
        const auto inMapAt = std::chrono::steady_clock::now();
        m_game.Signal(SIGTERM);
        const int code = m_game.Finish();
        const std::string& out = m_game.Output();
        EXPECT_TRUE(m_screen) << out;
        EXPECT_TRUE(typed) << "xdotool could not type into the window\n" << out;
        EXPECT_TRUE(listed) << out;
        EXPECT_TRUE(pressed) << "xdotool could not press Return\n" << out;
        EXPECT_TRUE(inMap) << "no \"" << entered << "\"\n" << out;
        if (inMap)
            printf("Play to \"%s\": %lld ms\n", entered,
                   (long long)std::chrono::duration_cast<std::chrono::milliseconds>(inMapAt - played).count());
        EXPECT_EQ(code, 0) << out;
        EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
        char built[64];
        snprintf(built, sizeof built, "Map %u built: kind %u,", map->mapId, map->kind);
        MainTest::ExpectInOrder(out, {"Character list: 1: Rowan Ash", built, entered, "Quit: SIGTERM received",
                                      "Quit: UiStop", "Quit: GcShutdown", "Shutdown: log queue closed"});
        for (const char* wrong : {"is not loaded", "is not built", "failed; the program ends"})
            EXPECT_EQ(out.find(wrong), std::string::npos) << wrong << "\n" << out;
        EXPECT_EQ(m_sandbox.Finish(), 0);
    }
};

TEST_F(PlayRoadTest, PlayEntersTheOutpost) {
    Play("outpost");
}

TEST_F(PlayRoadTest, PlayEntersTheGameMapOfTheChoice) {
    Play("game");
}

}  // namespace
