// Server data past what the character client takes, over loopback. Each accumulation stops at
// its cap (the deployment's 64 KiB of "char.maxAccumBytes"): filled to the cap it holds all of
// it, and a message one past it is logged, its excess dropped, and the connection goes on.
// Values for a character that the handlers cannot place (a disguise or equipment for an agent
// without a character object, an equipment slot or prop past the last, a monster class past the
// limit, a window without its list) are dropped the same way, one row each beside the last
// accepted value.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Base/Services/Deploy.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Tests/Kx/Char/CharAgentEnv.h"

namespace CharCapTests {

using namespace CharTest;
using CharClient::Context;
using CharClient::Ctx;

namespace {

constexpr u32 CAP_BYTES = 65536;              // char.maxAccumBytes as deployed
constexpr u32 CAP_WORDS = CAP_BYTES / 4;      // integer lists and the score list
constexpr u32 CAP_UNITS = CAP_BYTES / 2;      // a gathered text with its terminator
constexpr u32 CAP_RECORDS = CAP_BYTES / 32;   // records of eight words
constexpr u32 CAP_PAIRS = CAP_BYTES / 8;      // key-value pairs
constexpr u32 TEXT_PIECE = 121;               // the most a str 122 carries

std::string N(u32 v) {
    return std::to_string(v);
}

std::string Words(u32 count, u32 from) {
    std::string s = "[";
    for (u32 i = 0; i < count; ++i)
        s += (i ? " " : "") + N(from + i);
    return s + "]";
}

std::string Repeat(const std::string& line, u32 times) {
    std::string s;
    for (u32 i = 0; i < times; ++i)
        s += line;
    return s;
}

// Lines of `id "aaa..."` that gather `units` letters in pieces of the most a message carries.
std::string Pieces(const char* id, u32 units) {
    std::string s;
    for (; units; units -= std::min(units, TEXT_PIECE))
        s += std::string(id) + " \"" + std::string(std::min(units, TEXT_PIECE), 'a') + "\"\n";
    return s;
}

struct CapRow {
    const char* name;
    std::string fill;               // brings the accumulation to its cap
    std::vector<std::string> past;  // each one element past it
    std::function<size_t(const Context*)> held;
    size_t cap;
};

// Counter A after each step: heard only when the connection went on.
u32 s_counter = 0;
std::string Then() {
    return "0xe9 " + N(++s_counter) + "\n";
}

class CapFixture : public CharAgentFixture {
public:
    // Plays a step and checks that it was logged as `drops` dropped messages and that the
    // connection went on.
    void Step(const std::string& script, size_t drops) {
        const size_t before = s_drops.size();
        s_heard.clear();
        ASSERT_NO_FATAL_FAILURE(More(script + Then()));
        EXPECT_EQ(s_drops.size() - before, drops) << script.substr(0, 80) << ::testing::PrintToString(s_drops);
        ASSERT_FALSE(s_heard.empty());
        EXPECT_EQ(s_heard.back(), (Heard{UI_MSG_CHAR_COUNTER_A, {}}));
        EXPECT_EQ(CharCliGetCounterA(), s_counter);
    }
};

}  // namespace

TEST_F(CapFixture, AccumulationsStopAtTheirCaps) {
    Arrive();
    const std::string one = "[1]";
    const CapRow rows[] = {
        {"coded text (0x5c)", Pieces("0x5c", CAP_UNITS - 1), {"0x5c \"b\"\n"},
         [](const Context* c) { return c->codedText.size(); }, CAP_UNITS},
        {"notice text (0x7f)", Pieces("0x7f", CAP_UNITS - 1), {"0x7f \"b\"\n"},
         [](const Context* c) { return c->noticeText.size(); }, CAP_UNITS},
        {"integer list 0 (0x83, 0xd6, 0xdf 0)", Repeat("0x83 " + Words(16, 1) + "\n", CAP_WORDS / 16),
         {"0x83 " + one + "\n", "0xd6 " + one + "\n", "0xdf 0 " + one + "\n"},
         [](const Context* c) { return c->accumIntList[0].size(); }, CAP_WORDS},
        {"integer list 1 (0xf8, 0xd7, 0xdf 1)", Repeat("0xf8 " + Words(16, 1) + "\n", CAP_WORDS / 16),
         {"0xf8 " + one + "\n", "0xd7 " + one + "\n", "0xdf 1 " + one + "\n"},
         [](const Context* c) { return c->accumIntList[1].size(); }, CAP_WORDS},
        {"records (0x97)", Repeat("0x97 1 2 3 4\n", CAP_RECORDS), {"0x97 1 2 3 4\n"},
         [](const Context* c) { return c->accumRecords.size(); }, CAP_RECORDS},
        {"score list (0xbe)", Repeat("0xbe " + Words(64, 1) + "\n", CAP_WORDS / 64), {"0xbe " + one + "\n"},
         [](const Context* c) { return c->accumScoreList.size(); }, CAP_WORDS},
    };
    for (const CapRow& row : rows) {
        SCOPED_TRACE(row.name);
        CharCliMapReset();
        ASSERT_NO_FATAL_FAILURE(Step(row.fill, 0));
        EXPECT_EQ(row.held(Ctx()), row.cap);
        for (const std::string& past : row.past) {
            ASSERT_NO_FATAL_FAILURE(Step(past, 1));
            EXPECT_EQ(row.held(Ctx()), row.cap);
        }
    }
    // The texts end with the last letter that fitted; the consumers hand on all that was kept.
    CharCliMapReset();
    ASSERT_NO_FATAL_FAILURE(Step(Pieces("0x7f", CAP_UNITS - 1) + "0x7f \"b\"\n", 1));
    s_heard.clear();
    More("0x80 7\n");
    ASSERT_EQ(s_heard.size(), 1u);
    EXPECT_EQ(s_heard[0].text, std::u16string(CAP_UNITS - 1, u'a'));
    CharCliMapReset();
    ASSERT_NO_FATAL_FAILURE(Step(Repeat("0x83 " + Words(16, 1) + "\n", CAP_WORDS / 16) + "0x83 [99]\n", 1));
    s_heard.clear();
    More("0x84 5\n");
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_INT_LIST, {5, CAP_WORDS, ANY}}}));
}

