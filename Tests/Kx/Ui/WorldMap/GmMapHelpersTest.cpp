// The world map's helpers: the port list by observer, PvP and unlocks; icon flags by region,
// lock, hide and the active quest; factions on the faction world; rectangles and positions;
// and the border, grid and quad geometry against vertices written out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"

namespace GmMapHelpersTests {

struct Fake {
    bool observer = false, pvpOnly = false;
    u32 unlocked[28] = {};
    u32 balance = 0, questMap = GM_MAP_NONE, mapId = 0, mapKind = 1, mapType = 0;
    f32 mapRect[4] = {};
};
Fake s_fake;

class GmMapHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_fake = Fake{};
        GmUiProcs procs = GmProcs();
        procs.missionIsObserver = [] { return s_fake.observer; };
        procs.charIsPvpOnly = [] { return s_fake.pvpOnly; };
        procs.charGetUnlockedMaps = [](u32* words) -> const u32* {
            *words = 28;
            return s_fake.unlocked;
        };
        procs.guildGetFactionBalance = [] { return s_fake.balance; };
        procs.charQuestGetActiveMap = [] { return s_fake.questMap; };
        procs.missionGetMapId = [] { return s_fake.mapId; };
        procs.missionGetMapKind = [] { return s_fake.mapKind; };
        procs.missionGetMapType = [] { return s_fake.mapType; };
        procs.mapGetRect = [](f32 rect[4]) { std::memcpy(rect, s_fake.mapRect, sizeof s_fake.mapRect); };
        GmSetUiProcs(&procs);
    }
    void TearDown() override { GmSetUiProcs(nullptr); }
    static void Unlock(u32 map) { s_fake.unlocked[map / 32] |= 1u << (map % 32); }
    static std::vector<u32> Ports(u32 world) {
        TArray<u32> list;
        GmMapGetPortList(world, &list);
        return std::vector<u32>(list.Ptr(), list.Ptr() + list.Count());
    }
    static u32 Port(u32 chapter) { return ConstMissionGetChapterData(chapter)->maps[0]; }
    static u32 World(u32 map) { return ConstMissionGet(map)[1]; }
};

TEST_F(GmMapHelpersTest, PortListByObserverPvpAndUnlocks) {
    const u32 p0 = Port(0), p2 = Port(2), p4 = Port(4);
    for (u32 c = 1; c < MISSION_CHAPTERS; ++c)
        ASSERT_NE(World(Port(c)), World(GM_MAP_EXTRA_PORT)) << "the table gives a port on the extra port's world";
    // Nothing unlocked, and only chapter 0's port: chapter 0 joins only after another port.
    EXPECT_EQ(Ports(0), std::vector<u32>{});
    Unlock(p0);
    EXPECT_EQ(Ports(0), std::vector<u32>{});
    // Chapters from 5 down, then chapter 0's.
    Unlock(p2);
    Unlock(p4);
    EXPECT_EQ(Ports(0), (std::vector<u32>{p4, p2, p0}));
    // The extra port needs a port on its world: none of these is, so it stays out unlocked.
    Unlock(GM_MAP_EXTRA_PORT);
    EXPECT_EQ(Ports(0), (std::vector<u32>{p4, p2, p0}));
    // An observer gets nothing.
    s_fake.observer = true;
    EXPECT_EQ(Ports(0), std::vector<u32>{});
    // A PvP-only character: chapter 0's port, unless on world 3.
    s_fake.observer = false;
    s_fake.pvpOnly = true;
    EXPECT_EQ(Ports(3), std::vector<u32>{});
    EXPECT_EQ(Ports(0), std::vector<u32>{p0});
    EXPECT_EQ(Ports(5), std::vector<u32>{p0});
}

