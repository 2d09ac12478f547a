// The map's queries on loaded maps: a path element written from trapezoids, the map's default
// terrain (flat at -100, or given heights), the props answered by recorders through the map's
// procedure table, and the navigation kit's double.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Services/Deploy.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/NavMesh/NavMesh.h"
#include "Engine/Map/Terrain/TrnInt.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Support/PathFixture.h"
#include "Tests/Support/PathFixtureMap.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbNavKit.h"

namespace {

using TestSupport::PathFixture;
using TestSupport::PathFixtureLayer;
using TestSupport::TestArchive;

TestSupport::PathFixtureTrap Rect(float x0, float y0, float x1, float y1) {
    return {y1, y0, x0, x1, x0, x1};
}

MapPoint P(float x, float y, u32 plane = 0) {
    return {x, y, plane, nullptr};
}

// An L of rooms on the ground and a deck (prop 2, layer 0 of it) beside it through a portal.
PathFixture Rooms() {
    PathFixture f;
    f.rect[0] = 0, f.rect[1] = 0, f.rect[2] = 3072, f.rect[3] = 3072;
    PathFixtureLayer ground, deck;
    ground.traps = {Rect(0, 0, 1000, 200), Rect(0, 200, 200, 1000), Rect(0, 1000, 200, 1100)};
    ground.portals = {{{0}, false, 1, 9, 0}};
    deck.traps = {Rect(1000, 0, 2000, 200)};
    deck.portals = {{{0}, true, 0, 9, 0}};
    deck.prop = 2;
    f.layers = {ground, deck};
    f.obstacles = {{600, 100, 40}, {1023, 500, 30}, {300, 900, 0}};
    return f;
}

// What the recorders answer for the props and the sight element.
struct World {
    float propAltitude = -300;   // the deck's surface
    u32 propFlags = 0x10;        // class flags of prop 2's model
    float propHit = HUGE_VALF;   // distance along a picking ray
    float sightFraction = 0.5f;  // the sight element's block
};
World s_world;

MapModuleProcs WorldProcs() {
    MapModuleProcs procs{};
    procs.propsGetLayerAltitude = [](void*, u32 index, u32 layer, const f32*, f32, f32* altitude) {
        if (index != 2 || layer != 0)
            return false;
        *altitude = s_world.propAltitude;
        return true;
    };
    procs.propsIntersectLayers = [](void*, const f32*, const f32*, f32* length, u32* index, u32* layer) {
        if (!(s_world.propHit < *length))
            return false;
        *length = s_world.propHit;
        *index = 2;
        *layer = 1;
        return true;
    };
    procs.propsGetClassFlags = [](void*, u32 index, u32* flags) {
        *flags = s_world.propFlags;
        return index == 2;
    };
    procs.propsFindById = [](void*, u32 id) { return id == 77 ? 2 : -1; };
    procs.stQuerySegment = [](void*, const f32*, const f32*, u32, f32* fraction, f32) {
        *fraction = s_world.sightFraction;
        return true;
    };
    return procs;
}

class MapQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_world = World{};
        const MapModuleProcs procs = WorldProcs();
        MapSetModuleProcs(&procs);
    }
    void TearDown() override {
        MapDestroy();
        MapSetModuleProcs(nullptr);
        DeployReset();
    }
    // Loads a map of the fixture's path element (and a navigation mesh when given).
    void Load(const PathFixture& f, const std::string& navKit = "") {
        m_archive.Put(60, TestSupport::PathFixtureMapFile(f, navKit), 1);
        MapTest::LogCapture log;
        ASSERT_TRUE(MapLoad(TestArchive::Path(60).c_str()));
        ASSERT_EQ(0u, log.Count(u"Creating default map"));
    }
    void UseKit(const char* library) {
        const std::string path = m_archive.Dir().File("Deploy.txt");
        TestSupport::WriteFile(path, std::string("version = 1\nmap.navKit = ") + library + "\n");
        ASSERT_TRUE(DeployLoadFile(path.c_str()));
    }

    TestArchive m_archive;
};

