// The road's tests of the player's hands in a game: past the typed login and Play (RoadFixture.h)
// the character stands on one of the road world's maps, and the game view takes the input once
// the load screen has faded out over it (W is tapped until the game server hears the character
// move, 0x3C). The tap is a short one, so the character stands about where it spawned whatever
// the number of taps the view needed: pictures of the scene see it from the same place.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

namespace MainTest {

class CRoadGameFixture : public CRoadFixture {
protected:
    static constexpr u32 MOVE_KEYS = 0x3C;
    static constexpr int SETTLE_MS = 2000, READY_WAIT_MS = 180000;

    u32 GameHeard(u32 id) { return Heard(id, GAME_CHANNEL); }
    bool Tool(const std::vector<std::string>& args) { return RunTool(args, m_display) == 0; }
    std::string Picture(const std::string& name) { return TestSupport::ReadFile(m_root + "/shots/" + name + ".png"); }
    // The words of the last request of the id on a channel as the sandbox decoded it (its id,
    // then its fields, little-endian, in hexadecimal; "-" for none).
    std::vector<u32> Last(u32 channel, u32 id) {
        const std::string prefix = "last " + std::to_string(channel) + " " + std::to_string(id);
        const std::string line = m_sandbox.Ask(prefix, prefix + " ");
        const std::string hex = line.substr(std::min(line.size(), prefix.size() + 1));
        std::vector<u32> words;
        for (size_t at = 0; at + 8 <= hex.size(); at += 8) {
            u32 word = 0;
            for (int b = 3; b >= 0; --b)
                word = word << 8 | (u32)std::stoul(hex.substr(at + 2 * (size_t)b, 2), nullptr, 16);
            words.push_back(word);
        }
        return words;
    }
    // Whether the sandbox has heard the request at least that often within ms.
    bool WaitHeard(u32 channel, u32 id, u32 atLeast, int ms) {
        for (int waited = 0; waited < ms; waited += SETTLE_MS) {
            const u32 heard = Heard(id, channel);
            if (heard != NOT_ANSWERED && heard >= atLeast)
                return true;
            Listen(SETTLE_MS);
        }
        return false;
    }

    // The program's line for the map entered (EnterMap's).
    std::string m_entered;

    // Starts the road on the map of that name, logs in, plays and waits until the view takes the
    // input; *window is the program's window. Use under ASSERT_NO_FATAL_FAILURE.
    void EnterMap(const char* name, std::string* window) { EnterMapWith(name, {}, window); }
    // The same with more options for the sandbox (a script of the test's own).
    void EnterMapWith(const char* name, const std::vector<std::string>& sandboxOptions, std::string* window) {
        const CbRoadMap* map = CbRoadMapFind(name);
        ASSERT_TRUE(map) << name;
        std::vector<std::string> options = {"--road-map", name};
        options.insert(options.end(), sandboxOptions.begin(), sandboxOptions.end());
        StartRoad(options);
        ASSERT_FALSE(HasFatalFailure());
        char entered[64];
        snprintf(entered, sizeof entered, "Map %u entered (file %#08x)", map->mapId, map->fileId);
        m_entered = entered;
        const bool typed = m_screen && TypeLogin(ROAD_ACCOUNT, ROAD_PASSWORD);
        const bool listed = typed && m_game.WaitFor("Character list: 1: Rowan Ash", LOGIN_WAIT_MS);
        const bool inMap = listed && PressKey("Return") && m_game.WaitFor(entered, DOWNLOAD_WAIT_MS) &&
                           m_game.WaitFor("Game view created", DOWNLOAD_WAIT_MS) &&
                           m_game.WaitFor("Load screen destroyed", DOWNLOAD_WAIT_MS);
        ASSERT_TRUE(inMap) << m_game.Output();
        *window = Window();
        ASSERT_FALSE(window->empty());
        bool ready = false;
        const auto readyBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(READY_WAIT_MS);
        while (!ready && std::chrono::steady_clock::now() < readyBy) {
            ASSERT_TRUE(Tool({"xdotool", "keydown", "w", "sleep", "0.05", "keyup", "w"}));
            Listen(SETTLE_MS);
            const u32 heard = GameHeard(MOVE_KEYS);
            ready = heard != 0 && heard != NOT_ANSWERED;
        }
        ASSERT_TRUE(ready) << "the character never moved\n" << m_game.Output();
        Listen(SETTLE_MS);
    }

    // Stops the program with SIGTERM and holds what every road test holds at its end: the
    // program exits with 0 and no sanitizer report, the sandbox with 0; the program's output is
    // printed when anything failed.
    void StopAndCheckExits() {
        m_game.Signal(SIGTERM);
        const int code = m_game.Finish();
        const std::string& out = m_game.Output();
        EXPECT_EQ(code, 0) << out;
        EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
        EXPECT_EQ(m_sandbox.Finish(), 0);
        if (HasFailure())
            printf("The program's output:\n%s", out.c_str());
    }
};

}  // namespace MainTest
