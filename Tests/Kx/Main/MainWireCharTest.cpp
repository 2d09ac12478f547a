// The character client's and the agent views' map procedures as the program wires them: the
// map's rectangle and the ground's altitude under a location (the height of a sound the server
// places; the ground a view stands on, with its normal) and the terrain's ray test a pick makes,
// on a loaded map whose default terrain lies flat at -100 and whose deck answers through the
// map's procedure table, and their misses without one; the agents' visible cells.
#include <gtest/gtest.h>

#include <cstddef>

#include "Engine/Map/Map.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapVis.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Support/PathFixtureMap.h"
#include "Tests/Support/TestArchive.h"

namespace {

// The deck (prop 4, its layer 0) at -300: the up axis is -z.
MapModuleProcs WireCharWorld() {
    MapModuleProcs procs{};
    procs.propsGetLayerAltitude = [](void*, u32 index, u32 layer, const f32*, f32, f32* altitude) {
        *altitude = -300;
        return index == 4 && layer == 0;
    };
    return procs;
}

class MainWireChar : public ::testing::Test {
protected:
    void SetUp() override {
        const MapModuleProcs procs = WireCharWorld();
        MapSetModuleProcs(&procs);
        MainWireCharacters();
        MainWireAgentViews();
    }
    void TearDown() override {
        MapDestroy();
        AvSetModuleProcs(nullptr);
        CharCliSetProcs(nullptr);
        MapSetModuleProcs(nullptr);
    }
    // A map of 2,048 x 3,072 units from (1,024, 0): a ground room and a deck beside it.
    void Load() {
        TestSupport::PathFixture f;
        f.rect[0] = 1024, f.rect[1] = 0, f.rect[2] = 3072, f.rect[3] = 3072;
        TestSupport::PathFixtureLayer ground, deck;
        ground.traps = {{1000, 0, 1024, 2000, 1024, 2000}};
        ground.portals = {{{0}, false, 1, 9, 0}};
        deck.traps = {{1000, 0, 2000, 3000, 2000, 3000}};
        deck.portals = {{{0}, true, 0, 9, 0}};
        deck.prop = 4;
        f.layers = {ground, deck};
        m_archive.Put(71, TestSupport::PathFixtureMapFile(f), 1);
        ASSERT_TRUE(MapLoad(TestSupport::TestArchive::Path(71).c_str()));
    }

    TestSupport::TestArchive m_archive;
};

TEST_F(MainWireChar, RectAndAltitudeOfTheCurrentMap) {
    const CharCliProcs& procs = CharClient::Procs();
    ASSERT_TRUE(procs.mapGetRect && procs.mapGetAltitude);
    f32 rect[4] = {7, 7, 7, 7};
    EXPECT_FALSE(procs.mapGetRect(rect));
    EXPECT_EQ(0, procs.mapGetAltitude({1500, 500, 0, 0}));

    Load();
    ASSERT_TRUE(procs.mapGetRect(rect));
    EXPECT_EQ(1024, rect[0]);
    EXPECT_EQ(0, rect[1]);
    EXPECT_EQ(3072, rect[2]);
    EXPECT_EQ(3072, rect[3]);
    // The terrain on the ground; the deck on its plane, where it stands above the terrain.
    EXPECT_EQ(-100, procs.mapGetAltitude({1500, 500, 0, 0}));
    EXPECT_EQ(-300, procs.mapGetAltitude({2500, 500, 1, 0}));
    // A plane the map does not have: the terrain under it.
    EXPECT_EQ(-100, procs.mapGetAltitude({2500, 500, 6, 0}));

    MapDestroy();
    EXPECT_FALSE(procs.mapGetRect(rect));
    EXPECT_EQ(0, procs.mapGetAltitude({1500, 500, 0, 0}));
}

TEST_F(MainWireChar, AgentViewsStandOnTheGroundAndPickTheTerrain) {
    const AvModuleProcs& procs = AvProcs();
    const f32 down[3] = {0, 0, 1};
    const f32 above[3] = {1500, 500, -1000};
    f32 altitude = 7, normal[3] = {7, 7, 7}, distance = 40000;
    AgentPoint ground{1500, 500, 0, nullptr}, deck{2500, 500, 1, nullptr};
    EXPECT_FALSE(procs.mapQueryAltitude(&ground, 1, &altitude, normal));
    EXPECT_EQ(0, procs.mapGetAltitude(&ground, 1));
    EXPECT_FALSE(procs.mapIntersectTerrain(above, down, &distance));
    EXPECT_EQ(40000, distance);

    Load();
    ASSERT_TRUE(procs.mapQueryAltitude(&ground, 1, &altitude, normal));
    EXPECT_EQ(-100, altitude);
    EXPECT_EQ(0, normal[0]);
    EXPECT_EQ(0, normal[1]);
    EXPECT_EQ(-1, normal[2]);
    EXPECT_EQ(-300, procs.mapGetAltitude(&deck, 1));
    // Straight down from 900 units above the flat terrain.
    ASSERT_TRUE(procs.mapIntersectTerrain(above, down, &distance));
    EXPECT_NEAR(900, distance, 0.01f);
}

// The agents' partition collects the cells the map's masks show (all of them here), each
// marked for the view and the reflection.
TEST_F(MainWireChar, AgentCellsAreTheOnesTheMapSees) {
    struct Object {
        CPartition::Entry entry;
    } near, far;
    CPartition partition;
    partition.m_entryOffset = (u32)offsetof(Object, entry);
    partition.Create({1024, 0, 3072, 3072}, 8);
    partition.SetReach(1000);
    partition.InsertCircle(&near, 1500, 500, 10);
    partition.InsertCircle(&far, 2900, 2900, 10);  // beyond the reach
    MapVisSetAllVisible();
    const f32 eye[3] = {1500, 600, -500};
    const u32 level = partition.VisLevel();
    AvProcs().collectVisible(&partition, eye, MapGetVisMask(MAP_VIS_NORMAL, level),
                             MapGetVisMask(MAP_VIS_REFLECTION, level));
    ASSERT_EQ(partition.m_result.Count(), 1u);
    EXPECT_EQ(partition.m_result[0]->tags.Head()->object, &near);
    EXPECT_EQ(partition.m_result[0]->marks, 3u);
    partition.Remove(&near);
    partition.Remove(&far);
}

}  // namespace
