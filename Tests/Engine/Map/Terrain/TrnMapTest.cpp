// The terrain of whole maps: the builder's stored maps bloated and loaded by the map loader give
// back the terrain they were built with, a map without terrain data gets the flat default, and
// each terrain the loader makes is handed to the map's zones. Tiles are prepared once in the
// archive, and the download's preparation of tiles runs on its own thread beside a map load.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Engine/Map/Map.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Tests/Engine/Map/Terrain/TrnCheck.h"
#include "Tests/Engine/Map/Terrain/TrnTiles.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbRoadTiles.h"

namespace TrnMapTests {

namespace {

using TestSupport::TestArchive;

// The terrain the map's zones stand on.
const CTerrain* ZonesTerrain(const CMap* map) {
    return ((const CZones*)map->zones)->set.terrain;
}

class TrnMapTest : public ::testing::Test {
protected:
    void TearDown() override { MapDestroy(); }

    // Loads the map whose stored stream is `built`: the loader bloats it and reads the result.
    const CMap* Load(const CbMap& built, u32 fileId) {
        m_archive.Put(fileId, built.bytes, 0);
        if (!MapLoad(TestArchive::Path(fileId).c_str()))
            return nullptr;
        m_archive.WaitIdle();
        return MapGetCurrent();
    }

    TestArchive m_archive;
};

TEST_F(TrnMapTest, BuilderMapsGiveBackTheirTerrain) {
    ASSERT_TRUE(m_archive.Ok());
    struct Case {
        u32 cx, cy, level, flagBits;
        bool names;
        void (*tweak)(CbTerrainParams&);
    };
    const Case cases[] = {
        {1, 1, 1, 0, false, [](CbTerrainParams&) {}},
        {2, 1, 3, 0, true, [](CbTerrainParams& p) { p.shiny = true, p.viewRangeChunks = 2; }},
        {1, 3, 2, 0x8, true, [](CbTerrainParams& p) { p.tileCount = 0, p.sunCode = 254, p.ambientCode = 0; }},
        {3, 2, 0, 0x8, true,
         [](CbTerrainParams& p) { p.shiny = true, p.tileCount = 128, p.shadows = false; }},
        {12, 8, 4, 0x8, true, [](CbTerrainParams& p) { p.viewRangeChunks = 63, p.sunCode = 30, p.diffuseCode = 255; }},
    };
    const std::vector<std::u16string> names = {u"Terrain\\shine.dds", u"Terrain\\grass.dds", u"Terrain\\rock.dds"};
    u32 fileId = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy << " chunks");
        CbMapParams params{.seed = c.cx * 7 + c.cy, .fileId = ++fileId, .chunksX = c.cx, .chunksY = c.cy,
                           .level = c.level, .flagBits = c.flagBits};
        c.tweak(params.terrainParams);
        if (c.names)
            params.terrainNames = names;
        const CbMap built = CbMapBuild(params);
        const CMap* map = Load(built, fileId);
        ASSERT_TRUE(map);
        ASSERT_TRUE(map->terrain);
        EXPECT_EQ(MapGetFlags(), built.flags);
        TrnTest::CheckTerrain(built.terrainParams, built.terrain, map->terrain, built.flags, built.rect[0],
                              built.rect[3]);
        // Under flag bit 3 the first name is the shiny texture's; the rest name the tiles.
        const ITerrain::CTexMgr& tex = map->terrain->texMgr;
        const bool shiny = c.names && (c.flagBits & 0x8);
        EXPECT_EQ(std::u16string(tex.shinyName.Ptr(), tex.shinyName.Ptr() + tex.shinyName.Count()),
                  shiny ? names[0] + u'\0' : std::u16string());
        EXPECT_EQ(tex.tiles.Count(), !c.names ? 1u : shiny ? 2u : 3u);  // none: "SolidWhite"
        // The loaded terrain went to the loaded zones.
        ASSERT_TRUE(map->zones);
        EXPECT_EQ(ZonesTerrain(map), map->terrain);
        MapDestroy();
    }
}

