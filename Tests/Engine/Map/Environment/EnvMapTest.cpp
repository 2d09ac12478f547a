// The builder's environments through the map: bloated (copied, having no bloat step) and parsed
// into the map's element, read back as the builder wrote them; a map without the element takes
// the default environment; an element the reader refuses fails the map's parse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Base/Rtl/File.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapInt.h"
#include "Tests/Engine/Map/MapBuilderMaps.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace {

using MapTest::BloatedMap;

// The caller owns the map and releases it with MapFree; null means the parse refused the file.
CMap* ParsedMap(const std::string& bloated) {
    return MapTest::ParsedMap(bloated, u"env.map");
}

// Row 0 of a table means the entry does not set that group, so its bit stays clear. The bits skip
// 0x10: tables 1 and 4 set give 0x2 | 0x20 = 0x22.
u32 FlagsOfRow(const u16 row[CB_ENV_TABLES]) {
    const u32 bits[CB_ENV_TABLES] = {0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100};
    u32 flags = 0;
    for (u32 t = 0; t < CB_ENV_TABLES; ++t)
        flags |= row[t] ? bits[t] : 0;
    return flags;
}

// The pointer is borrowed from env.names and lives no longer than env. An index other than
// CB_ENV_NO_NAME must lie within names.
const char16_t* NameOf(const CbMapEnvironment& env, u16 index) {
    return index == CB_ENV_NO_NAME ? nullptr : env.names[index].c_str();
}

// Compares the text, not the pointers, and keeps a missing name apart from an empty one. A null
// got is replaced by a printable text, as a string can't be built from null.
void ExpectName(const char16_t* expected, const char16_t* got) {
    if (!expected)
        EXPECT_EQ(nullptr, got);
    else
        EXPECT_EQ(std::u16string(expected), got ? std::u16string(got) : u"(null)");
}

// One entry's groups against the rows the builder gave it.
void ExpectRow(const CbMapEnvironment& b, const u16 row[CB_ENV_TABLES], const EnvValues& v) {
    const CbEnvCloud& cloud = b.clouds[row[0]];
    EXPECT_FLOAT_EQ((f32)cloud.altitude, v.altitude);
    // The factor is 15 / 256: a stored 128 reads back as 8.5, and 0 as 1.
    EXPECT_FLOAT_EQ(cloud.tiling * 0.05859375f + 1, v.tiling);
    ExpectName(NameOf(b, cloud.texture), v.cloudTexture);
    EXPECT_FLOAT_EQ(b.post[row[1]].bloom / 256.0f, v.bloom);
    const CbEnvHaze& haze = b.haze[row[2]];
    EXPECT_FLOAT_EQ((f32)haze.farDist, v.hazeFar);
    EXPECT_FLOAT_EQ((f32)haze.rangeA, v.hazeRangeA);
    EXPECT_EQ(0, std::memcmp(haze.color, v.hazeColor, 3));
    EXPECT_EQ(0, std::memcmp(b.light[row[3]].sun, v.light.sunColor, 3));
    ExpectName(NameOf(b, b.aux[row[4]]), v.auxTexture);
    const CbEnvSky& sky = b.sky[row[5]];
    for (u32 i = 0; i < 3; ++i)
        ExpectName(NameOf(b, sky.textures[i]), v.skyTextures[i]);
    // Short sky rows carry no haze bias, so the reader has to leave 0.
    EXPECT_FLOAT_EQ(b.longSkyRows ? sky.hazeBias / 256.0f : 0, v.skyHazeBias);
    // Maps the stored number round 32768: 32768 is no scroll, 49152 is 0.5.
    EXPECT_FLOAT_EQ(sky.scroll2 / 32768.0f - 1, v.cloudScroll2);
    const CbEnvWater& water = b.water[row[6]];
    EXPECT_EQ(water.technique, v.waterTechnique);
    // Just the low three flag bits survive the read.
    EXPECT_EQ(water.flags & 7u, v.waterFlags);
    EXPECT_FLOAT_EQ(water.values[8], v.water[8]);
    ExpectName(NameOf(b, water.patternTexture), v.waterPatternTexture);
    // The factor is 1000 / 256: a stored 64 is a speed of 250.
    EXPECT_FLOAT_EQ(b.wind[row[7]].speed * 3.90625f, v.windSpeed);
}