TEST_F(MapQueryTest, NoMapAnswersMisses) {
    f32 altitude = 1, centre[2], radius = 1;
    EXPECT_FALSE(MapQueryAltitude(P(1, 1), 0, &altitude));
    EXPECT_EQ(0, altitude);
    EXPECT_EQ(0, MapGetAltitude(P(1, 1), 1));
    EXPECT_EQ(11, MapQueryPathDistance(P(0, 0), P(100, 0), 10, false));
    const f32 clip[4] = {0, 0, 100, 100};
    EXPECT_EQ(HUGE_VALF, MapQueryObstacle(P(1, 1), 1, 0, 5, clip, centre, &radius));
    EXPECT_FALSE(MapIsPointOnMap(P(1, 1)));
    MapPoint out[4];
    u32 count = 9;
    MapFindPath(P(0, 0), P(10, 10), 100, 4, &count, out);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, MapGetSurfaceType(P(1, 1)));
}

TEST_F(MapQueryTest, PathDistances) {
    Load(Rooms());
    // Symmetric for every pair, also for points of one plane at the same y.
    const MapPoint points[] = {P(900, 100),     P(100, 1050), P(100, 100),     P(150, 100),
                               P(1500, 100, 1), P(100, 600),  P(1800, 150, 1), P(900, 900)};
    for (const MapPoint& a : points)
        for (const MapPoint& b : points)
            EXPECT_EQ(MapQueryPathDistance(a, b, 5000, false), MapQueryPathDistance(b, a, 5000, false))
                << a.x << "," << a.y << " " << b.x << "," << b.y;
    struct Case {
        MapPoint a, b;
        float maxDist;
        float want, tolerance;
    };
    const Case cases[] = {
        {P(100, 100), P(100.9f, 100), 5000, 0.9f, 0.01f},  // within a unit: straight
        {P(100, 100), P(100.9f, 100), -0.5f, 0.5f, 0},     // capped at maxDist + 1
        {P(900, 100), P(100, 1050), 5000, std::hypot(700.f, 100.f) + std::hypot(100.f, 850.f), 2},
        {P(900, 100), P(100, 1050), 100, 101, 0},       // farther than the limit
        {P(900, 100), P(900, 900), 5000, 5001, 0},      // unreachable: exactly maxDist + 1
        {P(500, 100), P(1500, 100, 1), 5000, 1000, 1},  // across the portal
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.want, MapQueryPathDistance(c.a, c.b, c.maxDist, false), c.tolerance)
            << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    EXPECT_NEAR(std::hypot(800.f, 950.f), MapQueryPathDistance(P(900, 100), P(100, 1050), 5000, true), 5);
}

TEST_F(MapQueryTest, PathsAndWalks) {
    Load(Rooms());
    MapPoint out[8];
    u32 count = 0;
    // Start = goal: the goal alone.
    MapFindPath(P(100, 100), P(100, 100, 0), 5000, 8, &count, out);
    ASSERT_EQ(1u, count);
    // A goal in plain sight: the straight path, ending exactly on it.
    MapFindPath(P(100, 100), P(123.456f, 987.5f), 5000, 8, &count, out);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(123.456f, out[0].x);
    EXPECT_EQ(987.5f, out[0].y);
    // Round the corner: a searched route.
    MapFindPath(P(900, 100), P(100, 1050), 5000, 8, &count, out);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(200, out[0].x);
    // A walk of a zero vector is its start; into a wall it stops there.
    const f32 none[2] = {0, 0}, up[2] = {0, 2000};
    EXPECT_TRUE(MapWalkDirection(P(500, 100), none, 1, 8, &count, out));
    ASSERT_EQ(1u, count);
    EXPECT_EQ(500, out[0].x);
    EXPECT_TRUE(MapWalkDirection(P(500, 100), up, 1, 8, &count, out));
    ASSERT_EQ(1u, count);
    EXPECT_NEAR(200, out[0].y, 1e-3);
    EXPECT_TRUE(MapIsPointOnMap(P(500, 230)));  // within the buffer
    EXPECT_FALSE(MapIsPointFree(P(500, 230)));  // but not inside
    EXPECT_TRUE(MapIsPointFree(P(500, 150)));
    EXPECT_FALSE(MapIsPointFree(P(600, 120)));  // inside an obstacle
    EXPECT_TRUE(MapIsPathCurrent());
    // A prop's pathing plane closed by its id: the deck is no longer reached.
    MapSetPropPathing(77, 0, false);
    MapFindPath(P(500, 100), P(1500, 150, 1), 5000, 8, &count, out);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(0u, out[count - 1].plane);
    MapSetPropPathing(77, 0, true);
    EXPECT_NEAR(1000, MapQueryPathDistance(P(500, 100), P(1500, 100, 1), 5000, false), 1);
    MapSetPropPathing(78, 0, false);  // no such prop: nothing
}

