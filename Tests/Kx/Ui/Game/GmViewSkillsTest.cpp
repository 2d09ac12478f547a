// The game view keeps the skill lists' memory of the deck builder's attribute groups: from its
// creation the groups of attributes with points are open, an attribute's change opens or closes
// its group, and an own hero joining the party has its groups read; another player's hero is
// left alone.
#include <gtest/gtest.h>

#include <map>

#include "Kx/Party/Party.h"
#include "Kx/Ui/Game/Controls/GmCtlSkList.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmViewFixture.h"

namespace GmViewSkillsTest {

constexpr u32 ME = 100, HERO = 200, OTHER_HERO = 201, PLAYER = 7;
std::map<std::pair<u32, u32>, u32> s_levels;
bool s_heroJoined = false;

class GmViewSkillsTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        SkillListContextReset();
        s_levels.clear();
        s_heroJoined = false;
        procs.charGetControlledAgent = [] { return ME; };
        procs.missionGetPlayerId = [] { return PLAYER; };
        procs.charHeroGetAgent = [](u32 hero) { return hero == 3 && s_heroJoined ? HERO : 0u; };
        procs.charGetAttribLevel = [](u32 agent, u32 attribute) {
            const auto found = s_levels.find({agent, attribute});
            return found == s_levels.end() ? 0u : found->second;
        };
        InstallProcs();
    }
    void TearDown() override {
        SkillListContextReset();
        GmViewFixture::TearDown();
    }
    static u32 Open(u32 agent, u32 attribute) {
        return SkillListGetGroupExpanded(agent, SKILL_LIST_PREF_DECK_BUILDER, SKILL_LIST_SORT_ATTRIBUTE,
                                         attribute);
    }
};

TEST_F(GmViewSkillsTest, AttributeGroupsFollowTheCharacterAndOwnHeroes) {
    s_levels[{ME, 40}] = 2;
    GmViewFixture::Open();
    EXPECT_EQ(Open(ME, 40), 1u);
    EXPECT_EQ(Open(ME, 41), 0u);

    s_levels[{ME, 41}] = 1;
    const u32 record[5] = {41, 1, 1, 1, 2};
    Broadcast(UI_MSG_ATTRIB_CHANGED, {ME, (uintptr_t)record});
    EXPECT_EQ(Open(ME, 41), 1u);
    s_levels[{ME, 41}] = 0;
    Broadcast(UI_MSG_ATTRIB_CHANGED, {ME, (uintptr_t)record});
    EXPECT_EQ(Open(ME, 41), 0u);

    s_levels[{HERO, 7}] = 3;
    s_levels[{OTHER_HERO, 7}] = 3;
    s_heroJoined = true;
    const PartyClient::Hero other{OTHER_HERO, PLAYER + 1, 0, {}, 0};
    Broadcast(UI_MSG_PARTY_HERO_ADDED, {0, (uintptr_t)&other});
    EXPECT_EQ(Open(HERO, 7), 0u);
    const PartyClient::Hero mine{HERO, PLAYER, 0, {}, 0};
    Broadcast(UI_MSG_PARTY_HERO_ADDED, {0, (uintptr_t)&mine});
    EXPECT_EQ(Open(HERO, 7), 1u);
}

}  // namespace GmViewSkillsTest