TEST_F(GmMapHelpersTest, IconFlagsByRegionLockAndQuest) {
    u32 r[MISSION_MAP_WORDS] = {};
    r[GM_MAP_WORD_ICON_X] = 100;
    r[GM_MAP_WORD_ICON_Y] = 200;
    struct Case {
        u32 region, flags;
        bool iconAt, unlocked, quest;
        u64 expected;
    } cases[] = {
        {0, 0, true, true, false, 1 | 2 | 4},
        {2, 0, true, true, false, 4},
        {14, 0, true, true, false, 0},
        {17, 0, true, true, false, 2},
        {18, 0, true, true, false, 2},
        // Locked: hidden, and the high word says so.
        {0, 0, true, false, false, 1ull << 32},
        // Reached through a port: never locked.
        {0, GM_MAP_FLAG_PORT, true, false, false, 1 | 2 | 4},
        // Hidden by its flag, or a tag without an icon position.
        {0, GM_MAP_FLAG_HIDDEN, true, true, false, 0},
        {0, 0, false, true, false, 0},
        // A region 2 map without a tag keeps its icon without a position.
        {2, 0, false, true, false, 4},
        // The active quest's map keeps its icon, locked or hidden.
        {2, 0, true, false, true, 1ull << 32 | 4},
        {2, GM_MAP_FLAG_HIDDEN, true, true, true, 4},
        {0, GM_MAP_FLAG_HIDDEN, true, true, true, 4},
        {17, 0, true, false, true, 1ull << 32},
    };
    for (const Case& c : cases) {
        r[GM_MAP_WORD_REGION] = c.region;
        r[GM_MAP_WORD_FLAGS] = c.flags;
        r[GM_MAP_WORD_ICON_X] = c.iconAt ? 100 : 0;
        r[GM_MAP_WORD_ICON_Y] = c.iconAt ? 200 : 0;
        EXPECT_EQ(GmMapIconFlagsOfRecord(r, c.unlocked, c.quest), c.expected)
            << "region " << c.region << " flags " << c.flags << " icon " << c.iconAt << " unlocked " << c.unlocked
            << " quest " << c.quest;
    }
}

TEST_F(GmMapHelpersTest, IconFlagsOfATableMapReadItsUnlockAndTheQuest) {
    // A map of a plain region with an icon position and no flags of ours.
    u32 map = 0;
    for (; map < MISSION_MAPS; ++map) {
        const u32* r = ConstMissionGet(map);
        if (r[3] == 0 && !(r[4] & (0x20 | 0x10000 | 0x8000000)) && (r[16] || r[17]))
            break;
    }
    ASSERT_LT(map, MISSION_MAPS);
    EXPECT_EQ(GmMapGetMissionIconFlags(map), 1ull << 32);
    s_fake.questMap = map;
    EXPECT_EQ(GmMapGetMissionIconFlags(map), 1ull << 32 | 4);
    Unlock(map);
    EXPECT_EQ(GmMapGetMissionIconFlags(map), 7u);
}

TEST_F(GmMapHelpersTest, FactionsOnTheFactionWorld) {
    u32 r[MISSION_MAP_WORDS] = {};
    struct Case {
        u32 world, fixed, threshold, balance, expected;
    } cases[] = {
        {0, 1, 50, 0, 4},   // not the faction world
        {2, 0, 50, 99, 0},  // a fixed faction
        {2, 1, 50, 99, 1},
        {2, 4, 0, 99, 4},   // neither fixed nor a threshold
        {2, 4, 50, 49, 1},  // below the threshold
        {2, 4, 50, 50, 0},
        {2, 4, 50, 90, 0},
    };
    for (const Case& c : cases) {
        r[GM_MAP_WORD_WORLD] = c.world;
        r[GM_MAP_WORD_FACTION] = c.fixed;
        r[GM_MAP_WORD_THRESHOLD] = c.threshold;
        EXPECT_EQ(GmMapFactionOfRecord(r, c.balance), c.expected)
            << c.world << " " << c.fixed << " " << c.threshold << " " << c.balance;
    }
    EXPECT_EQ(GmMapGetTagImageKind(0), 1u);
    EXPECT_EQ(GmMapGetTagImageKind(1), 2u);
    EXPECT_EQ(GmMapGetTagImageKind(4), 5u);
}

