// The path element of the builder's maps end to end: the Stripped element the builder writes,
// the map's bloat (the terrain flood, the collision walls, the layer build), the map's parse,
// then the element's queries. The road's maps must have walkable ground around their spawns,
// and walking must move there.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Map/Path/PathInt.h"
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

TEST(MapPathBloatTest, TwoBloatsOfOneMapGiveTheSameBytes) {
    RecorderScope recorders;
    const CbMap built = CbMapBuild(RoadParams(CB_ROAD_MAPS[0]));
    EXPECT_EQ(BloatedMap(built, 0x58001), BloatedMap(built, 0x58001));
}

}  // namespace
namespace {
TEST(MapPathBloatTest, DebugStats) {
    RecorderScope recorders;
    const CbMap built = CbMapBuild(RoadParams(CB_ROAD_MAPS[0]));
    ParsedRoadMap parsed(built, 0x58001);
    ASSERT_TRUE(parsed.map);
    const IPath::StaticData& d = *parsed.map->path->staticData;
    for (const auto& m : d.map) {
        double area = 0;
        for (const auto& t : m.trapezoids) area += (t.topY - t.bottomY) * ((t.topRightX - t.topLeftX) + (t.bottomRightX - t.bottomLeftX)) / 2;
        printf("layer traps %zu x %zu y %zu sinks %zu portals %zu seeds %zu area %g root %p\n", m.trapezoids.size(), m.xNodes.size(), m.yNodes.size(), m.sinkNodes.size(), m.portals.size(), m.seeds.size(), area, (void*)m.root);
    }
    printf("bytes %zu\n", parsed.bloated.size());
}
}