TEST_F(MapQueryTest, Obstacles) {
    Load(Rooms());
    const f32 clip[4] = {0, 0, 3072, 3072};
    f32 centre[2], radius = 0;
    // Toward the obstacle at (600, 100) r 40 with a radius of 10: touches at 600 - 50 = 550.
    EXPECT_NEAR(45, MapQueryObstacle(P(100, 100), 10, 0, 10, clip, centre, &radius), 1e-3);
    EXPECT_EQ(600, centre[0]);
    EXPECT_EQ(40, radius);
    // Starting inside (with the extra radius): 0 and that obstacle.
    EXPECT_EQ(0, MapQueryObstacle(P(560, 100), 1, 0, 5, clip, centre, &radius));
    // Behind, and beside (b = 0): never.
    EXPECT_EQ(HUGE_VALF, MapQueryObstacle(P(700, 100), 1, 0, 5, clip, centre, &radius));
    EXPECT_EQ(HUGE_VALF, MapQueryObstacle(P(600, 300), 1, 0, 5, clip, centre, &radius));
    // The obstacle near the cell border at x = 1024 is found from both cells.
    EXPECT_NEAR(1023 - 30 - 900, MapQueryObstacle(P(900, 500), 1, 0, 0, clip, centre, &radius), 1e-3);
    EXPECT_NEAR(1090 - 1023 - 30, MapQueryObstacle(P(1090, 500), -1, 0, 0, clip, centre, &radius), 1e-3);
    // On the circle is not inside; a zero radius adds nothing.
    EXPECT_TRUE(MapIsPointFree(P(640, 100)));
    EXPECT_FALSE(MapIsPointFree(P(639, 100)));
    EXPECT_TRUE(MapIsPointFree(P(150, 900)));
}

TEST_F(MapQueryTest, AltitudeNormalAndSurface) {
    Load(Rooms());
    f32 altitude = 0, normal[3];
    EXPECT_TRUE(MapQueryAltitude(P(500, 100), 5, &altitude, normal));
    EXPECT_EQ(-100, altitude);
    EXPECT_EQ(0, normal[0]);
    EXPECT_EQ(-1, normal[2]);
    // On the deck above the terrain: the deck; below the terrain: the terrain; upright normal.
    EXPECT_TRUE(MapQueryAltitude(P(1500, 100, 1), 5, &altitude, normal));
    EXPECT_EQ(-300, altitude);
    EXPECT_EQ(-1, normal[2]);
    s_world.propAltitude = 50;
    EXPECT_TRUE(MapQueryAltitude(P(1500, 100, 1), 5, &altitude));
    EXPECT_EQ(-100, altitude);
    // A plane the map does not have: the terrain's altitude, no prop.
    EXPECT_FALSE(MapQueryAltitude(P(1500, 100, 5), 5, &altitude));
    EXPECT_EQ(-100, altitude);
    // Ten units outside the rect: logged, and answered one unit inside. Ground rising to the
    // right by a unit a cell: the disc of radius 1 at x = 1 reaches x = 2.
    CTerrain* terrain = MapGetCurrent()->terrain;
    for (u32 y = 0; y <= terrain->dims.y; ++y)
        for (u32 x = 0; x <= terrain->dims.x; ++x)
            *ITerrain::GridFloat(terrain->mapMgr.heights, x, y) = -100.0f - (float)x;
    {
        MapTest::LogCapture log;
        EXPECT_TRUE(MapQueryAltitude(P(-10, 3082), 1, &altitude));
        EXPECT_EQ(1u, log.Count(u"MapQueryAltitude() invalid params"));
    }
    EXPECT_NEAR(-100 - 2.0 / 96, altitude, 1e-4);
    EXPECT_NEAR(-100 - 1501.0 / 96, MapGetTerrainAltitude(P(1500, 100, 1), 0), 1e-3);
    MapGetNormal(P(1500, 100, 1), 10, normal);
    EXPECT_EQ(-1, normal[2]);
    // Surfaces: plain terrain 4, never 0; the deck's model classes.
    EXPECT_EQ(4u, MapGetSurfaceType(P(100, 100)));
    const u32 flags[][2] = {{0x10, 40}, {0x80, 12}, {0x100, 28}, {0x190, 28}, {0, 0}};
    for (const auto& [f, want] : flags) {
        s_world.propFlags = f;
        EXPECT_EQ(want, MapGetSurfaceType(P(1500, 100, 1))) << f;
    }
}

