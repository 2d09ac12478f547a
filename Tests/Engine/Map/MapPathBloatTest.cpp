// The path element of the builder's maps end to end: the Stripped element the builder writes,
// the map's bloat (the terrain flood, the collision walls, the layer build), the map's parse,
// then the element's queries. The road's maps must have walkable ground around their spawns,
// and walking must move there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Engine/Map/Path/PathInt.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Tools/ContentBuilder/CbPath.h"
#include "Tools/ContentBuilder/CbZones.h"
#include "Tests/Engine/Map/MapBuilderMaps.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

using namespace MapTest;

namespace {

CbMapParams RoadParams(const CbRoadMap& road) {
    CbMapParams params;
    params.seed = CB_ROAD_MAP_SEED;
    params.fileId = road.fileId;
    params.pathStarts = {{road.x, road.y}};
    return params;
}

struct ParsedRoadMap {
    CMap* map = nullptr;
    std::string bloated;
    explicit ParsedRoadMap(const CbMap& built, u32 fileId) {
        bloated = BloatedMap(built, fileId);
        if (!bloated.empty())
            map = ParsedMap(bloated, u"road");
    }
    ~ParsedRoadMap() {
        if (map)
            MapFree(map);
    }
};

TEST(MapPathBloatTest, TheRoadsMapsAreWalkableAroundTheirSpawns) {
    RecorderScope recorders;
    for (const CbRoadMap& road : CB_ROAD_MAPS) {
        SCOPED_TRACE(road.name);
        const CbMap built = CbMapBuild(RoadParams(road));
        ParsedRoadMap parsed(built, road.fileId);
        ASSERT_TRUE(parsed.map);
        IPath::PathState* path = parsed.map->path;
        ASSERT_TRUE(path);
        ASSERT_GE(PathGetLayerCount(path), 1u);
        const MapPoint spawn = {road.x, road.y, 0, nullptr};
        EXPECT_TRUE(PathIsPointOnMap(path, spawn));
        // A walk of 300 units in each of eight directions moves (sliding along any wall).
        u32 moved = 0;
        for (u32 k = 0; k < 8; ++k) {
            const f32 a = (f32)k * 0.7853982f;
            MapPoint points[16];
            u32 count = 0;
            if (PathWalkDirection(path, spawn, std::cos(a), std::sin(a), 300, 0, 16, &count, points) && count) {
                const MapPoint& last = points[count - 1];
                moved += std::hypot(last.x - spawn.x, last.y - spawn.y) > 50;
            }
        }
        EXPECT_GE(moved, 6u);
    }
}

// The located trapezoid of 100,000 random points is the one a brute-force search finds (points
// within 0.05 of an edge left out), no point lies in two, and every trapezoid is reached from
// the ground's seeds.
TEST(MapPathBloatTest, TheRoadsGroundLocatesAsBruteForceAndIsReachedFromItsSeeds) {
    RecorderScope recorders;
    const CbMap built = CbMapBuild(RoadParams(CB_ROAD_MAPS[0]));
    ParsedRoadMap parsed(built, CB_ROAD_MAPS[0].fileId);
    ASSERT_TRUE(parsed.map);
    IPath::PathState* path = parsed.map->path;
    const IPath::PathMap& ground = path->staticData->map[0];
    ASSERT_GT(ground.trapezoids.size(), 4u);
    auto inside = [](const IPath::Trapezoid& t, double x, double y, double margin) {
        if (!(t.bottomY + margin < y && y < t.topY - margin))
            return false;
        const double f = (y - t.bottomY) / ((double)t.topY - t.bottomY);
        const double left = t.bottomLeftX + f * ((double)t.topLeftX - t.bottomLeftX);
        const double right = t.bottomRightX + f * ((double)t.topRightX - t.bottomRightX);
        return left + margin < x && x < right - margin;
    };
    u32 state = 12345, wrong = 0, overlaps = 0, checked = 0;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return (double)(state >> 8) / (double)(1u << 24);
    };
    for (u32 i = 0; i < 100000; ++i) {
        const f32 x = (f32)(built.rect[0] - 100 + next() * (built.rect[2] - built.rect[0] + 200));
        const f32 y = (f32)(built.rect[1] - 100 + next() * (built.rect[3] - built.rect[1] + 200));
        const IPath::Trapezoid* brute = nullptr;
        u32 in = 0, near = 0;
        for (const IPath::Trapezoid& t : ground.trapezoids) {
            if (inside(t, x, y, 0.05)) {
                brute = &t;
                ++in;
            } else if (inside(t, x, y, -0.05)) {
                ++near;
            }
        }
        overlaps += in > 1;
        if (near)
            continue;
        ++checked;
        wrong += IPath::FindTrapezoid(path, x, y, 0) != brute;
    }
    EXPECT_EQ(0u, overlaps);
    EXPECT_EQ(0u, wrong) << "of " << checked;
    // Reached: a walk over the neighbour links from the seeds' trapezoids finds them all.
    std::vector<const IPath::Trapezoid*> stack, seen;
    for (const MathVec2& s : ground.seeds)
        if (const IPath::Trapezoid* t = IPath::FindTrapezoid(path, s.x, s.y, 0))
            stack.push_back(t);
    while (!stack.empty()) {
        const IPath::Trapezoid* t = stack.back();
        stack.pop_back();
        if (std::find(seen.begin(), seen.end(), t) != seen.end())
            continue;
        seen.push_back(t);
        for (const IPath::Trapezoid* n : {t->above[0], t->above[1], t->below[0], t->below[1]})
            if (n)
                stack.push_back(n);
    }
    EXPECT_EQ(ground.trapezoids.size(), seen.size());
}

