// The shore's window, materials, waves, light and drawing on the recording back end: cells built
// and released as the camera crosses cell borders (and kept while it moves inside one), the
// two-stage material judged once with the one-layer one for every cell after a refusal, the wave
// layers against the wave's formulas, the lift by a negative water height, the colour with the
// sun below the horizon, and the cells drawn where the view's chunk mask shows them, with the
// camera at each corner of maps whose sides are multiples of 3,072 or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrStage.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Engine/Map/Shore/ShrTestData.h"
#include "Tests/Support/EnvFixture.h"
#include "Tests/Support/GrRecorder.h"

namespace {

constexpr f32 CELL = 3072;

class ShrMapTest : public EnvTest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        MainWireGraphicsCore();
        GrRecorder::GetScript().onRecord = [this](u32, const u8* record) {
            u32 type;
            std::memcpy(&type, record + 4, 4);
            if (type == DDI_CMD_VALIDATE_SHADER)
                ++m_validations;
        };
    }
    void TearDown() override {
        if (m_shore)
            ShrDestroy(m_shore);
        GrRecorder::GetScript().results.clear();
        GrRecorder::GetScript().onRecord = nullptr;
        Fixture::TearDown();
    }
    // A shore over cols x rows cells (or the rect) with a short open chain in the middle of
    // every cell, waving at the rate.
    CShore* Grid(const MapRect& rect, f32 rate = 0.5f) {
        std::vector<ShrTest::Chain> chains;
        for (f32 y = rect.y0 + CELL / 2; y < rect.y1; y += CELL)
            for (f32 x = rect.x0 + CELL / 2; x < rect.x1; x += CELL)
                chains.push_back({0, 0, 1, rate, {{x, y}, {x + 100, y}}, 0});
        m_shore = ShrTest::Import(rect, ShrTest::Data(chains), ShrTest::Names({u"surf.dds"}));
        return m_shore;
    }
    void Update(f32 x, f32 y, f32 elapsed = 0, f32 water = 0) {
        const f32 eye[3] = {x, y, -500};
        ShrUpdate(m_shore, elapsed, water, eye);
    }
    // The near model of every cell of the store that has one, by grid cell.
    std::map<std::pair<i32, i32>, HGrModel> Built() {
        std::map<std::pair<i32, i32>, HGrModel> out;
        for (i32 y = 0; y < m_shore->gridDims[1]; ++y)
            for (i32 x = 0; x < m_shore->gridDims[0]; ++x)
                if (m_shore->active.Holds(x, y) && ShrCellAt(m_shore, x, y).nearModel)
                    out[{x, y}] = ShrCellAt(m_shore, x, y).nearModel;
        u32 held = 0;
        for (const ShrCell& c : m_shore->ring)
            held += c.nearModel != nullptr;
        EXPECT_EQ(out.size(), held);  // no cell outside the window keeps models
        return out;
    }
    CShore* m_shore = nullptr;
    u32 m_validations = 0;
};

TEST_F(ShrMapTest, TheWindowFollowsTheCamera) {
    ASSERT_TRUE(Grid({0, 0, 20 * CELL, 20 * CELL}));
    Update(10.5f * CELL, 10.5f * CELL);
    auto first = Built();
    ASSERT_EQ(100u, first.size());
    EXPECT_EQ(5, m_shore->active.x0);
    EXPECT_EQ(15, m_shore->active.x1);
    EXPECT_EQ(5, m_shore->active.y0);
    EXPECT_EQ(15, m_shore->active.y1);

    // Within the cell: nothing built or released.
    Update(10.9f * CELL, 10.1f * CELL);
    EXPECT_EQ(first, Built());

    // One cell to the right: column 5 goes, column 15 comes, the rest keep their models.
    Update(11.2f * CELL, 10.1f * CELL);
    auto moved = Built();
    ASSERT_EQ(100u, moved.size());
    for (i32 y = 5; y < 15; ++y) {
        EXPECT_FALSE(moved.count({5, y}));
        EXPECT_TRUE(moved.count({15, y}));
        for (i32 x = 6; x < 15; ++x)
            EXPECT_EQ(first[std::make_pair(x, y)], moved[std::make_pair(x, y)]) << x << " " << y;
    }

    // Outside the map: clamped to the corner, the window stops at the border.
    Update(-1e6f, -1e6f);
    EXPECT_EQ(0, m_shore->camera[0]);
    EXPECT_EQ(0, m_shore->camera[1]);
    auto corner = Built();
    EXPECT_EQ(25u, corner.size());
    Update(-2e6f, -5e5f);
    EXPECT_EQ(corner, Built());
    // The top right corner of the map is in its last cell.
    Update(1e9f, 1e9f);
    EXPECT_EQ(20, m_shore->active.x1);
    EXPECT_EQ(14, m_shore->active.x0);
    EXPECT_EQ(36u, Built().size());
}

