// The element through the map: the builder's maps carry it Stripped; the bloat builds the
// Bloated data and the parse loads it; a map without it gets the default sight object; a
// Bloated element the load refuses fails the parse. The builder's seeded placements bloat into
// data every query of which equals the same data loaded again.
#include <gtest/gtest.h>

#include "Base/Rtl/File.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/Sight/StInt.h"
#include "Tests/Engine/Map/MapBuilderMaps.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbSight.h"

namespace {

using MapTest::BloatedMap;

CMap* ParsedMap(const std::string& bloated) {
    return MapTest::ParsedMap(bloated, u"sight.map");
}

TEST(StMapTest, BuildersMapsBloatAndLoadTheElement) {
    const CbMap built = CbMapBuild({.seed = 3, .fileId = 81, .terrain = false});
    CMap* map = ParsedMap(BloatedMap(built, 81));
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->sight);
    // No props or zones yet: the root alone, over the map rect, splitting x at its middle.
    ASSERT_EQ(16u, map->sight->tree.size());
    f32 split;
    std::memcpy(&split, &map->sight->tree[8], 4);
    EXPECT_EQ((built.rect[0] + built.rect[2]) / 2, split);
    EXPECT_TRUE(map->sight->placements.empty());
    MapFree(map);

    const CbMap without = CbMapBuild({.seed = 3, .fileId = 82, .terrain = false, .sight = false});
    map = ParsedMap(BloatedMap(without, 82));
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->sight);
    EXPECT_TRUE(map->sight->tree.empty());
    MapFree(map);
}

// A Bloated element cut short fails the parse (and so the load, which then bloats again).
TEST(StMapTest, RefusedElementFailsTheParse) {
    const CbMap built = CbMapBuild({.seed = 4, .fileId = 83, .terrain = false});
    std::string bloated = BloatedMap(built, 83);
    // The magic, the version and the tree's sub-section header: tag 0, 16 bytes.
    const std::string head("THGS\x02\0\0\0\0\x10\0\0\0", 13);
    const size_t at = bloated.find(head);
    ASSERT_NE(std::string::npos, at);
    bloated[at + 4] = 3;  // the version
    EXPECT_EQ(nullptr, ParsedMap(bloated));
}

// The builder's placements load; gates opened (state 1) add their solids, so they block every
// segment blocked while closed (state 0) and some more.
TEST(StMapTest, BuildersPlacementsLoadAndGatesAddSolids) {
    const MapRect rect{-3072, -3072, 3072, 3072};
    const std::string data = CbSightBloated(5, rect, 400);
    ASSERT_FALSE(data.empty());
    StSight* sight = StLoad(rect, (u32)data.size(), data.data());
    ASSERT_NE(nullptr, sight);
    EXPECT_EQ(400u, sight->placements.size());
    std::vector<bool> closed;
    u32 counts[2] = {0, 0};
    for (u32 state = 0; state < 2; ++state) {
        for (i32 key = 1; key < 400; key += 2)
            StSetPlacementState(sight, key, state);
        for (u32 i = 0; i < 400; ++i) {
            const f32 p0[3] = {-3000.0f + 15 * (f32)i, -2900.0f + 14 * (f32)i, 0};
            const f32 p1[3] = {p0[0] + 300, p0[1] - 200, 10};
            f32 t = 2;
            const bool hit = StQuerySegment(sight, p0, p1, 0xC, &t, 0);
            counts[state] += hit;
            if (state == 0)
                closed.push_back(hit);
            else if (closed[i]) {
                EXPECT_TRUE(hit) << i;
            }
        }
    }
    EXPECT_GT(counts[0], 10u);
    EXPECT_GT(counts[1], counts[0]);
    StDestroy(sight);
}

}  // namespace
