// What the client keeps of a watched match: the observer's order of the teams around the
// followed agent or marker every 5 seconds, and the score history loaded and appended from the
// gathered words. Payloads are written from what each message means.
#include <string>

#include <gtest/gtest.h>

#include "Tests/Kx/Char/CharAgentEnv.h"

namespace CharMatchTests {

using namespace CharTest;

namespace {

std::string N(u32 v) {
    return std::to_string(v);
}

constexpr u32 TEAM_A = 0x11, TEAM_B = 0x22;

// Team A's one member is followed (100); team B's five stand within 1,250 units (5 x 1). A
// marker 1,500 units from B and 2,000 from A turns the order (B 2.5, A 0.5).
TEST_F(CharAgentFixture, ObserverOrdersTeamsEvery5s) {
    Arrive(TEAM_A);
    std::string players = "0x58 1 " + N(ME) + " 0 0 0 0 \"a\"\n";
    for (u32 i = 0; i < 5; ++i) {
        AddChar(200 + i, CHAR_CLASS_PLAYER_BASE + 2 + i, 1500, 1000 + 10.0f * i, TEAM_B);
        players += "0x58 " + N(2 + i) + " " + N(200 + i) + " 0 0 0 0 \"b\"\n";
    }
    AddChar(300, CHAR_CLASS_MONSTER_BASE + 1, 1500, 1000, TEAM_B);  // counts for nobody: no flags
    More(players + "0x8c 9 3000 1000 0 0 0 0 \"m\"\n");
    s_heard.clear();
    More("0xab " + N(ME) + " 0\n");
    const Heard aFirst{UI_MSG_OBSERVER_TEAMS, {2, TEAM_A, TEAM_B}};
    EXPECT_EQ(s_heard, std::vector<Heard>{aFirst}) << Show(s_heard);
    TestClock::Advance(4999);
    EXPECT_EQ(s_heard.size(), 1u);
    TestClock::Advance(1);
    TestClock::Advance(5000);
    EXPECT_EQ(s_heard, std::vector<Heard>(3, aFirst)) << Show(s_heard);

    s_heard.clear();
    More("0xac 9 0\n");
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_OBSERVER_TEAMS, {2, TEAM_B, TEAM_A}}})) << Show(s_heard);

    // Nothing followed: nothing told, and the cycle stops.
    s_heard.clear();
    More("0xac 0 0\n");
    TestClock::Advance(20000);
    EXPECT_TRUE(s_heard.empty()) << Show(s_heard);
    EXPECT_TRUE(TestClock::s_links.empty());
}

// A load of 4 slices under mask 0b0110 takes 24 words, 12 for channel 1 and 12 for channel 2;
// an append of slice 4 gives both a fifth sample.
TEST_F(CharAgentFixture, ScoreLoadAndAppend) {
    std::string words = "0xbe [";
    for (u32 i = 0; i < 24; ++i)
        words += (i ? " " : "") + N(100 + i);
    Play(words + "]\n0xc0 4 6\n0xbe [7 8 9 10 11 12]\n0xc1 4 6\n");
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_SCORE_LOADED, {}}, {UI_MSG_SCORE_SLICE, {5}}})) << Show(s_heard);
    EXPECT_EQ(CharCliScoreGetSliceCount(), 5u);
    u32 index = 0;
    EXPECT_EQ(CharCliScoreEnumChannel(&index), 1u);
    EXPECT_EQ(CharCliScoreEnumChannel(&index), 2u);
    EXPECT_EQ(CharCliScoreEnumChannel(&index), 0u);
    u32 column[8] = {};
    ASSERT_EQ(CharCliScoreGetColumn(1, 0, column, 8), 5u);
    EXPECT_EQ(std::vector<u32>(column, column + 5), (std::vector<u32>{100, 103, 106, 109, 7}));
    ASSERT_EQ(CharCliScoreGetColumn(2, 2, column, 8), 5u);
    EXPECT_EQ(std::vector<u32>(column, column + 5), (std::vector<u32>{114, 117, 120, 123, 12}));
}

// Words that do not make the samples, and a slice that is not the next, drop the message and
// leave the history as it was; the connection goes on.
TEST_F(CharAgentFixture, ScoreFaultsAreDropped) {
    Play("0xbe [1 2 3]\n0xc0 1 1\n");
    const struct {
        const char* text;
        const char* why;
    } rows[] = {
        {"0xbe [1 2 3 4 5]\n0xc0 2 1\n", "score words do not make the slices"},
        // 2^31 + 1 slices of two channels: 6 words once the count wraps in 32 bits.
        {"0xbe [1 2 3 4 5 6]\n0xc0 0x80000001 3\n", "score words do not make the slices"},
        {"0xbe [1 2 3]\n0xc1 1 3\n", "score words do not make one slice"},
        {"0xbe [1 2 3]\n0xc1 2 1\n", "score slice is not the next"},
        {"0xbe [1 2 3]\n0xc1 0 1\n", "score slice is not the next"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        s_drops.clear();
        More(row.text);
        ASSERT_EQ(s_drops.size(), 1u);
        EXPECT_NE(s_drops[0].find(row.why), std::string::npos) << s_drops[0];
        EXPECT_EQ(CharCliScoreGetSliceCount(), 1u);
    }
    More("0xbe [4 5 6]\n0xc1 1 1\n");
    EXPECT_EQ(CharCliScoreGetSliceCount(), 2u);
}

}  // namespace

}  // namespace CharMatchTests