TEST_F(ShrMapTest, TheMaterialIsJudgedOnce) {
    auto twoStage = [](HGrModel model, u32 submodel) {
        GrMaterialInfo info;
        GrMaterialGetInfo(GrModelFromHandle(model)->m_submodel[submodel].material, &info);
        EXPECT_EQ(0x40u, info.materialFlags);
        EXPECT_EQ(6u, info.sortOrder);
        return (info.shaderFlags & GR_SHADER_CONSTANT_ARG) != 0;
    };
    for (u32 refuse : {0u, 1u}) {
        SCOPED_TRACE(refuse);
        if (m_shore)
            ShrDestroy(m_shore);
        m_validations = 0;
        GrRecorder::GetScript().results[DDI_CMD_VALIDATE_SHADER] = refuse;
        ASSERT_TRUE(Grid({0, 0, 12 * CELL, 12 * CELL}));
        Update(6.5f * CELL, 6.5f * CELL);
        Update(7.5f * CELL, 7.5f * CELL);
        EXPECT_EQ(1u, m_validations);
        EXPECT_EQ(refuse ? 0u : (u32)SHORE_MATERIAL_ACCEPTED, m_shore->materialFlags);
        const auto built = Built();
        ASSERT_EQ(100u, built.size());
        for (const auto& [cell, model] : built)
            EXPECT_EQ(!refuse, twoStage(model, 0)) << cell.first << " " << cell.second;
        // The texture could not be read: drawn as 128 x 128 (chains outside the window wait).
        u32 sized = 0;
        for (const ShrChain& chain : m_shore->chains)
            if (chain.textureWidth) {
                ++sized;
                EXPECT_EQ(128u, chain.textureWidth);
                EXPECT_EQ(128u, chain.textureHeight);
            }
        EXPECT_EQ(119u, sized);  // the cells of both windows
    }
}

// The wave of a layer at phase p: a = 0.5 + 0.4 (2p)^8 and v = sin(pi p) below 0.5, else
// a = 0.9 cos(pi (p - 0.5)) and v = cos(pi (p - 0.5) / 2); texture offset (u0, 1.0625 v - 1),
// alpha floor(255 a).
struct Wave {
    f32 offset;
    u32 alpha;
};
Wave WaveAt(double phase) {
    const double pi = 3.14159265358979;
    double a, v;
    if (phase < 0.5) {
        a = 0.5 + 0.4 * std::pow(2 * phase, 8);
        v = std::sin(pi * phase);
    } else {
        a = 0.9 * std::cos(pi * (phase - 0.5));
        v = std::cos(pi * (phase - 0.5) / 2);
    }
    return {(f32)(1.0625 * v - 1), (u32)std::clamp(std::floor(255 * a), 0.0, 255.0)};
}

TEST_F(ShrMapTest, WavesAndLift) {
    // Three chains in one cell: held still, 0.4 waves a second (period 2.5), 2 a second.
    std::vector<ShrTest::Chain> chains;
    const f32 rates[3] = {0, 0.4f, 2};
    for (u32 k = 0; k < 3; ++k)
        chains.push_back({0, 0, 1, rates[k], {{100, 100 + 200 * (f32)k}, {300, 100 + 200 * (f32)k}}, 0});
    m_shore =
        ShrTest::Import({0, 0, 2 * CELL, 2 * CELL}, ShrTest::Data(chains), ShrTest::Names({u"surf.dds"}));
    ASSERT_TRUE(m_shore);
    const struct {
        f32 elapsed, water, lift;
    } frames[] = {{0.3f, 5, 0}, {0.65f, -5, -5}, {1.1f, 0, 0}, {0.2f, -12.5f, -12.5f}};
    double time = 0;
    for (const auto& f : frames) {
        time += f.elapsed;
        SCOPED_TRACE(time);
        Update(500, 500, f.elapsed, f.water);
        const ShrCell& cell = ShrCellAt(m_shore, 0, 0);
        ASSERT_TRUE(cell.nearModel);
        ASSERT_EQ(3u, cell.periods.size());
        for (HGrModel model : {cell.nearModel, cell.farModel}) {
            CGrMatrix world;
            ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(model), 0, &world));
            EXPECT_EQ(f.lift, world.m[2][3]);
        }
        for (u32 k = 0; k < 3; ++k) {
            const double period = rates[k] ? 1.0 / rates[k] : 0;
            const double nearPhase = period ? std::fmod(time / period, 1) : 0.5;
            const double farPhase = period ? std::fmod((time + period / 2) / period, 1) : 0.5;
            const struct {
                HGrModel model;
                double phase;
                f32 u0;
            } layers[] = {{cell.nearModel, nearPhase, 0}, {cell.farModel, farPhase, -0.65f}};
            for (const auto& layer : layers) {
                const Wave w = WaveAt(layer.phase);
                u32 count;
                const CGrMatrix* transforms;
                GrModelGetTextureTransforms(GrModelFromHandle(layer.model), &count, &transforms);
                ASSERT_EQ(3u, count);
                EXPECT_NEAR(layer.u0, transforms[k].m[0][3], 1e-6) << k;
                EXPECT_NEAR(w.offset, transforms[k].m[1][3], 1e-4) << k;
                const u32 color = GrModelFromHandle(layer.model)->m_submodel[k].rec.color;
                EXPECT_NEAR((double)w.alpha, (double)(color >> 24), 1) << k;
                EXPECT_EQ(0xFFFFFFu, color & 0xFFFFFF) << k;
            }
        }
        // Held still: a = 0.9, v = 1 in both layers.
        EXPECT_EQ(229u, GrModelFromHandle(cell.nearModel)->m_submodel[0].rec.color >> 24);
        EXPECT_EQ(229u, GrModelFromHandle(cell.farModel)->m_submodel[0].rec.color >> 24);
    }
}