// One start point over the builder's terrains of 150 seeds: each map bloats with the start on
// its ground, or the start's triangle is blocked and the bloat fails with that line alone; no
// layer fails. The start lies on a tile's edge, where the ground's boundary may run beside it.
TEST(MapPathBloatTest, EverySeedsTerrainBloatsAroundAStartOnATileEdge) {
    RecorderScope recorders;
    u32 bloated = 0;
    for (u32 seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        CbMapParams params;
        params.seed = seed;
        params.pathStarts = {{0.0f, 100.0f}};
        const CbMap built = CbMapBuild(params);
        char16_t name[FILE_ID_MAX_PATH];
        FilePathFromId(params.fileId, name);
        MsProgress progress;
        TArray<u8> out;
        LogCapture log;
        if (!MapBloat(name, (u32)built.bytes.size(), built.bytes.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress,
                      &out)) {
            EXPECT_EQ(1u, log.Count(u"Path: no walkable ground around the start points"));
            EXPECT_EQ(0u, log.Count(u"Infinite trapezoid bounds"));
            EXPECT_EQ(0u, log.Count(u"Failed to build path map"));
            continue;
        }
        ++bloated;
        CMap* map = ParsedMap(std::string((const char*)out.Ptr(), out.Count()), u"seed");
        ASSERT_TRUE(map && map->path);
        EXPECT_TRUE(PathIsPointOnMap(map->path, {0.0f, 100.0f, 0, nullptr}));
        MapFree(map);
    }
    // Most terrains are open ground there.
    EXPECT_GT(bloated, 100u);
}

// The zones' placements from level 2 on (radius 0 left out) are the obstacles: each whose
// margin lies on the map is in the grid at its centre. The builder's zones over flat ground,
// their models given a collision radius (in the program the models' files give it), through
// the element table's path bloat.
TEST(MapPathBloatTest, TheZonesPlacementsAreTheObstacles) {
    const MapRect rect = {0, 0, 6144, 6144};
    const CbZones built = CbZonesBuild(5, rect, 12);
    TArray<u8> zoneData;
    ASSERT_TRUE(ZnBloat(rect, 0, (u32)built.stripped.size(), built.stripped.data(), &zoneData));
    CZones* zones = ZnLoad(rect, 0, zoneData.Count(), zoneData.Ptr(), built.names.c_str());
    ASSERT_TRUE(zones);
    // A first walk makes the models' entries (no file: radius 0).
    TArray<ZnPlacement> all;
    ZnGetPlacements(zones, 2, false, &all);
    ASSERT_FALSE(zones->instanceModels.empty());
    for (auto& entry : zones->instanceModels)
        entry.second->radius = 40;
    CTerrain* terrain = TrnCreateDefault({rect.x0, rect.y0, rect.x1, rect.y1}, 0);
    MapBloatState state{{rect, 0, {}}, terrain, nullptr, zones, nullptr};
    const std::string stripped = CbPathStrippedData({.starts = {{3000, 3000}}});
    MsProgress progress;
    TArray<u8> out;
    ASSERT_TRUE(MapGetElementRow(8).bloat(MAP_STAGE_BLOAT, MAP_TYPE_CLIENT, (u32)stripped.size(), stripped.data(),
                                          nullptr, &state, &progress, &out));
    const u32 guid[4] = {1, 2, 3, 4};
    IPath::PathState* path = PathCreateFromBloat(guid, out.Count(), out.Ptr(), nullptr);
    ASSERT_TRUE(path);
    TArray<ZnPlacement> placements;
    ZnGetPlacements(zones, 2, true, &placements);
    u32 checked = 0;
    for (const ZnPlacement& p : placements) {
        const f32 x = p.position[0], y = p.position[1], margin = p.radius + 100;
        if (x - margin < rect.x0 || x + margin > rect.x1 || y - margin < rect.y0 || y + margin > rect.y1)
            continue;
        ++checked;
        EXPECT_TRUE(IPath::PathObstacleGridTestPoint(path->staticData->obstacles, rect, x, y))
            << x << ", " << y << " r " << p.radius;
    }
    EXPECT_GT(checked, 10u) << placements.Count();
    PathDestroy(path);
    TrnDestroy(terrain);
    ZnDestroy(zones);
}

TEST(MapPathBloatTest, TwoBloatsOfOneMapGiveTheSameBytes) {
    RecorderScope recorders;
    const CbMap built = CbMapBuild(RoadParams(CB_ROAD_MAPS[0]));
    EXPECT_EQ(BloatedMap(built, 0x58001), BloatedMap(built, 0x58001));
}

}  // namespace

