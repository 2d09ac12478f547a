// The builder's shore through the map: bloated (copied, having no bloat step) and parsed into the
// map's element, read back as the builder wrote it; a map without the element gets an empty
// shore; an element the reader refuses fails the map's parse.
#include <gtest/gtest.h>

#include <string>

#include "Base/Rtl/File.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/Shore/ShrInt.h"
#include "Tests/Engine/Map/MapBuilderMaps.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace {

using MapTest::BloatedMap;

CMap* ParsedMap(const std::string& bloated) {
    return MapTest::ParsedMap(bloated, u"shore.map");
}

TEST(ShrMapLoadTest, TheBuildersShoreReadsBackAsWritten) {
    for (u32 seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const CbMap built = CbMapBuild({.seed = seed, .fileId = 80 + seed, .terrain = false});
        CMap* map = ParsedMap(BloatedMap(built, 80 + seed));
        ASSERT_TRUE(map);
        ASSERT_TRUE(map->shore);
        const CShore& shore = *map->shore;
        EXPECT_EQ(built.rect[0], shore.rect.x0);
        EXPECT_EQ(built.rect[3], shore.rect.y1);
        ASSERT_EQ(3u, built.shore.size());
        ASSERT_EQ(built.shore.size(), shore.chains.size());
        bool open = false, closed = false, still = false;
        for (size_t i = 0; i < built.shore.size(); ++i) {
            SCOPED_TRACE(i);
            const CbMapShoreChain& b = built.shore[i];
            const ShrChain& c = shore.chains[i];
            EXPECT_EQ((b.flags & 1) != 0, c.closed);
            EXPECT_EQ(b.height, c.height);
            EXPECT_EQ(b.alpha, c.alpha);
            EXPECT_EQ(b.rate, c.waveRate);
            EXPECT_EQ(built.shoreNames[b.texture], c.texture);
            ASSERT_EQ(b.points.size(), c.points.size());
            for (size_t k = 0; k < b.points.size(); ++k) {
                EXPECT_EQ(b.points[k].first, c.points[k].x);
                EXPECT_EQ(b.points[k].second, c.points[k].y);
            }
            open |= !c.closed, closed |= c.closed, still |= c.waveRate == 0;
        }
        EXPECT_TRUE(open && closed && still);
        MapFree(map);
    }
}

TEST(ShrMapLoadTest, WithoutTheElementAnEmptyShoreAndARefusedElementFailsTheMap) {
    CMap* map =
        ParsedMap(BloatedMap(CbMapBuild({.seed = 5, .fileId = 85, .terrain = false, .shore = false}), 85));
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->shore);
    EXPECT_TRUE(map->shore->chains.empty());
    MapFree(map);

    // The map again with an alpha of 2 in its first chain: the parse fails.
    CbMap built = CbMapBuild({.seed = 6, .fileId = 86, .terrain = false});
    const std::string good = CbMapShoreData(built.shore);
    built.shore[0].alpha = 2;
    const std::string refused = CbMapShoreData(built.shore);
    const size_t at = built.bytes.find(good);
    ASSERT_NE(std::string::npos, at);
    built.bytes.replace(at, good.size(), refused);
    EXPECT_EQ(nullptr, ParsedMap(BloatedMap(built, 86)));
}

}  // namespace