// The default terrain lies flat at -100: a ray down from -1,000 meets it after 900 units.
TEST_F(MapQueryTest, PickingAndSight) {
    Load(Rooms());
    const f32 origin[3] = {500, 100, -1000}, down[3] = {0, 0, 1}, up[3] = {0, 0, -1};
    f32 point[3];
    u32 plane = 9;
    EXPECT_FALSE(MapPick(origin, up, point, &plane));  // nothing above
    s_world.propHit = 600;  // the deck in front of the terrain
    EXPECT_TRUE(MapPick(origin, down, point, &plane));
    EXPECT_EQ(1u, plane);
    EXPECT_EQ(-400, point[2]);
    s_world.propHit = 950;  // the terrain in front of the deck
    EXPECT_TRUE(MapPick(origin, down, point, &plane));
    EXPECT_EQ(0u, plane);
    EXPECT_NEAR(-100, point[2], 1e-3);
    // Sight: the nearer of the sight element's and the terrain's blocks. Down through the
    // ground a quarter of the way, or three quarters.
    const f32 a[3] = {500, 100, -200}, b[3] = {500, 100, 200}, c[3] = {500, 100, -400}, d[3] = {500, 100, 0};
    f32 fraction = 0;
    EXPECT_FALSE(MapQuerySight(a, a, 0x10, &fraction, 0));
    EXPECT_TRUE(MapQuerySight(a, b, 0x10, &fraction, 0));
    EXPECT_EQ(0.25f, fraction);
    EXPECT_TRUE(MapQuerySight(a, b, 0x1, &fraction, 0));
    EXPECT_EQ(0.5f, fraction);
    EXPECT_TRUE(MapQuerySight(c, d, 0x10, &fraction, 0));
    EXPECT_EQ(0.5f, fraction);
}

// ---- The navigation kit's double --------------------------------------------------------------