TEST_F(TrnMapTest, MapWithoutTerrainGetsTheFlatDefault) {
    ASSERT_TRUE(m_archive.Ok());
    const CbMap built = CbMapBuild({.seed = 5, .fileId = 80, .chunksX = 3, .chunksY = 2, .terrain = false});
    const CMap* map = Load(built, 80);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->terrain);
    ASSERT_EQ(TrnGetDims(map->terrain).x, 96u);
    ASSERT_EQ(TrnGetDims(map->terrain).y, 64u);
    TiledGridCursor heights, light;
    TrnGetHeightCursor(map->terrain, {0, 0, 97, 65}, &heights);
    TrnGetIntensityCursor(map->terrain, {0, 0, 97, 65}, &light);
    for (u32 i = 0; i < 97 * 65; ++i) {
        ASSERT_EQ(*reinterpret_cast<float*>(heights.value), -100.0f) << i;
        ASSERT_EQ(*light.value, 255) << i;
        TrnGridCursorNextFloat(&heights);
        TrnGridCursorNext(&light);
    }
    ASSERT_TRUE(map->zones);
    EXPECT_EQ(ZonesTerrain(map), map->terrain);
}

TEST_F(TrnMapTest, TheMapsTilesArePreparedOnceInTheArchive) {
    ASSERT_TRUE(m_archive.Ok());
    // Two tiles as the download leaves them unprepared, named by the map.
    std::vector<std::string> raw;
    std::vector<std::u16string> names;
    for (u32 i = 0; i < 2; ++i) {
        raw.push_back(TrnTest::TileFile(TrnTest::TileBlocks(60 + i, 256, 9), GR_FORMAT_DXT3, 256, u"attx"));
        m_archive.Put(500 + i, raw.back());
        names.push_back(TestArchive::Path(500 + i));
    }
    m_archive.WaitIdle();
    CbMapParams params{.seed = 9, .fileId = 90, .chunksX = 2, .chunksY = 1};
    params.terrainParams.tileCount = 3;
    params.terrainNames = names;
    const CbMap built = CbMapBuild(params);
    for (u32 pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(testing::Message() << "load " << pass);
        TestSupport::LogLines log;
        const CMap* map = Load(built, 90);
        ASSERT_TRUE(map);
        EXPECT_EQ(pass ? 0u : 2u, log.Count("Bloating terrain texture"));
        EXPECT_EQ(0u, log.Count("Solid texture substituted"));
        ASSERT_EQ(2u, map->terrain->texMgr.tiles.Count());
        m_archive.WaitIdle();
        MapDestroy();
    }
    for (u32 i = 0; i < 2; ++i)
        EXPECT_EQ(TrnTest::Prepare(raw[i]), m_archive.Get(500 + i)) << i;
}

TEST_F(TrnMapTest, TheDownloadPreparesTilesBesideAMapLoad) {
    ASSERT_TRUE(m_archive.Ok());
    // The content download prepares tiles on the archive writer's thread while the event
    // thread loads a map with tiles of its own: the preparation touches image bits only.
    for (const auto& [id, bytes] : CbRoadTileFiles())
        m_archive.Put(id, bytes);
    m_archive.WaitIdle();
    CbMapParams params{.seed = 4, .fileId = 91, .chunksX = 2, .chunksY = 1};
    params.terrainParams.tileCount = CB_ROAD_TILE_COUNT;
    params.terrainNames = CbRoadTileNames();
    const CbMap built = CbMapBuild(params);
    const std::string& raw = CbRoadTileFiles().begin()->second;
    TArray<u8> first;
    ASSERT_TRUE(MapBloatTileTexture((u32)raw.size(), raw.data(), &first));
    std::atomic<bool> loaded{false};
    std::atomic<u32> prepared{0}, differ{0};
    std::thread download([&] {
        do {
            TArray<u8> out;
            const bool ok = MapBloatTileTexture((u32)raw.size(), raw.data(), &out);
            differ += !ok || out.Count() != first.Count() || memcmp(out.Ptr(), first.Ptr(), first.Count());
            ++prepared;
        } while (!loaded);
    });
    const CMap* map = Load(built, 91);
    loaded = true;
    download.join();
    ASSERT_TRUE(map);
    EXPECT_EQ(CB_ROAD_TILE_COUNT, map->terrain->texMgr.tiles.Count());
    EXPECT_GE(prepared.load(), 1u);
    EXPECT_EQ(0u, differ.load());
}

}  // namespace

}  // namespace TrnMapTests