TEST_F(GmMapHelpersTest, RectanglesAndPositions) {
    u32 r[MISSION_MAP_WORDS] = {};
    const u32 outpost[4] = {10, 20, 30, 40}, game[4] = {100, 200, 300, 400};
    std::memcpy(r + GM_MAP_WORD_OUTPOST_RECT, outpost, sizeof outpost);
    std::memcpy(r + GM_MAP_WORD_GAME_RECT, game, sizeof game);
    auto eq = [](GmMapRect a, const u32 b[4]) { return a.x0 == b[0] && a.y0 == b[1] && a.x1 == b[2] && a.y1 == b[3]; };
    EXPECT_TRUE(eq(GmMapRectOfRecord(r, 0), outpost));
    EXPECT_TRUE(eq(GmMapRectOfRecord(r, 1), game));
    std::memset(r + GM_MAP_WORD_GAME_RECT, 0, 16);
    EXPECT_TRUE(eq(GmMapRectOfRecord(r, 1), outpost));
    std::memcpy(r + GM_MAP_WORD_GAME_RECT, game, sizeof game);
    std::memset(r + GM_MAP_WORD_OUTPOST_RECT, 0, 16);
    EXPECT_TRUE(eq(GmMapRectOfRecord(r, 0), game));

    // World to map: 96 units a pixel from the map's top-left corner.
    const f32 m[4] = {-9600, -19200, 9600, 19200};
    std::memcpy(s_fake.mapRect, m, sizeof m);
    const f32 p[2] = {0, 0};
    GmMapPoint q = GmMapWorldToMap(GmMapRect{1000, 2000, 1200, 2400}, p);
    EXPECT_FLOAT_EQ(q.x, 1100);
    EXPECT_FLOAT_EQ(q.y, 2200);
    q = GmMapWorldToMap(GmMapRect{1000, 2000, 1000, 2400}, p);
    EXPECT_FLOAT_EQ(q.x, 1000);
    EXPECT_FLOAT_EQ(q.y, 2000);

    // Map positions: a map with an icon position on the current map's world gives (x, y - 35).
    const GmMapRect usable{0, 0, 100, 100};
    EXPECT_FALSE(GmMapGetMissionMapPos(usable, GM_MAP_NONE).IsSet());
    u32 map = 0;
    for (; map < MISSION_MAPS; ++map)
        if (ConstMissionGet(map)[16] || ConstMissionGet(map)[17])
            break;
    ASSERT_LT(map, MISSION_MAPS);
    const u32* rec = ConstMissionGet(map);
    s_fake.mapId = map;
    q = GmMapGetMissionMapPos(usable, map);
    EXPECT_FLOAT_EQ(q.x, (f32)rec[16]);
    EXPECT_FLOAT_EQ(q.y, (f32)rec[17] - 35);
    EXPECT_FALSE(GmMapGetMissionMapPos(GmMapRect{5, 0, 5, 100}, map).IsSet());
    // A map on another world is unset.
    u32 other = 0;
    while (other < MISSION_MAPS && ConstMissionGet(other)[1] == rec[1])
        ++other;
    ASSERT_LT(other, MISSION_MAPS);
    EXPECT_FALSE(GmMapGetMissionMapPos(usable, other).IsSet());
    EXPECT_TRUE((GmMapPoint{1, 2}.IsSet()));
    EXPECT_TRUE((GmMapPoint{INFINITY, 2}.IsSet()));

    EXPECT_TRUE(GmMapIsTrailAllowed(1, 0));
    EXPECT_FALSE(GmMapIsTrailAllowed(0, 0));
    EXPECT_FALSE(GmMapIsTrailAllowed(1, GM_MAP_FLAG_NO_TRAIL));
}

// A map shows its own picture for an observer anywhere, else only where the map has a picture
// (word 26 of its record), its type has the flag 0x40000 and it is no outpost (kind 0).
TEST_F(GmMapHelpersTest, OnlyAMapWithItsOwnPictureItsTypesFlagAndNoOutpostIsLocal) {
    u32 pictured = 0, plain = 0;
    for (; pictured < MISSION_MAPS && !ConstMissionGet(pictured)[26]; ++pictured) {
    }
    for (; plain < MISSION_MAPS && ConstMissionGet(plain)[26]; ++plain) {
    }
    ASSERT_LT(pictured, MISSION_MAPS);
    ASSERT_LT(plain, MISSION_MAPS);
    const struct {
        bool observer;
        u32 map, kind, type;
        bool local;
    } cases[] = {
        {false, pictured, 1, 0x40000, true},     {false, pictured, 2, 0x40001, true},
        {false, pictured, 0, 0x40000, false},    {false, pictured, 1, 0x20000, false},
        {false, plain, 1, 0x40000, false},       {true, plain, 0, 0, true},
        {false, GM_MAP_NONE, 1, 0x40000, false},
    };
    for (const auto& c : cases) {
        s_fake.observer = c.observer, s_fake.mapId = c.map, s_fake.mapKind = c.kind, s_fake.mapType = c.type;
        EXPECT_EQ(GmMapIsLocalMap(), c.local) << c.observer << " " << c.map << " " << c.kind << " " << c.type;
    }
}

