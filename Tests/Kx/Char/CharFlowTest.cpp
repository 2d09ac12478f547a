// The character client over loopback: the sandbox's game server plays server messages, a frame
// hears the UI messages, and the queries read what was kept. Expected payloads are written from
// what each message means, not from the client's tables.
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "Engine/Text/Text.h"
#include "Tests/Kx/Char/CharTestEnv.h"

namespace CharFlowTests {

using namespace CharTest;

namespace {

struct Scenario {
    const char* name;
    const char* script;
    std::vector<Heard> expected;
    u32 drops;
    std::function<void()> check;
};

const Scenario s_scenarios[] = {
    {"challenges: added, described, marked, removed and done",
     "0x48 5 1.5 2.5 3 100 1 \"a\" \"b\" \"c\" 7\n"
     "0x4f 6 1 \"n\" \"s\" \"t\" 2\n"  // the description flag is not the server's to set
     "0x4b 6 \"d1\" \"d2\"\n"
     "0x53 6 \"d3\"\n"
     "0x4c 6 4 5 1 200\n"
     "0x51 99\n"
     "0x49 5\n",
     {{UI_MSG_CHALLENGE_ADDED, {5, ANY, 100, 1}},
      {UI_MSG_CHALLENGE_ADDED, {6, ANY, 877, 0}},
      {UI_MSG_CHALLENGE_DESC, {6, ANY, ANY, 1}},
      {UI_MSG_CHALLENGE_DESC, {6, ANY, ANY, 1}},
      {UI_MSG_CHALLENGE_MARKED, {6, ANY, 200, 3}},
      {UI_MSG_CHALLENGE_REMOVED, {99}},
      {UI_MSG_CHALLENGE_REMOVED, {5}}},
     1,
     [] {
         u32 id = 1, map = 0;
         CharCliLocation at{};
         EXPECT_FALSE(CharCliQuestGetActive(&id, &at, &map));
         EXPECT_EQ(map, 877u);
         u32 words = 0;
         const u32* done = CharCliQuestGetDoneBits(&words);
         ASSERT_EQ(words, 1u);
         EXPECT_EQ(done[0], 1u << 5);
         CharCliQuestDesc desc;
         ASSERT_TRUE(CharCliQuestGetDesc(6, &desc));
         EXPECT_EQ(std::u16string(desc.desc1), u"d1");
         EXPECT_EQ(std::u16string(desc.desc2), u"d3");
         EXPECT_EQ(desc.value, 2u);
         u32 index = 0;
         EXPECT_EQ(CharCliQuestEnum(&index), 6u);
         EXPECT_EQ(CharCliQuestEnum(&index), 0xFFFFFFFFu);
     }},
    {"markers: set, changed, cleared; an empty slot is left alone",
     "0x8c 3 1 2 0 9 10 11 \"m\"\n"
     "0x8e 3 4\n"
     "0x8d 2\n"
     "0x8d 3\n"
     "0x8f 3 5\n",
     {{UI_MSG_MARKER_CHANGED, {3}}, {UI_MSG_MARKER_CHANGED, {3}}, {UI_MSG_MARKER_CHANGED, {3}}},
     0,
     [] {
         CharCliMarkerInfo m;
         EXPECT_FALSE(CharCliGetMarker(3, &m));
         u32 index = 0;
         EXPECT_FALSE(CharCliMarkerEnum(&index, &m));
     }},
    {"completions: each notice's reward is a record of u32 words, its kind 4 and three values",
     "0x4d 21 22 23\n"
     "0x6b 0 0 0\n"
     "0x95 1 2 3 4 5\n"
     "0xfa 7 8 9\n",
     {{UI_MSG_CHALLENGE_NOTICE, {0, 1, ANY, 4, 21, 23, 22, 4, 21, 23, 22}},
      {UI_MSG_SERVER_NOTICE, {0, 0, 0, 4, 0, 0, 0}},
      {UI_MSG_SERVER_NOTICE_FLAGS, {0, 1, ANY, 2, 1, 4, 3, 5, 4, 4, 3, 5, 4}},
      {UI_MSG_ACCOUNT_BIT_SET, {0, 1, ANY, 4, 8, 0, 9, 4, 8, 0, 9}}},
     0,
     nullptr},
    {"notice text joins its pieces",
     "0x7f \"ab\"\n"
     "0x7f \"cd\"\n"
     "0x80 7\n"
     "0x80 8\n",
     {{UI_MSG_NOTICE_TEXT, {1, 7, ANY}, u"abcd"}, {UI_MSG_NOTICE_TEXT, {1, 8, 0}}},
     0,
     nullptr},
    {"integer lists: a pair of unequal lists is dropped and both emptied",
     "0x83 [1 2]\n"
     "0xd7 [3]\n"
     "0xdf 0 [4]\n"
     "0x85 9\n"
     "0xd6 [5]\n"
     "0xf8 [6]\n"
     "0x85 8\n"
     "0x83 [7 8]\n"
     "0x84 2\n"
     "0xdf 1 [9]\n"
     "0xd3\n",
     {{UI_MSG_INT_LIST_PAIR, {8, 1, ANY, ANY}},
      {UI_MSG_INT_LIST, {2, 2, ANY}},
      {UI_MSG_INT_LISTS, {1, ANY, 0, ANY}}},
     1,
     nullptr},
    {"dialogs: texts and options",
     "0xb7\n"
     "0xb8 \"line\" 4\n"
     "0xba 7 1 \"go\"\n"
     "0xba 7 0 \"again\"\n"
     "0xbb 7\n"
     "0xbb 8\n"
     "0xaa\n",
     {{UI_MSG_ACCOUNT_TIMER_WARNING, {0, 0, 1}},
      {UI_MSG_DIALOG_TEXT_ADDED, {ANY, 4}, u"line"},
      {UI_MSG_DIALOG_OPTION_ADDED, {7, ANY, 1}, u"go"},
      {UI_MSG_DIALOG_OPTION_FLAGGED, {7}},
      {UI_MSG_CHAR_RESET, {}}},
     0,
     [] {
         u32 index = 0;
         EXPECT_EQ(CharCliDialogOptionEnum(&index), 0xFFFFFFFFu);
     }},
    {"statistics: the first report after a reset is silent, later changes are heard",
     "0xe8 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
     "0xe8 1 2 3 4 5 6 7 8 9 10 11 12 13 14 16\n"
     "0xed 9 2\n"
     "0xee 0x5 0xf\n"
     "0xe9 40\n",
     {{UI_MSG_STAT_CHANGED, {14}},
      {UI_MSG_STAT_CHANGED, {9}},
      {UI_MSG_STAT_VIS_CHANGED, {0xf, 0x5}},
      {UI_MSG_CHAR_COUNTER_A, {}}},
     0,
     [] {
         EXPECT_EQ(CharCliGetStat(9), 12u);
         EXPECT_EQ(CharCliGetStat(14), 16u);
         EXPECT_EQ(CharCliGetCounterA(), 40u);
         EXPECT_EQ(CharCliGetStatVisMask(), 5u);
     }},
    {"mission bits: flags 4 clears a bit of pair A in both sets",
     "0x93 [] [] [0x8] [0x8] []\n"
     "0x94 3 4\n"
     "0x94 33 3\n",
     {{UI_MSG_MISSION_BITS_CHANGED, {}},
      {UI_MSG_MISSION_BITS_CHANGED, {}},
      {UI_MSG_MISSION_BITS_CHANGED, {}}},
     0,
     [] {
         EXPECT_EQ(CharCliGetMapBitsA(3), 0u);
         EXPECT_EQ(CharCliGetMapBitsB(33), 3u);
         u32 words;
         CharCliGetMissionSet(0, &words);
         EXPECT_EQ(words, 0u);  // trailing zero words are trimmed
     }},
    {"unlocked maps: the fifth set of 0x93, then one map more by 0x98",
     "0x93 [0x1] [0x2] [0x4] [0x8] [0x10 0x1]\n"
     "0x98 65 1\n"
     "0x98 4 0\n",
     {{UI_MSG_MISSION_BITS_CHANGED, {}}, {UI_MSG_MISSION_BIT_SET, {65, 1}}, {UI_MSG_MISSION_BIT_SET, {4, 0}}},
     0,
     [] {
         u32 words = 0;
         const u32* bits = CharCliGetUnlockedMaps(&words);
         // Maps 4 and 32 from the fifth set, 65 from the first 0x98 (the set grows by a word).
         ASSERT_EQ(words, 3u);
         EXPECT_EQ((std::vector<u32>{bits[0], bits[1], bits[2]}), (std::vector<u32>{0x10, 0x1, 0x2}));
     }},
    {"key values: a second value for a key leaves two pairs with it",
     "0x92 4 1\n"
     "0x92 4 2\n",
     {{UI_MSG_KEY_VALUE_SET, {4, 1}}, {UI_MSG_KEY_VALUE_SET, {4, 2}}},
     0,
     [] { EXPECT_EQ(CharCliKeyValueGet(4), 2u); }},
    {"titles: a value needs the second text",
     "0xf4 2 9\n"
     "0xf5 2 0 5 0 0 0 0 0 0 \"a\" \"b\"\n"
     "0xf4 2 9\n"
     "0xf5 4 0 0 0 0 0 0 0 0 \"a\" \"\"\n"
     "0xf4 4 1\n",
     {{UI_MSG_TITLE_CHANGED, {2}}, {UI_MSG_TITLE_CHANGED, {2}}, {UI_MSG_TITLE_CHANGED, {4}}},
     0,
     [] {
         u32 index = 0;
         EXPECT_EQ(CharCliTitleEnum(&index), 2);
         EXPECT_EQ(CharCliTitleEnum(&index), -1);
         EXPECT_EQ(CharCliTitleGetValue(2), 9u);
         CharCliTitleRecord title{};
         ASSERT_TRUE(CharCliTitleGet(2, &title));
         EXPECT_EQ((std::vector<u32>{title.flags, title.points, title.tier, title.tierPoints, title.nextTier,
                                     title.nextTierPoints, title.rankScale, title.shownFrom}),
                   (std::vector<u32>{0, 9, 0, 0, 0, 0, 0, 0}));
         EXPECT_EQ(std::u16string(title.barFormat), u"a");
         EXPECT_EQ(std::u16string(title.tipFormat), u"b");
         EXPECT_FALSE(CharCliTitleGet(5, &title));
     }},
    {"players: names, a leader and a link list",
     "0x57 2 \"Ann\"\n"
     "0x58 3 40 0x300000 1 0 0 \"Bo\"\n"
     "0xb0 3 2\n"
     "0xf3 3 6\n"
     "0x57 5 \"D\x01i\"\n",  // a control character is not shown
     {{UI_MSG_PLAYER_LINK_CHANGED, {3}}, {UI_MSG_PLAYER_VALUE_CHANGED, {3, 6}}},
     0,
     [] {
         EXPECT_EQ(CharCliPlayerFindByName(u"Bo"), 3u);
         EXPECT_EQ(CharCliPlayerFindByName(u"Cy"), 0u);
         EXPECT_EQ(CharCliPlayerGetAgent(3), 40u);
         const u32* record = CharCliCharGetRecord(CHAR_CLASS_PLAYER_BASE + 3);
         ASSERT_TRUE(record);
         EXPECT_EQ(record[4], 8u);  // flags with the agent bit
         EXPECT_EQ(record[5], 3u);  // appearance field 3 of 0x300000
         EXPECT_EQ(CharCliPlayerGetName(99), nullptr);
         EXPECT_EQ(CharCliPlayerFindByName(u"D\x01i"), 5u);
         ASSERT_TRUE(CharCliPlayerGetName(5));
     }},
    {"players: the record is the description block; a link list is the leader's, with its header",
     "0x58 3 40 0x300000 1 0 0 \"Bo\"\n"
     "0xb0 3 2\n"
     "0xb0 4 2\n"
     "0xb0 6 0\n"   // unchanged: no leader yet
     "0xaf 2 9\n"
     "0xb0 4 7\n",  // moves to leader 7; the last of 2's list takes its place
     {{UI_MSG_PLAYER_LINK_CHANGED, {3}},
      {UI_MSG_PLAYER_LINK_CHANGED, {4}},
      {UI_MSG_PLAYER_LINK_CHANGED, {3}},
      {UI_MSG_PLAYER_LINK_CHANGED, {4}},
      {UI_MSG_PLAYER_LINK_CHANGED, {4}}},
     0,
     [] {
         const u32* record = CharCliPlayerGetRecord(3);
         ASSERT_TRUE(record);
         EXPECT_EQ(record, CharCliCharGetRecord(CHAR_CLASS_PLAYER_BASE + 3));
         EXPECT_EQ(record[4], 8u);  // flags with the agent bit
         // An id never reported: the table grows to it and the record reads empty.
         const u32* fresh = CharCliPlayerGetRecord(12);
         ASSERT_TRUE(fresh);
         EXPECT_EQ(fresh[4], 0u);
         EXPECT_EQ(CharCliPlayerGetAgent(12), 0u);
         struct Want {
             u32 player, owner, value;
             std::vector<u32> players;
         };
         const Want want[] = {
             {3, 2, 9, {3}},  // 2's list after 4 left it
             {4, 0, 0, {4}},  // 7's list: no header reported
             {6, 0, 0, {}},   // no leader: player 0's list
         };
         for (const Want& w : want) {
             CharCliPlayerLinks links{};
             ASSERT_TRUE(CharCliPlayerGetLinkList(w.player, &links)) << w.player;
             EXPECT_EQ(links.owner, w.owner) << w.player;
             EXPECT_EQ(links.value, w.value) << w.player;
             EXPECT_EQ(std::vector<u32>(links.players, links.players + links.count), w.players) << w.player;
         }
         CharCliPlayerLinks links{};
         EXPECT_FALSE(CharCliPlayerGetLinkList(CHAR_CLASS_PLAYER_BASE + 3, &links));  // no player id
         EXPECT_EQ(CharCliPlayerGetRecord(CHAR_CLASS_PLAYER_BASE + 3), nullptr);
     }},
    {"interaction windows: the partner is valid for one window; kinds read list 0",
     "0xc3 7\n"
     "0xc2 1 5\n"
     "0xc2 2 6\n"
     "0xc3 7\n"
     "0x83 [3]\n"
     "0xca 9\n"  // empties the list, leaves the partner valid, shows nothing
     "0x83 [3 0x80000004]\n"
     "0xca 10\n"
     "0x83 [9 1 2]\n"
     "0xc4 3 \"t\"\n"
     "0xc4 4 \"u\"\n"  // no list: dropped
     "0xcc 12 5 1 2\n"
     "0xcc 13 5 1 2\n"
     "0xcc 14 5 1 2\n"
     "0xc5 1 2\n"
     "0xc7 5 1 2\n"
     "0xc8 6 3\n"
     "0xc6 7 9 [1 2]\n"
     "0xc9 8 0x3fc00000\n"
     "0x77 4 1 2 3 4 1 9 8 7 6 0\n",
     {{UI_MSG_INTERACT_OPEN, {1, 7, 5, 1}},
      {UI_MSG_INTERACT_OPEN, {2, 7, 6, 0}},
      {UI_MSG_INTERACT_OPEN, {10, 7, 0, 1, 2, ANY}},
      {UI_MSG_INTERACT_OPEN, {3, 7, 0, 0, 0x3f800000, 2, ANY, ANY, 9}},
      {UI_MSG_INTERACT_OPEN, {12, 7, 0, 0, 5, 1, 2}},
      {UI_MSG_INTERACT_OPEN, {13, 7, 0, 0, 5, 1}},
      {UI_MSG_INTERACT_VALUE, {1, 2}},
      {UI_MSG_INTERACT_OPEN, {5, 7, 0, 0, 1, 2}},
      {UI_MSG_INTERACT_OPEN, {6, 7, 0, 0, 3}},
      {UI_MSG_INTERACT_OPEN, {7, 7, 9, 0, 2, ANY}},
      {UI_MSG_INTERACT_OPEN, {8, 7, 0, 0, 0x3fc00000, 0, ANY}},
      {UI_MSG_ENTRY_LIST, {4, 2, ANY}}},
     1,
     nullptr},
    {"typed values: appearance, equipment, pools and the value event; values no pool can take",
     "0x9e 0 40 77\n"
     "0x9f 14 40 2 55\n"
     "0x9f 15 40 5 55\n"  // slot past the last
     "0x9e 41 40 500\n"
     "0x9e 41 40 0\n"  // a maximum of 0
     "0xa1 33 40 0x3f000000\n"
     "0xa1 33 40 0x7fc00000\n"    // no number
     "0xa2 34 40 3 0x40000000\n"  // past full
     "0x9c 40 0x7f800000 0\n"     // no number
     "0x9e 48 40 9\n",
     {{UI_MSG_AGENT_VALUE_EVENT, {40, 9}}},
     5,
     [] {
         EXPECT_EQ(CharCliAgentGetAppearance(40), 77u);
         EXPECT_EQ(CharCliAgentGetEquipModel(40, 2), 55u);
         EXPECT_EQ(CharCliAgentGetEquipData(40, 4), 0u);
         EXPECT_EQ(CharCliAgentGetPool(40, 0), 250.0f);  // half of the new maximum
         EXPECT_EQ(CharCliAgentGetPool(40, 1), 500.0f);
         EXPECT_EQ(CharCliAgentGetPool(41, 0), 0.0f);
     }},
};

class CharFlow : public Fixture, public ::testing::WithParamInterface<size_t> {};

}  // namespace

TEST_P(CharFlow, BroadcastsAndQueries) {
    const Scenario& s = s_scenarios[GetParam()];
    SCOPED_TRACE(s.name);
    Play(s.script);
    EXPECT_EQ(s_heard, s.expected) << "heard:\n" << Show(s_heard) << "expected:\n" << Show(s.expected);
    EXPECT_EQ(s_drops.size(), s.drops);
    if (s.check)
        s.check();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CharFlow, ::testing::Range<size_t>(0, std::size(s_scenarios)));

// Server values the client cannot take: each is dropped and logged, and the connection goes on
// (the counter after it is heard).
TEST_F(Fixture, FaultsAreDroppedAndLogged) {
    struct Row {
        const char* script;
    };
    const Row rows[] = {
        {"0x31 \"a\"\n"},  // before any record
        {"0x32 1 2 3 4 5 6\n"},
        {"0x30 \"a\" 1 2 3 4 5 6\n0x30 \"b\" 1 2 3 4 5 6\n"},
        {"0x4b 1 \"x\" \"y\"\n"},
        {"0x4c 1 0 0 0 5\n"},
        {"0x50 1 0 0 0 5\n"},
        {"0x52 1 0 0 0 5\n"},
        {"0x53 1 \"x\"\n"},
        {"0x79 0x10000001 \"h\" 1 2 3\n"},
        {"0x83 [1]\n0x85 0\n"},
        {"0xed 15 1\n"},
        {"0x89 [1 2]\n"},
        {"0x8a 33 16 0\n"},
        {"0x8a 8224 16 0\n"},
        {"0x8a 32 16 65538\n"},
        {"0x8c 4096 0 0 0 0 0 0 \"m\"\n"},
        {"0xf5 4096 0 0 0 0 0 0 0 0 \"a\" \"b\"\n"},
        {"0xf2 4096 0 0 \"t\"\n"},
        {"0x57 65536 \"a\"\n"},
        {"0x55 65536 0 0 0 0 0 0 0 \"m\"\n"},
        {"0x49 2048\n"},
    };
    std::string script;
    for (const Row& r : rows)
        script += r.script;
    script += "0xe9 7\n";
    Play(script);
    EXPECT_EQ(s_drops.size(), std::size(rows)) << ::testing::PrintToString(s_drops);
    ASSERT_FALSE(s_heard.empty());
    EXPECT_EQ(s_heard.back(), (Heard{UI_MSG_CHAR_COUNTER_A, {}}));
    EXPECT_EQ(CharCliGetCounterA(), 7u);
}

// The map's exploration from its strips: a strip of runs 3 and 28 on 32 columns gives the word
// 0xFFFFFFF8 (3 cleared bits, then 28 + 1 set); runs that end inside a word leave it 0; data past
// the announced size is not taken; marking sets the 3 x 3 cells around the point, clamped.
TEST_F(Fixture, MapExplorationFromStrips) {
    Play("0x8a 32 32 8\n"
         "0x89 [0x1c030002 0x04030002 0xFFFFFFFF]\n"
         "0x8b 0 0\n"
         "0x8b 99 0\n");
    u32 x, y, words;
    CharCliGetMapDims(&x, &y);
    EXPECT_EQ(x, 32u);
    EXPECT_EQ(y, 32u);
    const u32* bits = CharCliGetMapInfo(&words);
    ASSERT_EQ(words, 32u);
    EXPECT_EQ(bits[0], 0xFFFFFFF8u | 0x3);  // the strip, then the mark at (0, 0)
    EXPECT_EQ(bits[1], 0x3u);               // row 1: the mark
    for (u32 w = 2; w < 32; ++w)
        EXPECT_EQ(bits[w], 0u) << w;        // the second strip ended inside its first word
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MAP_EXPLORED, {}}}));  // column 99 is off the map
    EXPECT_TRUE(s_drops.empty());
}

