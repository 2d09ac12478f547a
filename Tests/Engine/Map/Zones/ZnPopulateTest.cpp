// Zone population against values worked from the seeded procedure: a layer of pattern 4 fills
// every slot at its fixed offset, and layers of pattern 0 give what an independent run of the
// minimal-standard generator over the slots gives, two layers of a zone restarting one seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Tests/Engine/Map/Zones/ZnTestData.h"
#include "Tests/Support/TerrainFake.h"

namespace ZnTests {

namespace {

using namespace IZones;

const MapRect POP_MAP = {0, 0, 6144, 6144};
constexpr f32 SLOT[5][2] = {{0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};

using Placed = std::tuple<f32, f32, f32, f32, f32>;  // x, y, forward x, forward y, scale

// The generator the procedure names, stepped here in the order the slot loop draws.
struct Peer {
    CParkMiller gen;
    explicit Peer(u32 seed) { RandomParkMillerSeed(&gen, seed); }
    f32 Next() { return RandomParkMillerFloat(&gen); }
};

CZones* LoadSpec(const DataSpec& spec) {
    const std::string bloated = Bloat(POP_MAP, spec);
    const std::u16string names = Names(spec);
    return bloated.empty() ? nullptr : ZnLoad(POP_MAP, 0, (u32)bloated.size(), bloated.data(), names.c_str());
}

std::vector<Placed> Export(CZones* zones) {
    TArray<ZnPlacement> placements;
    ZnGetPlacements(zones, 1, false, &placements);
    std::vector<Placed> out;
    for (const ZnPlacement& p : placements)
        out.emplace_back(p.position[0], p.position[1], p.forward[0], p.forward[1], p.scale);
    std::sort(out.begin(), out.end());
    return out;
}

// A zone over the whole map: every level-1 chunk is inside, no disc test runs.
ZoneSpec Everywhere(u32 seed) {
    return {1, seed, 65535, Rect(-1000, -1000, 7144, 7144)};
}

TEST(ZnPopulateTest, PatternFourWithDensityOneFillsEverySlotAtSpanLessRadius) {
    DataSpec spec;
    LayerSpec layer;
    layer.pattern = 4;
    layer.radius = 12;
    spec.defs.push_back({1, {layer}});
    spec.zones = {Everywhere(9)};
    CZones* zones = LoadSpec(spec);
    ASSERT_NE(nullptr, zones);
    std::vector<std::pair<f32, f32>> expected;
    const f32 offset = 0.4f * 192 - 12;  // span - r
    for (i32 cy = 0; cy < 32; ++cy)
        for (i32 cx = 0; cx < 32; ++cx)
            for (const auto& slot : SLOT) {
                const f32 x = cx * 192.0f + slot[0] * 192 + offset, y = cy * 192.0f + slot[1] * 192 + offset;
                if (x < POP_MAP.x1 && y < POP_MAP.y1)
                    expected.emplace_back(x, y);
            }
    std::vector<std::pair<f32, f32>> placed;
    for (const Placed& p : Export(zones))
        placed.emplace_back(std::get<0>(p), std::get<1>(p));
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(expected.size(), placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_NEAR(expected[i].first, placed[i].first, 1e-3f);
        EXPECT_NEAR(expected[i].second, placed[i].second, 1e-3f);
    }
    ZnDestroy(zones);
}

// The slot loop worked through by hand: per layer the seed of the chunk,
// level and zone; per free slot the pattern value, the density draw, two offsets, the model
// draw, the angle and the scale.
std::vector<Placed> Worked(const std::vector<LayerSpec>& layers, u32 zoneSeed) {
    std::vector<Placed> out;
    const u32 level = 1;
    const f32 size = 192, span = 0.4f * size;
    for (i32 cy = 0; cy < 32; ++cy) {
        for (i32 cx = 0; cx < 32; ++cx) {
            u32 taken = 0;
            for (const LayerSpec& layer : layers) {
                Peer gen(((((u32)cx << 4 ^ (u32)cy) << 8 ^ level) << 12) ^ zoneSeed);
                const f32 r = layer.radius, jitter = span - 2 * r;
                for (u32 i = 0; i < 5; ++i) {
                    if (taken & (1u << i))
                        continue;
                    const f32 c = gen.Next();
                    if (gen.Next() > layer.density * c)
                        continue;
                    const f32 ox = gen.Next() * jitter + r;
                    const f32 oy = gen.Next() * jitter + r;
                    const f32 x = cx * size + SLOT[i][0] * size + ox, y = cy * size + SLOT[i][1] * size + oy;
                    gen.Next();  // the model
                    if (!(x < POP_MAP.x1 && y < POP_MAP.y1))
                        continue;
                    const f32 angle = gen.Next() * 6.2831855f;
                    f32 scale = 1;
                    if (layer.scale != 0) {
                        const f32 t = 2 * gen.Next();
                        scale = std::nearbyint((1 + layer.scale * (t - 1)) * 250) * 0.004f;
                    }
                    out.emplace_back(x, y, angle == 0 ? 0 : std::cos(angle), angle == 0 ? 1 : std::sin(angle), scale);
                    taken |= 1u << i;
                }
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ZnPopulateTest, LayersOfAZoneRestartOneSeedAsWorkedByHand) {
    LayerSpec first, second;
    first.density = 0.7f;
    first.radius = 11;
    second.density = 0.9f;
    second.radius = 15;
    second.scale = 0.5f;
    second.models = {u"Models\\bush.mdl", u"Models\\rock.mdl"};
    second.cumulative = {0.5f, 1.0f};
    second.flags = {0, 0};
    for (u32 seed : {0u, 77u}) {
        SCOPED_TRACE(seed);
        DataSpec spec;
        spec.defs.push_back({1, {first, second}});
        spec.zones = {Everywhere(seed)};
        CZones* zones = LoadSpec(spec);
        ASSERT_NE(nullptr, zones);
        const std::vector<Placed> placed = Export(zones);
        const std::vector<Placed> worked = Worked({first, second}, seed);
        EXPECT_GT(worked.size(), 2000u);
        EXPECT_EQ(worked, placed);
        ZnDestroy(zones);
    }
}

// The noise lattice: bilinear between table entries, wrapping every 16 points.
TEST(ZnPopulateTest, NoiseInterpolatesTheWrappingLattice) {
    EXPECT_EQ(NOISE_TABLE[0], ZnNoise(0, 0, 0.5f));
    EXPECT_FLOAT_EQ((NOISE_TABLE[0] + NOISE_TABLE[1]) / 2, ZnNoise(1, 0, 0.5f));
    EXPECT_FLOAT_EQ(NOISE_TABLE[15 + 16 * 15], ZnNoise(-2, -2, 0.5f));  // the lattice wraps
    f32 sum = 0;
    for (f32 v : NOISE_TABLE) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 0.989f);
        sum += v;
    }
    EXPECT_NEAR(0.5f, sum / 256, 0.01f);
}

// The site rules on the flat default ground (z grows downward: a water level of -25,000 lies
// far above it, one of 24,999 far below), a model at the water level standing on it, and an
// aligned model standing on the ground's normal.
TEST(ZnPopulateTest, WaterSlopeAndTileRulesOnFlatGround) {
    CTerrain* terrain = TrnCreateDefault({POP_MAP.x0, POP_MAP.y0, POP_MAP.x1, POP_MAP.y1}, 0);
    ASSERT_NE(nullptr, terrain);
    f32 ground = 1;
    ASSERT_TRUE(TrnQueryAltitude(terrain, {3000, 3000, 0}, &ground, nullptr));
    struct Case {
        u32 flags, waterCode;
        bool placed;
        f32 z;
    };
    const Case cases[] = {
        {0, 65535, true, 0},          {0, 0, false, 0},           {0x001, 0, true, 0},
        {0x040, 0, true, -25000},     {0x040, 65535, false, 0},   {0x080, 0, true, 0},
        {0x100, 0, true, 0},          {0x100, 65535, false, 0},   {0x010, 65535, true, 0},
        {0x008, 65535, false, 0},     {0x400, 65535, false, 0},   {0x804, 65535, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " water " << c.waterCode);
        DataSpec spec;
        LayerSpec layer;
        layer.pattern = 4;
        layer.flags = {c.flags};
        spec.defs.push_back({1, {layer}});
        spec.zones = {{1, 0, c.waterCode, Rect(-1000, -1000, 7144, 7144)}};
        CZones* zones = LoadSpec(spec);
        ASSERT_NE(nullptr, zones);
        ZnSetTerrain(zones, terrain);
        TArray<ZnPlacement> placements;
        ZnGetPlacements(zones, 1, false, &placements);
        EXPECT_EQ(c.placed, placements.Count() > 0);
        for (const ZnPlacement& p : placements) {
            EXPECT_EQ(c.z ? c.z : ground, p.position[2]);
            f32 up[3] = {0, 0, -1};
            if (c.flags & 0x004)  // aligned: the ground's normal
                TrnQueryNormal(terrain, p.position[0], p.position[1], up);
            for (u32 k = 0; k < 3; ++k)
                ASSERT_NEAR(up[k], p.up[k], 1e-5f);
        }
        ZnDestroy(zones);
    }
    TrnDestroy(terrain);
}

// The slope rules on planes of 25, 45 and 70 degrees: gentle models stand only below 30
// degrees, steep ones only above 60; a steep model stands upright facing down its slope, so
// that on a ridge the two faces' models look away from each other.
TEST(ZnPopulateTest, SlopeRulesOnPlanesAndARidge) {
    using TestSupport::TerrainShape;
    const struct {
        TerrainShape shape;
        u32 flags;
        bool placed;
    } cases[] = {
        {TerrainShape::PLANE_25, 0, true},      {TerrainShape::PLANE_45, 0, true},
        {TerrainShape::PLANE_70, 0, true},      {TerrainShape::PLANE_25, 0x010, true},
        {TerrainShape::PLANE_45, 0x010, false}, {TerrainShape::PLANE_70, 0x010, false},
        {TerrainShape::PLANE_25, 0x008, false}, {TerrainShape::PLANE_45, 0x008, false},
        {TerrainShape::PLANE_70, 0x008, true},  {TerrainShape::RIDGE, 0x008, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << (int)c.shape << " flags " << c.flags);
        CTerrain* terrain = TestSupport::TerrainFakeCreate(POP_MAP, c.shape);
        ASSERT_NE(nullptr, terrain);
        DataSpec spec;
        LayerSpec layer;
        layer.pattern = 4;
        layer.flags = {c.flags};
        spec.defs.push_back({1, {layer}});
        spec.zones = {{1, 0, 65535, Rect(-1000, -1000, 7144, 7144)}};
        CZones* zones = LoadSpec(spec);
        ASSERT_NE(nullptr, zones);
        ZnSetTerrain(zones, terrain);
        TArray<ZnPlacement> placements;
        ZnGetPlacements(zones, 1, false, &placements);
        EXPECT_EQ(c.placed, placements.Count() > 0);
        const f32 crest = (POP_MAP.x0 + POP_MAP.x1) / 2.0f;
        for (const ZnPlacement& p : placements) {
            if (!(c.flags & 0x008))
                continue;
            // Down the slope: away from the crest, or toward -x on the plane rising toward +x.
            const f32 down = c.shape == TerrainShape::RIDGE ? (p.position[0] < crest ? -1.0f : 1.0f) : -1.0f;
            if (std::abs(p.position[0] - crest) < 2 * CHUNK_UNITS && c.shape == TerrainShape::RIDGE)
                continue;  // the crest's own cells
            ASSERT_NEAR(down, p.forward[0], 1e-3f) << p.position[0];
            ASSERT_NEAR(0, p.forward[1], 1e-3f);
            ASSERT_NEAR(0, p.forward[2], 1e-6f);
            ASSERT_EQ(-1.0f, p.up[2]);
        }
        ZnDestroy(zones);
        TrnDestroy(terrain);
    }
}

// The water rules in a basin whose bottom lies 300 below the water level (z 0) and whose rim
// stands 300 above it: models under water stand only where the ground of their site lies at
// or below the level, deep-water models 120 below it, the others 16 above it.
TEST(ZnPopulateTest, WaterRulesInABasin) {
    using TestSupport::TerrainShape;
    CTerrain* terrain = TestSupport::TerrainFakeCreate(POP_MAP, TerrainShape::BASIN);
    ASSERT_NE(nullptr, terrain);
    constexpr u32 WATER_AT_ZERO = 32768;  // -25,000 + 32,768 x 0.762939453125
    const struct {
        u32 flags;
        f32 lowest, highest;  // the ground's z where they stand
    } cases[] = {{0x080, 0, 1e9f}, {0x100, 120, 1e9f}, {0, -1e9f, -16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        DataSpec spec;
        LayerSpec layer;
        layer.pattern = 4;
        layer.flags = {c.flags};
        spec.defs.push_back({1, {layer}});
        spec.zones = {{1, 0, WATER_AT_ZERO, Rect(-1000, -1000, 7144, 7144)}};
        CZones* zones = LoadSpec(spec);
        ASSERT_NE(nullptr, zones);
        ZnSetTerrain(zones, terrain);
        TArray<ZnPlacement> placements;
        ZnGetPlacements(zones, 1, false, &placements);
        EXPECT_GT(placements.Count(), 10u);
        for (const ZnPlacement& p : placements) {
            const f32 ground = TestSupport::TerrainFakeHeight(POP_MAP, TerrainShape::BASIN, p.position[0], p.position[1]);
            ASSERT_GE(ground, c.lowest) << p.position[0] << ", " << p.position[1];
            ASSERT_LE(ground, c.highest) << p.position[0] << ", " << p.position[1];
        }
        ZnDestroy(zones);
    }
    TrnDestroy(terrain);
}

}  // namespace

}  // namespace ZnTests