// Key-value pairs: at the cap a new key is dropped, logged, not kept and not told to the windows;
// a key already held still takes its new value (the pair is not added).
TEST_F(CapFixture, KeyValuesStopAtTheirCap) {
    Arrive();
    std::string fill;
    for (u32 key = 1; key <= CAP_PAIRS; ++key)
        fill += "0x92 " + N(key) + " 1\n";
    ASSERT_NO_FATAL_FAILURE(Step(fill, 0));
    EXPECT_EQ(Ctx()->keyValues.size(), CAP_PAIRS);
    ASSERT_NO_FATAL_FAILURE(Step("0x92 9000 5\n", 1));
    EXPECT_EQ(s_heard.size(), 1u) << Show(s_heard);  // only the counter
    EXPECT_EQ(CharCliKeyValueGet(9000), 0u);
    ASSERT_NO_FATAL_FAILURE(Step("0x92 3 7\n", 1));
    EXPECT_EQ(s_heard.front(), (Heard{UI_MSG_KEY_VALUE_SET, {3, 7}}));
    EXPECT_EQ(CharCliKeyValueGet(3), 7u);
    EXPECT_EQ(Ctx()->keyValues.size(), CAP_PAIRS);
}

// One row per value a handler cannot place, each after the last one it takes.
TEST_F(CapFixture, CharacterValuesPastTheirLimits) {
    m_procs.itemGetKind = [](u32) -> u32 { return 2; };
    CharCliSetProcs(&m_procs);
    Arrive();
    const std::string me = N(ME) + " ";
    const std::string none = "55 ";  // an agent without a character object
    const u32 classes = DeployGetU32("char.maxPlayers");
    struct Row {
        std::string script;
        size_t drops;
    };
    const Row rows[] = {
        {"0xad " + me + N(classes - 1) + "\n", 0},
        {"0xad " + me + N(classes) + "\n", 1},  // a monster class past the limit
        {"0xad " + none + "3\n", 1},
        {"0x9f 14 " + me + "4 21\n", 0},
        {"0x9f 14 " + me + "5 22\n", 1},  // equipment slot 5 of 0..4
        {"0x9f 15 " + me + "4 23\n", 0},
        {"0x9f 15 " + me + "5 24\n", 1},
        {"0x6c " + me + "31 32\n", 0},
        {"0x6c " + none + "31 32\n", 1},
        {"0x6d " + me + "41 42 43 44 45 46 47 48 49\n", 0},
        {"0x6d " + none + "41 42 43 44 45 46 47 48 49\n", 1},
        {"0x6e " + me + "8 51\n", 0},
        {"0x6e " + me + "9 52\n", 1},  // prop 9 of 0..8
        {"0x6e " + none + "0 53\n", 1},
        {"0x83 [1]\n0xc4 3 \"t\"\n", 0},
        {"0xc4 3 \"t\"\n", 1},  // list 0 is empty
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        ASSERT_NO_FATAL_FAILURE(Step(row.script, row.drops));
    }
    EXPECT_EQ(Ctx()->chars.size(), 1u);  // nothing made a character object for agent 55
    EXPECT_EQ(CharCliAgentGetEquipModel(ME, 4), 21u);
    EXPECT_EQ(CharCliAgentGetEquipData(ME, 4), 23u);
    const CharClient::CCharClient* ch = CharClient::FindChar(ME);
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->m_equipment[8], 51u);
    EXPECT_EQ(ch->m_equipment[0], 41u);
    EXPECT_EQ(ch->m_overrideCharId, CHAR_CLASS_MONSTER_BASE + classes - 1);
}

// Challenges: past the deployment's count of indexes a new challenge is dropped and logged
// (0x4f or 0x48 alike), while those held still take their updates.
TEST_F(CapFixture, ChallengesStopAtTheirCap) {
    Arrive();
    const u32 cap = DeployGetU32("char.maxIndexes");
    std::string fill;
    for (u32 id = 1; id <= cap; ++id)
        fill += "0x4f " + N(id) + " 0 \"n\" \"s\" \"t\" 2\n";
    ASSERT_NO_FATAL_FAILURE(Step(fill, 0));
    ASSERT_NO_FATAL_FAILURE(Step("0x4f " + N(cap + 1) + " 0 \"n\" \"s\" \"t\" 2\n", 1));
    ASSERT_NO_FATAL_FAILURE(Step("0x48 " + N(cap + 2) + " 1.5 2.5 3 100 0 \"a\" \"b\" \"c\" 7\n", 1));
    ASSERT_NO_FATAL_FAILURE(Step("0x48 1 1.5 2.5 3 100 0 \"a\" \"b\" \"c\" 7\n", 0));
    EXPECT_EQ(s_heard.front(), (Heard{UI_MSG_CHALLENGE_ADDED, {1, ANY, 100, 0}}));
    EXPECT_EQ(Ctx()->challenges.size(), cap);
    CharCliQuestInfo info{};
    EXPECT_FALSE(CharCliQuestGetInfo(cap + 1, &info));
}

}  // namespace CharCapTests