// Requests about challenges go out with the fields the server reads.
TEST_F(Fixture, ChallengeRequests) {
    Play("0x48 5 1.5 2.5 3 100 0 \"a\" \"b\" \"c\" 7\n"
         "0x4f 6 0 \"n\" \"s\" \"t\" 2\n");
    s_heard.clear();
    EXPECT_EQ(CharCliQuestSetActive(5), 0u);
    EXPECT_EQ(CharCliQuestSetActive(6), 0u);
    CharCliQuestClearActive();
    EXPECT_EQ(CharCliQuestLogRequest(77), 0u);
    Flush();
    ASSERT_TRUE(WaitRequests(0x12, 1, 0));
    const auto set = RequestsOf(0x13, 0);
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0].Word(4), 5u);
    EXPECT_EQ(set[0].Word(8), 0u);  // located
    EXPECT_EQ(set[1].Word(4), 6u);
    EXPECT_EQ(set[1].Word(8), 1u);  // no location
    EXPECT_EQ(RequestsOf(0x10, 0).size(), 0u);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_CHALLENGE_LOCATION, {5, ANY, 100, 0}},
                                           {UI_MSG_CHALLENGE_ACTIVE_CLEARED, {}}}));
    u32 id = 0;
    EXPECT_FALSE(CharCliQuestGetActive(&id, nullptr, nullptr));
}