TEST_F(GmMapHelpersTest, BorderGridAndQuadGeometry) {
    // The border of outer (0, -100) .. (200, 0), band 10, inner (50, -60) .. (150, -40), ramp 32.
    const GmMapGeometry b = GmMapBorderGeometry({0, -100, 200, 0}, 10, {50, -60, 150, -40}, 32);
    const f32 d = 0.5f / 32, e = 31.5f / 32;
    const f32 expected[16][3] = {{0, 0, d},    {10, 0, e},    {0, -100, d},  {10, -100, e}, {190, 0, e},    {200, 0, d},
                                 {190, -100, e}, {200, -100, d}, {0, -10, e}, {200, -10, e}, {0, -90, e}, {200, -90, e},
                                 {50, -40, d}, {150, -40, d}, {50, -60, d}, {150, -60, d}};
    ASSERT_EQ(b.vertices.size(), 16u);
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(b.vertices[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(b.vertices[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(b.vertices[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(b.vertices[i].v, expected[i][2]) << i;
    }
    ASSERT_EQ(b.indices.size(), 48u);
    EXPECT_EQ((std::vector<u16>(b.indices.begin(), b.indices.begin() + 6)), (std::vector<u16>{0, 1, 3, 0, 3, 2}));
    EXPECT_EQ((std::vector<u16>(b.indices.end() - 6, b.indices.end())), (std::vector<u16>{14, 2, 15, 2, 7, 15}));

    // A grid of 2 x 2 images of 4 texels over (0, -8) .. (8, 0) with overlap 1: texel 1, each
    // cell 3 texels, rows from the top.
    const GmMapGeometry g = GmMapGridCellGeometry({0, -8, 8, 0}, 2, 4, 4, 1, 1, 1);
    ASSERT_EQ(g.vertices.size(), 4u);
    EXPECT_FLOAT_EQ(g.vertices[0].x, 3);
    EXPECT_FLOAT_EQ(g.vertices[0].y, -3);
    EXPECT_FLOAT_EQ(g.vertices[3].x, 6);
    EXPECT_FLOAT_EQ(g.vertices[3].y, -6);
    EXPECT_FLOAT_EQ(g.vertices[0].u, 0.125f);
    EXPECT_FLOAT_EQ(g.vertices[3].u, 0.875f);
    EXPECT_FLOAT_EQ(g.vertices[3].v, 0.875f);
    EXPECT_EQ(g.indices, (std::vector<u16>{0, 1, 2, 2, 1, 3}));
    // Without overlap the cells tile the rectangle.
    const GmMapGeometry h = GmMapGridCellGeometry({0, -8, 8, 0}, 2, 4, 4, 0, 1, 1);
    EXPECT_FLOAT_EQ(h.vertices[3].x, 8);
    EXPECT_FLOAT_EQ(h.vertices[3].y, -8);

    const GmMapGeometry q = GmMapQuadGeometry({1, 2, 3, 4}, 5, 6);
    const f32 qv[4][4] = {{1, 2, 0, 6}, {1, 4, 0, 0}, {3, 2, 5, 6}, {3, 4, 5, 0}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(q.vertices[i].x, qv[i][0]);
        EXPECT_FLOAT_EQ(q.vertices[i].y, qv[i][1]);
        EXPECT_FLOAT_EQ(q.vertices[i].u, qv[i][2]);
        EXPECT_FLOAT_EQ(q.vertices[i].v, qv[i][3]);
    }
}

}  // namespace GmMapHelpersTests
