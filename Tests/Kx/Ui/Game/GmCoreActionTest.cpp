/*
 * Sets up agents in a fake world and checks what the core action functions make of them: the list
 * of actions offered, the default one, the calls sent to the world and the label ids. Two
 * numberings meet here: the list holds core actions, while the default and GmCoreActionDoWorld use
 * world actions, and 24 to 29 stand for world actions 0 to 5. The fake world is the shared state:
 * a test writes agent fields and world flags, calls a function, then reads the strings recorded in
 * world.calls. Those pile up until cleared, so each check of them needs a clear or a fresh fixture
 * first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kx/Ui/Game/GmCoreAction.h"
#include "Kx/Ui/Game/GmWalk.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/LogLines.h"

namespace {

using TestSupport::GmFakeAgent;
using TestSupport::GmFakeWorld;

// ACT_PLAYER is a player number, not an agent; SetUp maps it to agent ACT_SELF, and walking is
// enabled by the player number.
constexpr u32 ACT_SELF = 1, ACT_TARGET = 7, ACT_PLAYER = 5;

class GmCoreActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.agents[ACT_SELF] = {};
        world.controlled = ACT_SELF;
        world.playerAgents[ACT_PLAYER] = ACT_SELF;
        GmWalkEnable(ACT_PLAYER);
    }
    void TearDown() override { GmWalkDisable(); }
    // Copies the result into a std::vector so that it compares directly with the expected lists.
    std::vector<u32> List(u32 target) {
        TArray<u32> list;
        GmCoreActionList(target, &list);
        return std::vector<u32>(list.begin(), list.end());
    }
    GmFakeWorld world;
};

TEST_F(GmCoreActionTest, TheMenuListsWhatTheTargetAllows) {
    struct Case {
        const char* what;
        u32 type, category, status, player;
        bool armed, flag2;
        u32 mapKind;
        std::vector<u32> list;
        u32 defaultAction;
    };
    // Where there is a default, it is the first entry less 24: {29, 25, 3} gives 5. Two rows still
    // offer 25 but have no default: type 300, and type 219 with category 7. Status 0x10 takes 24
    // away even when armed, and the second flag brings 26 for category 1 only with map kind 0.
    const Case cases[] = {
        {"armed, live enemy", 219, 2, 0, 0, true, false, 1, {24, 25, 3}, 0},
        {"armed, other enemy kind", 219, 3, 0, 0, true, false, 1, {24, 25, 3}, 0},
        {"unarmed enemy", 219, 2, 0, 0, false, false, 1, {25, 3}, 1},
        {"dead enemy", 219, 2, 0x10, 0, true, false, 1, {25, 3}, 1},
        {"type 512", 512, 7, 0, 0, false, false, 1, {29, 25, 3}, 5},
        {"type 1024", 1024, 7, 0, 0, false, false, 1, {27, 25, 3}, 3},
        {"another type", 300, 7, 0, 0, false, false, 1, {25, 3}, WORLD_ACTION_NONE},
        {"category 6", 219, 6, 0, 0, false, false, 1, {26, 25, 3}, 2},
        {"category 1 in a game map", 219, 1, 0, 0, false, true, 1, {25, 3}, 1},
        {"category 1 in an outpost, second flag", 219, 1, 0, 0, false, true, 0, {26, 25, 3}, 2},
        {"category 4 in an outpost", 219, 4, 0, 0, false, false, 0, {25, 3}, 1},
        {"a player of category 1", 219, 1, 0, 9, false, false, 1, {25, 28, 3}, 1},
        {"a player of category 3", 219, 3, 0, 9, true, false, 1, {24, 25, 3}, 0},
        {"category outside 1..6", 219, 7, 0, 0, false, false, 1, {25, 3}, WORLD_ACTION_NONE},
    };
    for (const Case& c : cases) {
        // All rows share one agent, so each must write every field it depends on; a new column has
        // to be set here as well, or a row inherits the value of the one before.
        GmFakeAgent& t = world.agents[ACT_TARGET];
        t.type = c.type, t.category = c.category, t.status = c.status, t.player = c.player, t.flag2 = c.flag2;
        world.armed = c.armed;
        world.mapKind = c.mapKind;
        EXPECT_EQ(List(ACT_TARGET), c.list) << c.what;
        EXPECT_EQ(GmCoreActionDefault(ACT_TARGET), c.defaultAction) << c.what;
    }
}

TEST_F(GmCoreActionTest, TheOwnAgentObserversAndTheDeadGetLittle) {
    world.agents[ACT_TARGET].category = 2;
    EXPECT_EQ(List(ACT_SELF), (std::vector<u32>{3}));
    world.agents[ACT_SELF].status = 0x10;  // a dead player still has core action 3
    EXPECT_EQ(List(ACT_TARGET), (std::vector<u32>{3}));
    // Each condition is undone before the next is tried, so that one cause alone explains each
    // list.
    world.agents[ACT_SELF].status = 0;
    world.observing = true;
    // Observing empties the list altogether, while a dead player keeps one entry.
    EXPECT_EQ(List(ACT_TARGET), std::vector<u32>{});
    world.observing = false;
    world.agents[ACT_TARGET].valid = false;
    EXPECT_EQ(List(ACT_TARGET), std::vector<u32>{});
    EXPECT_EQ(GmCoreActionDefault(ACT_TARGET), WORLD_ACTION_NONE);
}

TEST_F(GmCoreActionTest, WorldActionsBecomeTheCharacterClientsRequests) {
    GmFakeAgent& t = world.agents[ACT_TARGET];
    t.position[0] = 300, t.position[1] = 40, t.plane = 2;
    world.autoTarget = ACT_TARGET;
    struct Case {
        u32 action;
        u32 status;
        bool modifier, suppress;
        std::vector<std::string> calls;
    };
    // The request numbers are decimal: 37, 50, 56, 62 and 80 are the 0x25, 0x32, 0x38, 0x3e and
    // 0x50 of the loopback test. The modifier turns m0 into m1 for actions 0 and 2, and suppress
    // undoes that for action 0. Action 1 stays m0 and sends a second call instead.
    const Case cases[] = {
        {0, 0, false, false, {"request 37 7 m0", "select 7"}},
        {0, 0, true, false, {"request 37 7 m1", "select 7"}},
        {0, 0, true, true, {"request 37 7 m0", "select 7"}},
        {1, 0, false, false, {"request 50 7 m0"}},
        {1, 0, true, false, {"request 50 7 m0", "action 3 7"}},
        // On the dead the character walks to them.
        {1, 0x10, false, false, {"point 300,40 2"}},
        {2, 0, true, false, {"request 56 7 m1"}},
        {3, 0, false, false, {"request 62 7 m0"}},
        {4, 0, false, false, {"trade 7"}},
        {5, 0, false, false, {"request 80 7 m0"}},
    };
    for (const Case& c : cases) {
        t.status = c.status;
        world.modifier = c.modifier;
        world.calls.clear();
        GmCoreActionDoWorld(c.action, ACT_TARGET, c.suppress);
        EXPECT_EQ(world.calls, c.calls) << c.action;
    }
    // Drops what the table's last row recorded, since the three core calls below are compared as
    // one list.
    world.calls.clear();
    t.status = 0x10;
    GmCoreActionDoCore(ACT_TARGET);
    t.status = 0;
    GmCoreActionDoCore(ACT_TARGET);
    // For type 512 the dead status makes no difference: action 10 is sent, where the agent's
    // initial type got action 0.
    t.type = 512;
    t.status = 0x10;
    GmCoreActionDoCore(ACT_TARGET);
    EXPECT_EQ(world.calls, (std::vector<std::string>{"action 0 7", "action 10 7", "action 10 7"}));
}

TEST_F(GmCoreActionTest, AnAgentThatWentAwayGetsNothing) {
    TestSupport::LogLines log;
    world.agents[ACT_TARGET].valid = false;
    for (u32 w = 0; w < WORLD_ACTIONS; ++w)
        GmCoreActionDoWorld(w, ACT_TARGET, false);
    GmCoreActionDoCore(ACT_TARGET);
    // Agent 99 was not put into the world, unlike the target, which is there but marked as not
    // valid.
    GmCoreActionDoWorld(1, 99, false);
    EXPECT_TRUE(world.calls.empty());
    // Six world actions, one core action and the call on agent 99 each log one line; another world
    // action would raise the count.
    EXPECT_EQ(log.Count("has no view"), 8u);
}

TEST_F(GmCoreActionTest, LabelsNameTheActions) {
    GmFakeAgent& t = world.agents[ACT_TARGET];
    EXPECT_EQ(GmCoreActionGetText(3, ACT_TARGET), 38888u);
    EXPECT_EQ(GmCoreActionGetText(24, ACT_TARGET), 38887u);
    EXPECT_EQ(GmCoreActionGetText(25, ACT_TARGET), 38890u);
    t.status = 0x10;
    // Action 25 has two labels: 38890 for the living target, and 38891 when it is dead or, as
    // below, of type 1024.
    EXPECT_EQ(GmCoreActionGetText(25, ACT_TARGET), 38891u);
    // Cleared so that the type alone accounts for the next label.
    t.status = 0;
    t.type = 1024;
    EXPECT_EQ(GmCoreActionGetText(25, ACT_TARGET), 38891u);
    // The label for 29 is given although the target is of type 1024, whose menu does not list that
    // action.
    EXPECT_EQ(GmCoreActionGetText(29, ACT_TARGET), 38895u);
}

}  // namespace
