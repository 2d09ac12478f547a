// The questions asked about a character agent, answered from what the server described: the
// name by its order of sources (the controlled character's, the agent's own, an active hero's,
// "unknown" for an agent not in the world, the class's or player's), the records through a
// disguise, class data and value, equipment props in the query's order, composite parts past
// the hide mask, links and marks. Expected answers are written from the rules.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/Text/Text.h"
#include "Kx/Const/ConstTitle.h"
#include "Tests/Kx/Char/CharAgentEnv.h"

namespace CharAgentTests {

using namespace CharTest;

namespace {

constexpr u32 WOLF = 200;    // a monster of class 3
constexpr u32 ANN = 201;     // player 2
constexpr u32 HERO = 202;    // a monster that is an active hero
constexpr u32 HERO_ID = 5;

std::u16string Text(const char16_t* t) {
    return t ? t : u"(null)";
}

class AgentQueryFixture : public CharAgentFixture {
public:
    AgentQueryFixture() {
        m_procs.missionGetPlayerId = [] { return PLAYER; };
        CharCliSetProcs(&m_procs);
    }
    void Describe() {
        Arrive();
        AddChar(WOLF, CHAR_CLASS_MONSTER_BASE + 3, 1100, 1000);
        AddChar(ANN, CHAR_CLASS_PLAYER_BASE + 2, 1200, 1000);
        AddChar(HERO, CHAR_CLASS_MONSTER_BASE + 4, 1300, 1000);
        More("0x55 3 10 11 12 13 14 15 17 \"Wolf\"\n"
             "0x56 3 [21 22 23 24]\n"
             "0x55 4 0 0 0 0 0 0 0 \"Guard\"\n"
             "0x57 2 \"Ann\"\n"
             "0x58 1 " + std::to_string(ME) + " 0 0 0 0 \"Me\"\n"
             "0x72 " + std::to_string(HERO_ID) + " 2 3 4 5 6 7 8\n"
             "0x71 " + std::to_string(HERO_ID) + " " + std::to_string(HERO) + " 0 0\n");
    }
};

}  // namespace

TEST_F(AgentQueryFixture, NamesByTheirSources) {
    ASSERT_NO_FATAL_FAILURE(Describe());
    const std::u16string unknown = TextEncodeId(3);
    const ConstHero* hero = ConstHeroGet(HERO_ID);
    ASSERT_TRUE(hero);
    const std::u16string heroName = TextEncodeId(hero->texts[0]);
    const std::u16string annShown = TextEncode(2729, TEXT_PARAM_LITERAL1, u"Ann", 0u);
    EXPECT_EQ(Text(CharCliAgentGetName(WOLF)), u"Wolf");
    EXPECT_EQ(Text(CharCliAgentGetName(ANN)), annShown);
    EXPECT_EQ(Text(CharCliAgentGetName(HERO)), heroName);
    EXPECT_EQ(Text(CharCliAgentGetName(999)), unknown);
    More("0xae \"Myself\"\n0x9a " + std::to_string(WOLF) + " \"Rex\"\n0x9a " + std::to_string(HERO) + " \"Hal\"\n");
    EXPECT_EQ(Text(CharCliAgentGetName(ME)), u"Myself");
    EXPECT_EQ(Text(CharCliAgentGetName(WOLF)), u"Rex");  // its own name comes first
    EXPECT_EQ(Text(CharCliAgentGetName(HERO)), u"Hal");
    // Disguised as class 3, the player is named as the class.
    More("0xad " + std::to_string(ANN) + " 3\n");
    EXPECT_EQ(Text(CharCliAgentGetName(ANN)), u"Wolf");
    EXPECT_EQ(CharCliAgentGetControlled(), ME);
}

// A control message ends with the views following the controlled character: the camera has
// its subject from the arrival on.
TEST_F(AgentQueryFixture, ControlMakesTheControlledCharacterTheViewsFocus) {
    static std::vector<u32> focused;
    focused.clear();
    m_procs.avSetFocusAgent = [](u32 agent) { focused.push_back(agent); };
    CharCliSetProcs(&m_procs);
    Arrive();
    EXPECT_EQ(focused, (std::vector<u32>{ME}));
    // Control of a character that is not a player is refused: the focus stays.
    AddChar(WOLF, CHAR_CLASS_MONSTER_BASE + 3, 1100, 1000);
    ASSERT_EQ(AgTest::Deliver(AgTest::Msg(0x22).U(WOLF).U(1)), 1u);
    EXPECT_EQ(CharCliGetControlledAgent(), ME);
    EXPECT_EQ(focused, (std::vector<u32>{ME, ME}));
}

TEST_F(AgentQueryFixture, RecordsClassAndProps) {
    ASSERT_NO_FATAL_FAILURE(Describe());
    const std::string wolf = std::to_string(WOLF) + " ";
    const u32* record = CharCliAgentGetCharRecord(WOLF);
    ASSERT_TRUE(record);
    EXPECT_EQ(record[2], 12u);
    EXPECT_EQ(CharCliAgentGetClassData(WOLF), 12u);   // word 2
    EXPECT_EQ(CharCliAgentGetClassValue(WOLF), 17u);  // word 7: the second byte
    More("0x99 " + wolf + "0x5\n");
    EXPECT_EQ(CharCliAgentGetClassData(WOLF), 12u);  // no top byte: not set
    More("0x99 " + wolf + "0x01000005\n0x9e 36 " + wolf + "9\n");
    EXPECT_EQ(CharCliAgentGetClassData(WOLF), 0x01000005u);
    EXPECT_EQ(CharCliAgentGetClassValue(WOLF), 9u);
    // Through a disguise the record is the class's; the base record stays the player's.
    More("0xad " + std::to_string(ANN) + " 3\n");
    EXPECT_EQ(CharCliAgentGetCharRecord(ANN), CharCliCharGetRecord(CHAR_CLASS_MONSTER_BASE + 3));
    EXPECT_EQ(CharCliAgentGetBaseCharRecord(ANN), CharCliCharGetRecord(CHAR_CLASS_PLAYER_BASE + 2));
    EXPECT_EQ(CharCliAgentGetClassData(ANN), 12u);
    // Props 0..8 read stored props 0, 1, 2, 4, 6, 3, 5, 7, 8.
    More("0x6d " + wolf + "40 41 42 43 44 45 46 47 48\n");
    const u32 want[9] = {40, 41, 42, 44, 46, 43, 45, 47, 48};
    for (u32 prop = 0; prop < 9; ++prop)
        EXPECT_EQ(CharCliAgentGetProp(WOLF, prop), want[prop]) << prop;
    EXPECT_EQ(CharCliAgentGetProp(999, 0), 0u);
}

TEST_F(AgentQueryFixture, CompositesLinksAndMarks) {
    ASSERT_NO_FATAL_FAILURE(Describe());
    const std::string wolf = std::to_string(WOLF) + " ";
    auto all = [](u32 agent) {
        std::vector<u32> ids;
        u32 index = 0, id = 0;
        while (CharCliCharacterEnumCompositeData(agent, &index, &id))
            ids.push_back(id);
        return ids;
    };
    EXPECT_EQ(all(WOLF), (std::vector<u32>{21, 22, 23, 24}));
    More("0x9e 13 " + wolf + "0x5\n");  // positions 0 and 2 hidden
    EXPECT_EQ(all(WOLF), (std::vector<u32>{22, 24}));
    EXPECT_EQ(all(ANN), std::vector<u32>{});  // a player has no composite parts of a class
    More("0xa9 " + wolf + "1 2\n0x70 " + std::to_string(HERO) + "\n0x70 " + wolf + "\n");
    EXPECT_TRUE(CharCliAgentIsLinked(WOLF));
    EXPECT_FALSE(CharCliAgentIsLinked(ANN));
    u32 index = 0;
    EXPECT_EQ(CharCliAgentMarkEnum(&index), WOLF);
    EXPECT_EQ(CharCliAgentMarkEnum(&index), HERO);
    EXPECT_EQ(CharCliAgentMarkEnum(&index), 0u);
}

}  // namespace CharAgentTests
