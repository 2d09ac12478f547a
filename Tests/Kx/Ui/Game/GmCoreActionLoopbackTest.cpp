// The core actions reach the game server: the actions on a target go through the program's world
// to the real character client, connected over loopback to the sandbox's game server in a game
// map, which hears each as its request. The target is the fake world's; everything the actions
// ask of the character client goes to the program's world.
#include <gtest/gtest.h>

#include <functional>

#include "Kx/Ui/Game/GmCoreAction.h"
#include "Kx/Ui/Game/GmWalk.h"
#include "Tests/Kx/Char/CharAgentEnv.h"
#include "Tests/Support/GmFakeWorld.h"

namespace GmCoreActionLoopbackTests {

using namespace CharTest;

constexpr u32 TARGET = 5;
constexpr f32 TARGET_X = 1300, TARGET_Y = 1040;
constexpr u32 STATUS_DEAD = 0x10;

// The fake world with the character client's requests sent by the program's world.
class ForwardingWorld : public TestSupport::GmFakeWorld {
public:
    void WorldRequest(u32 request, u32 agent, u32 modifier) override {
        GmFakeWorld::WorldRequest(request, agent, modifier);
        GmWorldLive()->WorldRequest(request, agent, modifier);
    }
    void AgentAction(u32 action, u32 agent) override {
        GmFakeWorld::AgentAction(action, agent);
        GmWorldLive()->AgentAction(action, agent);
    }
    void MoveToPoint(f32 x, f32 y, u32 plane) override {
        GmFakeWorld::MoveToPoint(x, y, plane);
        GmWorldLive()->MoveToPoint(x, y, plane);
    }
};

class GmCoreActionLoopbackTest : public CharAgentFixture {
public:
    GmCoreActionLoopbackTest() {
        m_procs.missionGetMap = [] { return MISSION_MAP_GAME; };
        CharCliSetProcs(&m_procs);
    }
    void SetUp() override {
        Arrive();
        ASSERT_FALSE(HasFatalFailure());
        m_world.agents[ME] = {};
        m_world.controlled = ME;
        m_world.playerAgents[PLAYER] = ME;
        TestSupport::GmFakeAgent& t = m_world.agents[TARGET];
        t.position[0] = TARGET_X, t.position[1] = TARGET_Y;
        GmWalkEnable(PLAYER);
    }
    void TearDown() override { GmWalkDisable(); }

    ForwardingWorld m_world;
};

TEST_F(GmCoreActionLoopbackTest, TheActionsOnATargetReachTheServerAsTheirRequests) {
    struct Case {
        const char* what;
        std::function<void()> act;
        u32 status;
        u32 request;
    } cases[] = {
        {"world action 0 attacks", [] { GmCoreActionDoWorld(0, TARGET, false); }, 0, 0x25},
        {"world action 1 goes to it", [] { GmCoreActionDoWorld(1, TARGET, false); }, 0, 0x32},
        {"world action 2 talks", [] { GmCoreActionDoWorld(2, TARGET, false); }, 0, 0x38},
        {"world action 3 picks it up", [] { GmCoreActionDoWorld(3, TARGET, false); }, 0, 0x3e},
        {"world action 5 uses it", [] { GmCoreActionDoWorld(5, TARGET, false); }, 0, 0x50},
        {"core action 3 is an agent action", [] { GmCoreActionDoCore(TARGET); }, 0, 0x22},
        {"world action 1 walks to the dead", [] { GmCoreActionDoWorld(1, TARGET, false); }, STATUS_DEAD, 0x3d},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.agents[TARGET].status = c.status;
        const u32 before = Requests(c.request, 0);
        c.act();
        EXPECT_TRUE(WaitRequests(c.request, before + 1, 0));
    }
    const std::vector<SbGcRequest> walks = RequestsOf(0x3d, 0);
    ASSERT_EQ(walks.size(), 1u);
    EXPECT_EQ(FloatAt(walks[0], 4), TARGET_X);
    EXPECT_EQ(FloatAt(walks[0], 8), TARGET_Y);
    // Nothing reached the server for the walk to the dead but the walk.
    EXPECT_EQ(Requests(0x32, 0), 1u);
}

}  // namespace GmCoreActionLoopbackTests