TEST(EnvMapTest, TheBuildersEnvironmentReadsBackAsWritten) {
    for (u32 seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        const CbMap built = CbMapBuild({.seed = seed, .fileId = 70 + seed, .terrain = false});
        const CbMapEnvironment& b = built.environment;
        CMap* map = ParsedMap(BloatedMap(built, 70 + seed));
        ASSERT_TRUE(map);
        ASSERT_TRUE(map->environment);
        const CEnvironment& env = *map->environment;
        // The global carries every group, even those whose row is 0, since it is what remains
        // where no regional entry applies.
        EXPECT_EQ((u32)ENV_GROUPS_ALL, env.global.values.flags);
        // The factor is 2 pi / 256, so a stored 64 is a quarter turn.
        EXPECT_FLOAT_EQ(b.sunAngle * 0.024543693f, env.global.values.light.sunAngle);
        ExpectRow(b, b.global, env.global.values);
        ASSERT_EQ(b.regional.size(), env.regional.size());
        for (size_t i = 0; i < b.regional.size(); ++i) {
            SCOPED_TRACE(i);
            const CbEnvRegional& r = b.regional[i];
            const EnvEntry& e = *env.regional[i];
            ExpectRow(b, r.row, e.values);
            EXPECT_EQ(FlagsOfRow(r.row), e.values.flags);
            // A regional entry has no sun angle of its own and takes the global's.
            EXPECT_FLOAT_EQ(env.global.values.light.sunAngle, e.values.light.sunAngle);
            EXPECT_FLOAT_EQ((f32)r.inner * (f32)r.inner, e.values.innerRadiusSq);
            // The last entry is left out because its position comes from its polygon, not from x
            // and y.
            if (i + 1 < b.regional.size()) {
                EXPECT_FLOAT_EQ((f32)r.x, e.values.x);
                EXPECT_FLOAT_EQ((f32)r.outer * (f32)r.outer, e.values.outerRadiusSq);
                EXPECT_TRUE(e.polygon.empty());
            }
        }
        // The last is the builder's triangle: its mean and farthest corner.
        const CbEnvPolygon& polygon = b.polygons[0];
        const EnvEntry& last = *env.regional.back();
        ASSERT_EQ(polygon.points.size(), last.polygon.size());
        f32 cx = 0, cy = 0;
        for (const auto& [x, y] : polygon.points)
            cx += x / 3, cy += y / 3;
        EXPECT_NEAR(cx, last.values.x, 1e-2);
        EXPECT_NEAR(cy, last.values.y, 1e-2);
        // Tags 1 (the global), 2 (inactive) and 3.
        ASSERT_EQ(3u, env.tags.size());
        // The tags are owned by env.tags and the entries point into it, so identity is compared,
        // not content.
        EXPECT_EQ(env.global.tag, env.tags[0].get());
        EXPECT_EQ(ENV_TAG_INACTIVE, env.tags[1]->flags);
        EXPECT_EQ(env.regional[1]->tag, env.tags[1].get());
        EXPECT_EQ(2, env.tags[2]->index);
        MapFree(map);
        // The name table is shared by all maps, so a reference left behind would show here and
        // spoil the next seed's count.
        EXPECT_EQ(0u, EnvNameCount());
    }
}

TEST(EnvMapTest, WithoutTheElementTheDefaultAndARefusedElementFailsTheMap) {
    CMap* map = ParsedMap(BloatedMap(CbMapBuild({.seed = 5, .fileId = 75, .terrain = false, .environment = false}), 75));
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->environment);
    EXPECT_TRUE(map->environment->regional.empty());
    EXPECT_FLOAT_EQ(15000, map->environment->global.values.hazeFar);
    EXPECT_FLOAT_EQ(1600, map->environment->global.values.altitude);
    MapFree(map);

    CbMap built = CbMapBuild({.seed = 6, .fileId = 76, .terrain = false});
    // A technique of 4 is what the reader refuses. CbMapBuild has already written its bytes, so
    // the changed element must be serialized again and spliced in.
    built.environment.water[0].technique = 4;
    const std::string element = CbMapEnvironmentData(built.environment);
    // The map again with the refused element in place of the builder's.
    CbMap refused = CbMapBuild({.seed = 6, .fileId = 76, .terrain = false});
    const std::string good = CbMapEnvironmentData(refused.environment);
    // The search relies on the same seed and options giving the same bytes on each build.
    const size_t at = refused.bytes.find(good);
    ASSERT_NE(std::string::npos, at);
    // Nothing round the element is adjusted, so the changed technique must leave its length as it
    // was.
    refused.bytes.replace(at, good.size(), element);
    EXPECT_EQ(nullptr, ParsedMap(BloatedMap(refused, 76)));
    // A refused parse has to release the names it had taken by then as well.
    EXPECT_EQ(0u, EnvNameCount());
}

// A map rect too large for a terrain: the map has none, and still its default environment (the
// map sounds' default needs it).
TEST(EnvMapTest, AMapWithoutATerrainTakesTheDefault) {
    const float rect[4] = {-250000, -250000, 250000, 250000};
    const u32 guid[4] = {1, 2, 3, 4};
    // Both chunks are already in the bloat stage, so the file goes to the parser without
    // BloatedMap.
    const std::string file =
        CbMapChunkFile(3, {{MapChunkId(MAP_ELEMENT_HEADER, 0, MAP_STAGE_BLOAT), CbMapHeaderData()},
                           {MapChunkId(MAP_ELEMENT_PARAMS, 0, MAP_STAGE_BLOAT),
                            CbMapParamsData(rect, 0, guid, u"env.map")}});
    CMap* map = ParsedMap(file);
    ASSERT_TRUE(map);
    EXPECT_EQ(nullptr, map->terrain);
    ASSERT_TRUE(map->environment);
    EXPECT_TRUE(map->sound);
    const f32 target[3] = {0, 0, 0}, down[3] = {0, 0, 1};
    // With no regional entries the blend is the global alone. The distance below is its far haze
    // of 15000 as long as the haze scale, which is set for all environments at once, is 1.
    EnvUpdate(map->environment, nullptr, 0.02f, target, down);
    EXPECT_FLOAT_EQ(15000, EnvGetVisibleDistance(map->environment));
    MapFree(map);
}

}  // namespace
