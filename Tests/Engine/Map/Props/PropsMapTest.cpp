// The element through the map, on the builder's maps: the bloat turns the Stripped props
// (version 17 or 18) into the Bloated element (version 17) and the parse loads every prop
// where the stored record put it, with the sight data built beside them. With the props'
// models in the archive, the bloat takes their outlines and radii, and the sight data their
// solids, from the models' collision streams.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Map/Props/PropsInt.h"
#include "Engine/Map/Sight/StInt.h"
#include "Engine/Model/MdlAnim.h"
#include "Tests/Engine/Map/MapBuilderMaps.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbProps.h"

namespace {

// The stored record of prop i: its model index, scale code, flags and own outline's points.
struct Stored {
    u32 model, code, flags, points;
};
std::vector<Stored> StoredRecords(const std::string& stripped) {
    std::vector<Stored> out;
    const u8* p = (const u8*)stripped.data();
    const u32 count = LoadLe16(p + 6);
    size_t at = 8;
    for (u32 i = 0; i < count; ++i) {
        out.push_back({LoadLe16(p + at), p[at + 17], p[at + 18], p[at + 19]});
        at += 20 + 4 * (size_t)p[at + 19];
    }
    return out;
}

// The Bloated props element's sub-sections by tag, found by its magic in the bloated map.
std::map<u32, std::string> PropsSections(const std::string& bloated) {
    std::map<u32, std::string> sections;
    size_t at = bloated.find(std::string("\x92\x33\x58\x39", 4));
    if (at == std::string::npos)
        return sections;
    for (at += 5; at + 5 <= bloated.size() && (u8)bloated[at] != 255;) {
        const u32 length = LoadLe32((const u8*)&bloated[at + 1]);
        sections[(u8)bloated[at]] = bloated.substr(at + 5, length);
        at += 5 + length;
    }
    return sections;
}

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
        // The sight data stands beside them (no archive here: the models give no solids).
        ASSERT_NE(map->sight, nullptr);
        EXPECT_FALSE(map->sight->tree.empty());
        MapFree(map);
    }
    EXPECT_EQ(versions, (std::set<u32>{17, 18}));  // both stored versions were read
}

// The builder's props over their models in the archive: the platform's two layers go to each
// platform prop that keeps its model's outline, in turn; every record's radius is its scale
// times its model's shape radius; the props that stay in the line of sight (no flag 0x80)
// with a model of solids (the crate of class 0x8, the rock of class 0x4) are its placements,
// and a segment through the middle of each solid is blocked before its middle.
TEST(PropsMapTest, BuildersPropsTakeOutlinesAndSolidsFromTheirModels) {
    TestSupport::TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    for (const auto& [id, bytes] : CbPropModelFiles())
        archive.Put(id, bytes);
    archive.WaitIdle();
    constexpr f32 SHAPE_RADIUS[CB_PROP_MODEL_COUNT] = {120, 30, 57, 70};  // the first cylinder of kind 0
    constexpr u32 SOLID_CLASS[CB_PROP_MODEL_COUNT] = {0, 0, 0x8, 0x4};
    constexpr f32 SOLID_MIDDLE[CB_PROP_MODEL_COUNT] = {0, 0, -40, -60};  // model z, up being -z
    u32 platforms = 0, solids = 0;
    for (u32 seed : {3u, 4u, 5u, 6u, 7u, 8u}) {
        const u32 fileId = 190 + seed;
        const CbMap built = CbMapBuild({.seed = seed, .fileId = fileId, .terrain = false, .props = 40});
        const CbProps stored =
            CbPropsBuild(seed, {built.rect[0], built.rect[1], built.rect[2], built.rect[3]}, 40);
        const std::vector<Stored> records = StoredRecords(stored.stripped);
        ASSERT_EQ(records.size(), 40u);
        const std::string bloated = MapTest::BloatedMap(built, fileId);
        std::map<u32, std::string> sections = PropsSections(bloated);
        // Bloated records: 48 bytes and their own points, 8 bytes each.
        size_t bloatedAt = 2;
        std::vector<u16> layers{0};
        u32 placements = 0;
        for (u32 i = 0; i < 40; ++i) {
            const Stored& r = records[i];
            const f32 scale = (f32)r.code * 0.007781982421875f + 0.0078125f;
            f32 radius;
            ASSERT_LE(bloatedAt + 48, sections[0].size()) << seed;
            std::memcpy(&radius, &sections[0][bloatedAt + 42], 4);
            bloatedAt += 48 + 8 * (size_t)r.points;
            EXPECT_FLOAT_EQ(radius, scale * SHAPE_RADIUS[r.model]) << seed << " " << i;
            if (r.model == 0 && !(r.flags & PROP_FLAG_NO_OUTLINE))
                layers.insert(layers.end(), {(u16)i, (u16)i});
            placements += SOLID_CLASS[r.model] && !(r.flags & PROP_FLAG_NO_SIGHT);
        }
        EXPECT_EQ(bloatedAt, sections[0].size()) << seed;
        std::string table(4, '\0');
        StoreLe32((u8*)table.data(), (u32)layers.size());
        for (u16 l : layers)
            table.append({(char)(l & 0xFF), (char)(l >> 8)});
        EXPECT_EQ(sections[2], table) << seed;
        platforms += (u32)(layers.size() - 1) / 2;

        CMap* map = MapTest::ParsedMap(bloated, u"props.map");
        ASSERT_NE(map, nullptr) << seed;
        ASSERT_NE(map->sight, nullptr);
        EXPECT_EQ(map->sight->placements.size(), placements) << seed;
        for (u32 i = 0; i < 40; ++i) {
            const Stored& r = records[i];
            if (!SOLID_CLASS[r.model] || (r.flags & PROP_FLAG_NO_SIGHT))
                continue;
            const Prop* prop = map->props->props[i].get();
            f32 rows[3][4], p0[3], p1[3];
            ModelPlacementMatrix(prop->position, prop->forward, prop->up, prop->scale, rows[0], rows[1],
                                 rows[2]);
            const f32 way[3] = {240, 320, 0};
            for (u32 k = 0; k < 3; ++k) {
                const f32 middle = rows[k][2] * SOLID_MIDDLE[r.model] + rows[k][3];
                p0[k] = middle - way[k];
                p1[k] = middle + way[k];
            }
            f32 t = 2;
            EXPECT_TRUE(StQuerySegment(map->sight, p0, p1, SOLID_CLASS[r.model], &t, 0)) << seed << " " << i;
            EXPECT_LE(t, 0.5f) << seed << " " << i;
            ++solids;
        }
        MapFree(map);
    }
    // The seeds reach platforms and solids.
    EXPECT_GT(platforms, 0u);
    EXPECT_GT(solids, 0u);
}

}  // namespace
