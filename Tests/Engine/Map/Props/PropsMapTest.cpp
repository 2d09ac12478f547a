// The element through the map, on the builder's maps: the bloat turns the Stripped props
// (version 17 or 18) into the Bloated element (version 17) and the parse loads every prop
// where the stored record put it, with the sight data built beside them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Engine/Map/Props/PropsInt.h"
#include "Engine/Map/Sight/StInt.h"
#include "Tests/Engine/Map/MapBuilderMaps.h"
#include "Tools/ContentBuilder/CbProps.h"

namespace {

TEST(PropsMapTest, BuildersMapsBloatAndLoadTheirProps) {
    std::set<u32> versions;
    for (u32 seed : {3u, 4u, 5u, 6u}) {
        const u32 fileId = 90 + seed;
        const CbMap built = CbMapBuild({.seed = seed, .fileId = fileId, .terrain = false, .props = 40});
        const CbProps stored = CbPropsBuild(seed, {built.rect[0], built.rect[1], built.rect[2], built.rect[3]}, 40);
        const std::string bloated = MapTest::BloatedMap(built, fileId);
        // The Bloated element says version 17, whatever the stored one said.
        const std::string magic("\x92\x33\x58\x39", 4);
        const size_t at = bloated.find(magic);
        ASSERT_NE(at, std::string::npos) << seed;
        EXPECT_EQ((u8)bloated[at + 4], 17) << seed;
        versions.insert((u8)stored.stripped[4]);

        CMap* map = MapTest::ParsedMap(bloated, u"props.map");
        ASSERT_NE(map, nullptr) << seed;
        ASSERT_NE(map->props, nullptr);
        ASSERT_EQ(PropsGetCount(map->props), 40u);
        // Each prop where its stored record (20 bytes and its points) put it.
        size_t record = 5 + 1 + 2;
        for (u32 i = 0; i < 40; ++i) {
            const u8* r = (const u8*)stored.stripped.data() + record;
            f32 position[3];
            std::memcpy(position, r + 2, 12);
            const Prop* prop = map->props->props[i].get();
            for (u32 k = 0; k < 3; ++k)
                EXPECT_EQ(prop->position[k], position[k]) << i;
            EXPECT_NEAR(prop->scale, r[17] * 0.007781982421875f + 0.0078125f, 1e-6f) << i;
            EXPECT_EQ(prop->flags & ~(u32)PROP_FLAG_HAS_ID, r[18]) << i;
            EXPECT_EQ(prop->outlineCount, r[19]) << i;
            record += 20 + 4 * (size_t)r[19];
        }
        // The sight data stands beside them (the builder's models have no solids).
        ASSERT_NE(map->sight, nullptr);
        EXPECT_FALSE(map->sight->tree.empty());
        MapFree(map);
    }
    EXPECT_EQ(versions, (std::set<u32>{17, 18}));  // both stored versions were read
}

}  // namespace