// Chat lines join the gathered pieces; a text that is no coded string is logged and shown to
// nobody, an ignored sender is not heard, and a player's line gets the mark of its appearance.
TEST_F(Fixture, ChatLines) {
    static const char16_t* s_ignored = u"Ig";
    CharCliProcs procs{};
    procs.friendIsIgnored = [](const char16_t* name) { return std::u16string(name) == s_ignored; };
    CharCliSetProcs(&procs);
    const std::u16string abcd = u"\x105\x107" u"abcd\x01";  // text 5 with the literal "abcd"
    Play("0x58 3 40 0 0 0 0 \"Bo\"\n"
         "0x57 4 \"Ig\"\n"
         "0x5c \"\u0105\u0107ab\"\n"
         "0x5c \"cd\x01\"\n"
         "0x60 4 2\n"  // ignored
         "0x5c \"\u0105\u0107ab\"\n"
         "0x5c \"cd\x01\"\n"
         "0x60 3 2\n"
         "0x5c \"\u0105\u0107abcd\x01\"\n"
         "0x5d 3 1\n"
         "0x5c \"\x03" "ab\x01\"\n"  // begins with a literal run
         "0x5d 3 1\n"
         "0x5f 6 \"Al\" \"t\"\n"  // nothing gathered
         "0x5c \"\u0105\u0107abcd\x01\"\n"
         "0x5f 6 \"Ig\" \"t\"\n"
         "0x5c \"\u0105\u0107abcd\x01\"\n"
         "0x5e 9 4 \"tg\"\n");
    const std::u16string marked = abcd + u"\x02\x10B";  // the plain mark, text 11
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_CHAT_PLAYER_TEXT, {2, ANY, 3}, abcd},
                                           {UI_MSG_CHAT_TEXT, {1, ANY}, marked},
                                           {UI_MSG_CHAT_AGENT_TEXT, {4, ANY, ANY, 9, 0}, abcd}}))
        << Show(s_heard);
    EXPECT_TRUE(s_drops.empty());
}

