// The builder's zones: its Stripped data from any seed bloats and loads, places props at every
// level around a camera, and a builder map that carries zones loads them through the map loader.
#include <gtest/gtest.h>

#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbZones.h"

namespace ZnTests {

namespace {

using namespace IZones;

// Two tests take the content builder's output through the engine's own loading code. The first
// bloats stripped zone data for six seeds, loads it directly, updates it around a camera and
// counts the props in each level's active rect. The second stores a whole map in a test archive
// and lets MapLoad bring its zones in. The fixture wires the graphics core before each test and
// clears the hooks afterwards.
class ZnBuilderTest : public ::testing::Test {
protected:
    void SetUp() override { MainWireGraphicsCore(); }
    // Goes first, so the map the loader test leaves alive is released while the graphics hooks are
    // still set.
    void TearDown() override {
        MapDestroy();
        GrMaterialSetSlots(nullptr);
        GrSetModuleProcs(nullptr);
        GrTextureSetImageProcs(nullptr);
        FrameSetFontProcs(nullptr);
    }
};

TEST_F(ZnBuilderTest, BuilderZonesLoadAndPlaceAtEveryLevel) {
    const MapRect rect = {-6144, 0, 6144, 9216};
    for (u32 seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        // The last argument grows with the seed, from 3 for seed 1 to 8 for seed 6.
        const CbZones built = CbZonesBuild(seed, rect, 2 + seed);
        TArray<u8> bloated;
        ASSERT_TRUE(ZnBloat(rect, 0, (u32)built.stripped.size(), built.stripped.data(), &bloated));
        CZones* zones = ZnLoad(rect, 0, bloated.Count(), bloated.Ptr(), built.names.c_str());
        ASSERT_NE(nullptr, zones);
        EXPECT_EQ(built.zoneCount, zones->set.zones.Count());
        // 100 vertices is the most the bloat keeps, so this zone sits exactly on the limit and
        // must survive.
        EXPECT_EQ(100u, zones->set.zones[1]->vertexCount);
        const f32 eye[3] = {0, 4600, -200}, focus[3] = {100, 4700, 0};
        ZnUpdate(zones, eye, focus);
        u32 levels = 0;
        for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level) {
            const ChunkRect& a = zones->map.levels[level].active;
            u32 props = 0;
            for (i32 y = a.y0; y < a.y1; ++y) {
                for (i32 x = a.x0; x < a.x1; ++x) {
                    u32 count, slots;
                    ZnGetChunkProps(&zones->map, level, x, y, &count, &slots);
                    props += count;
                }
            }
            // A level counts once however many props it holds; at least four levels must have
            // some.
            levels += props > 0;
        }
        EXPECT_GE(levels, 4u);
        TArray<ZnPlacement> placements;
        ZnGetPlacements(zones, 1, false, &placements);
        EXPECT_GT(placements.Count(), 0u);
        ZnDestroy(zones);
    }
}

TEST_F(ZnBuilderTest, BuilderMapCarriesItsZonesThroughTheLoader) {
    TestSupport::TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    const CbMap built = CbMapBuild({.seed = 9, .fileId = 91, .chunksX = 3, .chunksY = 2, .zones = 7});
    archive.Put(91, built.bytes, 0);
    ASSERT_TRUE(MapLoad(TestSupport::TestArchive::Path(91).c_str()));
    // The map is looked up only once the archive is idle, after its reads have finished.
    archive.WaitIdle();
    const CMap* map = MapGetCurrent();
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->zones);
    const CZones* zones = (const CZones*)map->zones;
    EXPECT_EQ(7u, zones->set.zones.Count());
    EXPECT_EQ(map->terrain, zones->set.terrain);
}

}  // namespace

}  // namespace ZnTests
