// Ground cover: the atlas packing of cluster textures (smallest atlas, the largest and the
// budget), the clusters' distance fade, and clusters built for the level-0 props of a window
// from models that stand in as upright quads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Zones/ZnCluster.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Engine/Map/Zones/ZnTestData.h"
#include "Tests/Support/LogLines.h"

namespace ZnTests {

namespace {

using namespace IZones;

// Pack gives ZnAtlasPack a list of texture sizes and returns the atlas size, the corners and the
// success flag together, which the atlas tests check for size, bounds and overlap. The fade test
// sets a camera and a cluster by hand and reads back the alpha. The build test runs the whole
// path: zone data is bloated and loaded, which makes the cluster models and their atlas, then
// ZnUpdate builds a cluster for each covered block near the camera.
struct Packed {
    u32 atlas[2];
    std::vector<std::array<u32, 2>> positions;
    bool ok;
};

Packed Pack(const std::vector<std::array<u32, 2>>& sizes) {
    Packed p;
    // One position per texture has to exist before the call, because the packer writes through the
    // raw pointer. The casts treat each array of two u32 as a plain pair.
    p.positions.resize(sizes.size());
    p.ok =
        ZnAtlasPack((u32)sizes.size(), (const u32(*)[2])sizes.data(), p.atlas, (u32(*)[2])p.positions.data());
    return p;
}

TEST(ZnAtlasTest, TexturesPackIntoTheSmallestAtlasOfTheTable) {
    const Packed one = Pack({{8, 8}});
    EXPECT_TRUE(one.ok);
    EXPECT_EQ(16u, one.atlas[0]);
    EXPECT_EQ(8u, one.atlas[1]);

    const Packed two = Pack({{512, 512}, {512, 512}});
    EXPECT_EQ(1024u, two.atlas[0]);
    EXPECT_EQ(512u, two.atlas[1]);
    // Sorted because either texture may take the left half; only the set of corners matters.
    std::vector<std::array<u32, 2>> corners = two.positions;
    std::sort(corners.begin(), corners.end());
    EXPECT_EQ((std::vector<std::array<u32, 2>>{{0, 0}, {512, 0}}), corners);

    // 16 textures of 512 x 512 have exactly the area of a 2048 x 2048 atlas, so no texel is spare.
    const Packed full = Pack(std::vector<std::array<u32, 2>>(16, {512, 512}));
    EXPECT_TRUE(full.ok);
    EXPECT_EQ(2048u, full.atlas[0]);
    EXPECT_EQ(2048u, full.atlas[1]);

    TestSupport::LogLines log;
    // One texture past the budget fails the whole pack: the atlas keeps its largest size, but
    // every position is zero, even for the sixteen that would fit.
    const Packed over = Pack(std::vector<std::array<u32, 2>>(17, {512, 512}));
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(1u, log.Count("Maximum groundcover texture budget exceeded"));
    EXPECT_EQ(2048u, over.atlas[0]);
    EXPECT_EQ(2048u, over.atlas[1]);
    for (const auto& p : over.positions)
        EXPECT_EQ((std::array<u32, 2>{0, 0}), p);
}

// Any mix of the table's sizes: every texture inside the atlas, none overlapping another.
TEST(ZnAtlasTest, MixedSizesNeverOverlap) {
    const u32 table[13][2] = {{8, 8},     {16, 8},    {16, 16},   {32, 16},   {32, 32},   {64, 32},  {64, 64},
                              {128, 64},  {128, 128}, {256, 128}, {256, 256}, {512, 256}, {512, 512}};
    // The fixed seed makes every run test the same forty mixes.
    std::mt19937 rng(11);
    for (u32 round = 0; round < 40; ++round) {
        std::vector<std::array<u32, 2>> sizes(1 + rng() % 64);
        for (auto& s : sizes) {
            // Only the first 11 sizes are drawn, up to 256 x 256. Even 64 of those fill just 2048
            // x 2048, so the budget is never exceeded by area.
            const u32 k = rng() % 11;
            s = {table[k][0], table[k][1]};
        }
        const Packed p = Pack(sizes);
        ASSERT_TRUE(p.ok);
        // One counter per 8 x 8 cell is enough, since every side in the table is a multiple of 8.
        std::vector<u8> used(p.atlas[0] / 8 * (p.atlas[1] / 8), 0);
        for (size_t i = 0; i < sizes.size(); ++i) {
            // The bounds are asserted before the marking loop, which would otherwise index past
            // the end of the counters.
            ASSERT_LE(p.positions[i][0] + sizes[i][0], p.atlas[0]);
            ASSERT_LE(p.positions[i][1] + sizes[i][1], p.atlas[1]);
            for (u32 y = p.positions[i][1] / 8; y < (p.positions[i][1] + sizes[i][1]) / 8; ++y)
                for (u32 x = p.positions[i][0] / 8; x < (p.positions[i][0] + sizes[i][0]) / 8; ++x)
                    ASSERT_EQ(0, used[y * (p.atlas[0] / 8) + x]++) << "round " << round;
        }
    }
}

TEST(ZnClusterFadeTest, AlphaIsZeroAtTheRangeAndFullWithinTheFadeStart) {
    CZoneMap map;
    map.detail = 1;
    struct Case {
        f32 distance;
        u32 alpha;
    };
    // At detail 1 the fade runs from 1440 to 2208. At 1824 half of those 768 units are left, and
    // 0.5 * 255 = 127.5 gives 128. Distances outside the span stay at 0 or 255.
    const Case cases[] = {{2208, 0}, {2300, 0}, {1440, 255}, {10, 255}, {1824, 128}};
    for (const Case& c : cases) {
        Cluster cluster;
        cluster.centre[0] = 1000 + c.distance;
        cluster.centre[1] = 500;
        // A value no case expects, so a fade that leaves alpha untouched fails.
        cluster.alpha = 77;
        map.camera[0] = 1000;
        map.camera[1] = 500;
        ZnClusterFade(&map, &cluster);
        EXPECT_EQ(c.alpha, cluster.alpha) << c.distance;
    }
}

class ZnClusterBuildTest : public ::testing::Test {
protected:
    void SetUp() override { MainWireGraphicsCore(); }
    void TearDown() override {
        GrMaterialSetSlots(nullptr);
        GrSetModuleProcs(nullptr);
        GrTextureSetImageProcs(nullptr);
        FrameSetFontProcs(nullptr);
    }
};

// Models that are no cluster models get the white placeholder quad; each block with ground
// cover gets a cluster model, blocks without none.
TEST_F(ZnClusterBuildTest, BlocksWithGroundCoverGetAClusterModel) {
    const MapRect rect = {0, 0, 6144, 6144};
    DataSpec spec;
    LayerSpec cover;
    cover.radius = 4;
    cover.pattern = 4;
    cover.models = {u"Models\\grass.mdl", u"Models\\fern.mdl"};
    cover.cumulative = {0.5f, 1};
    cover.flags = {0, 0};
    spec.defs.push_back({1, {cover}});
    spec.zones = {{1, 0, 65535, Rect(0, 0, 1536, 6144)}};
    const std::string bloated = Bloat(rect, spec);
    const std::u16string names = Names(spec);
    CZones* zones = ZnLoad(rect, 0, (u32)bloated.size(), bloated.data(), names.c_str());
    ASSERT_NE(nullptr, zones);
    ASSERT_EQ(3u, zones->map.clusterModels.Count());  // record 0 unused
    EXPECT_NE(nullptr, zones->map.atlas);
    EXPECT_EQ(16.0f / 32, zones->map.clusterModels[1].u[0]);  // 16 x 16 textures in a 32 x 16 atlas
    // Each stands in as an upright quad 32 wide and 32 high on the ground (z grows downward).
    for (u32 i = 1; i <= 2; ++i) {
        const ClusterModelRec& rec = zones->map.clusterModels[i];
        EXPECT_EQ(0u, rec.flags);
        const GrGeosetData& d = GrGeosetFromHandle(rec.geoset)->Data();
        ASSERT_EQ(4u, d.vertexCount);
        std::vector<std::array<f32, 3>> corners;
        for (u32 v = 0; v < 4; ++v) {
            std::array<f32, 3> p;
            // The position is the first three floats of each vertex; the stride comes from the
            // geoset.
            std::memcpy(p.data(), d.vertices.Ptr() + v * d.vertexSize, sizeof p);
            corners.push_back(p);
        }
        std::sort(corners.begin(), corners.end());
        EXPECT_EQ((std::vector<std::array<f32, 3>>{{-16, 0, -32}, {-16, 0, 0}, {16, 0, -32}, {16, 0, 0}}), corners);
    }
    // The eye stands west of the zone's edge at x = 1536, near enough for the window to hold
    // blocks on both sides of it.
    const f32 eye[3] = {1000, 3000, -100}, focus[3] = {1100, 3100, 0};
    ZnUpdate(zones, eye, focus);
    const LevelGrid& grid = zones->map.levels[0];
    u32 withModel = 0, without = 0;
    // A block is 4 x 4 chunks of 96 units, so each step moves 384 units to the next block's
    // corner.
    for (i32 y = grid.active.y0; y < grid.active.y1; y += 4) {
        for (i32 x = grid.active.x0; x < grid.active.x1; x += 4) {
            const Cluster* cluster = ClusterOf(&zones->map, x, y);
            // The zone ends at 1536 = 4 * 384, on a block border, so no block is partly covered.
            const bool covered = x * 96 < 1536;
            EXPECT_EQ(covered, cluster->model != nullptr) << x << ", " << y;
            if (cluster->model) {
                ++withModel;
                EXPECT_EQ(x * 96.0f + 192, cluster->centre[0]);
                EXPECT_EQ(255u, cluster->alpha);
            } else {
                ++without;
            }
        }
    }
    // Without these two counts, an empty window or one on a single side of the edge would pass the
    // loop unnoticed.
    EXPECT_GT(withModel, 0u);
    EXPECT_GT(without, 0u);
    ZnDestroy(zones);
}

}  // namespace

}  // namespace ZnTests