// A file is asked for once, with the flags 0x14.
TEST_F(Fixture, FileRequestedOnce) {
    Play("0x69 12\n0x69 12\n");
    EXPECT_EQ(m_files, (std::vector<u32>{12, 0x14}));
}

// A confirmed statistic change is heard per stat in order; stat 9 adds its chat line with its
// new value and the tier it reached (5 below 11, 10 up to 15, 15 above).
TEST_F(Fixture, StatConfirmationPostsTheTierLine) {
    static std::vector<std::pair<u32, std::u16string>> s_lines;
    s_lines.clear();
    CharCliProcs procs{};
    procs.commPostText = [](u32 channel, const char16_t* text) { s_lines.push_back({channel, text}); };
    CharCliSetProcs(&procs);
    std::string stats = "0xe8";
    for (u32 i = 0; i < CHAR_STATS; ++i)
        stats += i == 9 ? " 10" : i == 2 ? " 4" : " 0";
    Play(stats + "\n0xed 9 2\n0xed 2 1\n0xed 9 4\n0xed 9 -16\n");
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_STAT_CHANGED, {9}},
                                           {UI_MSG_STAT_CHANGED, {2}},
                                           {UI_MSG_STAT_CHANGED, {9}},
                                           {UI_MSG_STAT_CHANGED, {9}}}))
        << Show(s_heard);
    EXPECT_EQ(CharCliGetStat(2), 5u);
    // Each 0xed confirms at once here (no agent views hold it): 12, then 16, then 0.
    const std::u16string want[] = {
        TextEncode(84410, TEXT_PARAM_NUM1, 12u, TEXT_PARAM_NUM1 + 1, 10u, 0u),
        TextEncode(84410, TEXT_PARAM_NUM1, 16u, TEXT_PARAM_NUM1 + 1, 15u, 0u),
        TextEncode(84410, TEXT_PARAM_NUM1, 0u, TEXT_PARAM_NUM1 + 1, 5u, 0u),
    };
    ASSERT_EQ(s_lines.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(s_lines[i].first, 10u);
        EXPECT_EQ(s_lines[i].second, want[i]) << i;
    }
}

// The number text: the plain form is text 4 with the number; the two-digit form text 33145 with
// the tens and the ones.
TEST_F(Fixture, NumberTextPlainAndTwoDigitForms) {
    struct Row {
        u32 flag, number, text, first, second;
        bool twoDigits;
    };
    const Row rows[] = {
        {0, 37, 4, 37, 0, false},
        {2, 37, 4, 37, 0, false},  // only bit 0 selects the two-digit form
        {1, 37, 33145, 3, 7, true},
        {1, 5, 33145, 0, 5, true},
        {3, 120, 33145, 12, 0, true},
        {0, 0, 4, 0, 0, false},
    };
    for (const Row& r : rows) {
        const std::u16string want = r.twoDigits
                                        ? TextEncode(r.text, TEXT_PARAM_NUM1, r.first, TEXT_PARAM_NUM1 + 1, r.second, 0u)
                                        : TextEncode(r.text, TEXT_PARAM_NUM1, r.first, 0u);
        EXPECT_EQ(std::u16string(CharCliNumberText(r.flag, r.number)), want) << r.flag << " " << r.number;
    }
}

}  // namespace CharFlowTests