// Two squares side by side (heights 40 and 70) and an L-shaped wall around them.
std::string Mesh() {
    return CbNavKitMesh({{{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 40.0f},
                         {{{1000, 0}, {2000, 0}, {2000, 1000}, {1000, 1000}}, 70.0f}});
}

TEST_F(MapQueryTest, KitAnswersOnItsMesh) {
    UseKit(THV_NAVKIT_DOUBLE);
    Load(Rooms(), Mesh());
    f32 altitude = 1, normal[3];
    EXPECT_TRUE(MapQueryAltitude(P(1500.4f, 500), 0, &altitude, normal));
    EXPECT_EQ(-70, altitude);  // the kit's height, negated
    EXPECT_EQ(-1, normal[2]);
    EXPECT_FALSE(MapQueryAltitude(P(2500, 500), 0, &altitude));
    EXPECT_EQ(0, altitude);
    // Paths: the kit's points, cut to the count.
    MapPoint out[4];
    u32 count = 0;
    MapFindPath(P(500, 500), P(1500, 500), 5000, 4, &count, out);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(1000, out[1].x);
    EXPECT_EQ(1500, out[2].x);
    MapFindPath(P(500, 500), P(1500, 500), 5000, 2, &count, out);
    EXPECT_EQ(2u, count);
    MapFindPath(P(500, 500), P(2500, 500), 5000, 4, &count, out);
    EXPECT_EQ(0u, count);
    // An advance meeting no edge ends exactly on its target.
    const f32 move[2] = {700.4f, 200};
    MapWalkDirection(P(500, 500), move, 0, 4, &count, out);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(1200, out[0].x);
    EXPECT_EQ(700, out[0].y);
    // Into the top edge at y = 1000 and along it: the contact point, then the slide's end.
    // From (500, 500) by (400, 800): the edge's line is met at (750, 1000), on the edge (not
    // beyond it); the rest (150, 300) projected onto the edge from (1000, 1000) to (0, 1000)
    // is (150, 0), so the second leg ends at (900, 1000).
    const f32 slide[2] = {400, 800};
    MapWalkDirection(P(500, 500), slide, 0, 4, &count, out);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(750, out[0].x);
    EXPECT_EQ(1000, out[0].y);
    EXPECT_EQ(900, out[1].x);
    EXPECT_EQ(1000, out[1].y);
    // Told to stop at the first contact: the contact point alone.
    MapWalkDirection(P(500, 500), slide, 1, 4, &count, out);
    EXPECT_EQ(1u, count);
}

// Into a slanted edge: the contact point, in whole units on the way there, lies past the edge
// and moves one unit back; the slide goes on along the edge.
TEST_F(MapQueryTest, KitNudgesAContactOffASlantedEdge) {
    UseKit(THV_NAVKIT_DOUBLE);
    // One room whose top edge runs from (3000, 1000) to (0, 3000), on the line 2x + 3y = 9000.
    Load(Rooms(), CbNavKitMesh({{{{0, 0}, {3000, 0}, {3000, 1000}, {0, 3000}}, 0.0f}}));
    // From (500, 500) by (-300, 2500) toward (200, 3000): the line is met at 65/69 of the way,
    // (218.3, 2855.1), in whole units (218, 2855), where 2x + 3y = 9001: past the edge. The
    // edge is wider than high and runs west, so y moves down a unit: (218, 2854). The rest of
    // the move, (-18, 146), along the edge (-3000, 2000) is 346,000 / 13,000,000 of it,
    // (-79.8, 53.2), rounded (-80, 53): the slide ends at (138, 2907), inside (2x + 3y = 8997).
    const f32 move[2] = {-300, 2500};
    MapPoint out[4];
    u32 count = 0;
    MapWalkDirection(P(500, 500), move, 0, 4, &count, out);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(218, out[0].x);
    EXPECT_EQ(2854, out[0].y);
    EXPECT_EQ(138, out[1].x);
    EXPECT_EQ(2907, out[1].y);
}

TEST_F(MapQueryTest, KitErrorsAreLoggedAndMissingKitsFallBack) {
    UseKit(THV_NAVKIT_DOUBLE);
    {
        // A mesh the kit refuses fails the element: the map falls back to the default.
        MapTest::LogCapture log;
        m_archive.Put(61,
                      CbMapChunkFile(MAP_FORM_CLIENT,
                                     {{MapChunkId(MAP_ELEMENT_HEADER, 0, MAP_STAGE_BLOAT), CbMapHeaderData()},
                                      {MapChunkId(MAP_ELEMENT_NAVKIT, 0, MAP_STAGE_BLOAT), "junk"}}),
                      1);
        EXPECT_TRUE(MapLoad(TestArchive::Path(61).c_str()));
        EXPECT_EQ(1u, log.Count(u"Path error (NonFatal): mesh data malformed"));
    }
    for (const char* library : {THV_NAVKIT_DOUBLE_NO_ENTRY, "relative/libNavKitDouble.so", ""}) {
        MapDestroy();
        UseKit(library);
        Load(Rooms(), Mesh());
        f32 altitude = 0;
        EXPECT_TRUE(MapQueryAltitude(P(1500, 100, 1), 0, &altitude)) << library;
        EXPECT_EQ(-300, altitude) << library;  // the map's own answer
    }
}

}  // namespace
