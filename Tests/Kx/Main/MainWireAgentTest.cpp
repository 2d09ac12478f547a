// The agent engine on a loaded map through the program's own wiring: the map's obstacle grid
// answers the engine's obstacle scan, so a move toward a placed obstacle ends at its contact.
#include "Engine/Map/Map.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Engine/Agent/AgFixture.h"
#include "Tests/Support/PathFixtureMap.h"
#include "Tests/Support/TestArchive.h"

namespace {

using AgTest::Add;
using AgTest::Pt;
using TestSupport::AgentDefRecorderOfKind;

class MainWireAgent : public AgTest::AgentFixture {
protected:
    void SetUp() override {
        m_contextFlags = PROP_CONTEXT_INTERACTIVE;  // the map's terrain makes its tile atlas
        AgentFixture::SetUp();
        // One room over the map rect, with an obstacle of radius 20 at (1130, 1000), one beside
        // the way (its edge 40 units off the line, beyond the agent's radius of 10) and one
        // behind the start.
        TestSupport::PathFixture f;
        f.rect[0] = 0, f.rect[1] = 0, f.rect[2] = 3072, f.rect[3] = 3072;
        TestSupport::PathFixtureLayer room;
        room.traps = {{3072, 0, 0, 3072, 0, 3072}};
        f.layers = {room};
        f.obstacles = {{1130, 1000, 20}, {1080, 1060, 20}, {950, 1000, 20}};
        m_archive.Put(70, TestSupport::PathFixtureMapFile(f), 1);
        ASSERT_TRUE(MapLoad(TestSupport::TestArchive::Path(70).c_str()));
        MainWireAgents();
    }
    void TearDown() override {
        AgentSetMapProcs(nullptr);
        MapDestroy();
        AgentFixture::TearDown();
    }

    TestSupport::TestArchive m_archive;
};

TEST_F(MainWireAgent, AMoveEndsAtTheMapsObstacle) {
    // A circle of radius 10 at 100 units/s from (1000, 1000) touches the obstacle 130 units
    // ahead after (130 - 30) / 100 = 1 s; the target lies within its reach, so the agent gives
    // up at the contact, whose event fires at the end of its 64-ms block: 1,000 | 63 = 1,023.
    Add a;
    AddAgent(a);
    ASSERT_TRUE(AgentMoveTo(1, Pt(1140, 1000), 1.0f, 1, 5));
    Run(1022);
    EXPECT_TRUE(AgentDefRecorderOfKind(NOTIFY_MOVE_ENDED).empty());
    Run(1);
    ASSERT_EQ(AgentDefRecorderOfKind(NOTIFY_MOVE_ENDED).size(), 1u);
    EXPECT_EQ(AgentDefRecorderOfKind(NOTIFY_MOVE_ENDED)[0].value, 5u);
    EXPECT_NEAR(Where(1).x, 1102.3f, 0.01f);
    EXPECT_TRUE(AgentDefRecorderOfKind(NOTIFY_ARRIVED).empty());
}

}  // namespace