TEST_F(ShrMapTest, LightingStopsAtZero) {
    m_shore = ShrCreate({0, 0, CELL, CELL});
    const struct {
        f32 dz;
        u8 light, ambient;
        f32 intensity, ambientIntensity;
        u8 expected;
    } cases[] = {
        {1, 100, 0, 1.005f, 0, 100},     // the sun overhead: floor(100.5)
        {0.5f, 200, 101, 1, 0.5f, 150},  // floor(255 (200 / 255 x 0.5 + 50.5 / 255)) = 150
        {-0.5f, 255, 51, 1, 1, 0},       // the sun below the horizon outweighs the ambient light
        {-1, 255, 0, 2, 0, 0},          {1, 255, 255, 2, 1, 255},  // past 255 stops there
    };
    for (const auto& c : cases) {
        const f32 direction[3] = {0, std::sqrt(1 - c.dz * c.dz), c.dz};
        const u8 light[3] = {c.light, c.light, 0}, ambient[3] = {c.ambient, 0, c.ambient};
        ShrSetLighting(m_shore, direction, light, c.intensity, ambient, c.ambientIntensity);
        EXPECT_EQ(c.expected, m_shore->color[0]) << c.dz;
    }
}

// The cells drawn under a mask of chunks laid out as the map's visibility grid lays it out: a
// 25-cell window whose corner is 12 chunks before the camera's chunk (columns from x0, rows
// down from y1). With every bit set every built cell is drawn; with one bit set, exactly the
// built cells that overlap its chunk.
TEST_F(ShrMapTest, DrawnWhereTheMaskShows) {
    const MapRect rects[] = {{0, 0, 10 * CELL, 10 * CELL},
                             {-1000, 500, -1000 + 10.5f * CELL, 500 + 9.3f * CELL},
                             {0, 0, 3.6f * CELL, 2.2f * CELL}};
    for (const MapRect& rect : rects) {
        const f32 corners[5][2] = {{rect.x0, rect.y0},
                                   {rect.x1, rect.y0},
                                   {rect.x0, rect.y1},
                                   {rect.x1, rect.y1},
                                   {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2}};
        if (m_shore)
            ShrDestroy(m_shore);
        ASSERT_TRUE(Grid(rect));
        for (const auto& at : corners) {
            SCOPED_TRACE(testing::Message() << rect.x1 << " " << at[0] << " " << at[1]);
            Update(at[0], at[1]);
            const i64 col = (i64)std::floor((at[0] - rect.x0) / CELL),
                      row = (i64)std::floor((rect.y1 - at[1]) / CELL);
            u32 mask[25];
            ShrVisWindow vis{mask, 25, 1, col - 12, row - 12};
            std::fill(std::begin(mask), std::end(mask), (1u << 25) - 1);
            TArray<HGrModel> models;
            ShrDraw(m_shore, vis, &models);
            const auto built = Built();
            EXPECT_FALSE(built.empty());
            EXPECT_EQ(2 * built.size(), models.Count());

            // One chunk of the window at a time: exactly the built cells that overlap it.
            for (u32 j = 0; j < 25; ++j)
                for (u32 i = 0; i < 25; ++i) {
                    std::fill(std::begin(mask), std::end(mask), 0u);
                    mask[j] = 1u << i;
                    models.SetCount(0);
                    ShrDraw(m_shore, vis, &models);
                    // Chunk (c, k): x in [x0 + 3072 c, + 3072), y in (y1 - 3072 (k + 1), y1 - 3072 k].
                    const f32 cx0 = rect.x0 + CELL * (f32)(vis.col0 + i),
                              cy1 = rect.y1 - CELL * (f32)(vis.row0 + j);
                    u32 expected = 0;
                    for (const auto& [cell, model] : built) {
                        const f32 x0 = rect.x0 + CELL * (f32)cell.first,
                                  y0 = rect.y0 + CELL * (f32)cell.second;
                        const bool overlaps = std::max(x0, cx0) < std::min(x0 + CELL, cx0 + CELL) &&
                                              std::max(y0, cy1 - CELL) < std::min(y0 + CELL, cy1);
                        if (overlaps) {
                            ++expected;
                            EXPECT_NE(models.Ptr() + models.Count(),
                                      std::find(models.Ptr(), models.Ptr() + models.Count(), model));
                        }
                    }
                    ASSERT_EQ(2 * expected, models.Count()) << i << " " << j;
                }
        }
    }
}

}  // namespace
