// The visibility grid on analytic height fields written into a default map's terrain and on
// builder maps: what the rays see over flat ground, behind a ridge and on a lake, against
// results worked out by hand; the levels as 2 x 2 ORs; the work skipped when nothing moved;
// the window near the map's corner; and the view's mask through the graphics core's culling.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "Engine/Gr/GrCull.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Terrain/TrnInt.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Support/GrFake.h"

namespace MapVisTests {

namespace {

constexpr u32 CAMERA = 192;  // the camera cell of an eye in the first half of its chunk's first cell pair

bool Bit(const u32* bits, u32 words, u32 col, u32 row) {
    return (bits[row * words + col / 32] >> (col % 32)) & 1;
}

u32 Ring(u32 col, u32 row) {
    const i32 dx = std::abs((i32)col - (i32)CAMERA), dy = std::abs((i32)row - (i32)CAMERA);
    return (u32)std::max(dx, dy);
}

class MapVisTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapVisResetCache();
        MapVisGetStats() = MapVisStats{};
        // A view straight down from far above that takes in the whole window.
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.5707964f, 200000, 1, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{0, 0, -100000}, GrVec3{0, 0, 0}, GrVec3{0, 1, 0});
    }
    void TearDown() override {
        if (m_map)
            MapFree(m_map);
        MapVisResetCache();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    }
    // A default map of chunks x chunks, its rect centred on the origin.
    CTerrain* Make(u32 chunks) {
        MsProgress progress;
        m_map = MapCreateDefault(MAP_TYPE_CLIENT, {3072.0f * chunks, 3072.0f * chunks}, &progress);
        return m_map->terrain;
    }
    // Heights of every vertex (x, y) of the terrain.
    void Heights(const std::function<float(u32, u32)>& f) {
        CTerrain* t = m_map->terrain;
        for (u32 y = 0; y <= t->dims.y; ++y)
            for (u32 x = 0; x <= t->dims.x; ++x)
                *ITerrain::GridFloat(t->mapMgr.heights, x, y) = f(x, y);
    }
    void Update(float x, float y, float z, float water, bool* reflection = nullptr) {
        const f32 eye[3] = {x, y, z};
        bool changed = false, reflects = false;
        MapVisUpdate(m_map, eye, water, &changed, &reflects);
        if (reflection)
            *reflection = reflects;
    }

    MapTest::RecorderScope m_recorders;
    GrFake::ScopedDevice m_device;  // the view the culling reads
    CMap* m_map = nullptr;
};

// The window's outer ring is a wall that no ray enters.
bool Edge(u32 col, u32 row) {
    return !col || !row || col == MAP_CX - 1 || row == MAP_CY - 1;
}

// On a 32 x 32-chunk map the eye at (100, -100) stands in terrain cell (513, 513), the window's
// corner is cell (128, 128) and the camera cell is (192, 192), whose middle vertex is (513, 513).
constexpr float EYE_X = 100, EYE_Y = -100;
u32 VertexRing(u32 x, u32 y) {
    return (u32)std::max(std::abs((i32)x - 513), std::abs((i32)y - 513));
}

}  // namespace

TEST_F(MapVisTest, FlatGroundIsVisibleEverywhereInTheMap) {
    for (u32 chunks : {32u, 4u}) {
        Make(chunks);
        Heights([](u32, u32) { return 0.0f; });
        MapVisSetMargin(240);
        Update(EYE_X, EYE_Y, -500, 1e9f);
        const MapVisWindow& w = MapVisGetWindow();
        const u32 cells = 16 * chunks;  // grid cells a side of the map
        u32 inside = 0;
        for (u32 row = 0; row < MAP_CY; ++row)
            for (u32 col = 0; col < MAP_CX; ++col) {
                const i64 tx = w.cornerX + 2 * col, ty = w.cornerY + 2 * row;
                if (tx < 0 || ty < 0 || tx >= 2 * cells || ty >= 2 * cells || Edge(col, row))
                    continue;
                ++inside;
                ASSERT_TRUE(Bit(MapVisGetRays(MAP_VIS_NORMAL), MAP_CX_DWORDS, col, row))
                    << chunks << " chunks, cell " << col << ", " << row;
                ASSERT_FALSE(Bit(MapVisGetRays(MAP_VIS_REFLECTION), MAP_CX_DWORDS, col, row));
            }
        const u32 side = std::min(cells, MAP_CX - 2);
        EXPECT_EQ(side * side, inside) << chunks;
        MapFree(m_map);
        m_map = nullptr;
        MapVisResetCache();
    }
}

// A square ridge around the camera, rings 10 and 11 of cells at -450 over ground at 0, the eye
// at -1000: the rays come down on the ridge's bottom and cross rings 12 to 16 on the line from
// the eye over it, -1000 + 50 k at ring k. Ring 12 shows the ridge's slope (top -690); rings
// 13, 14 and 15 (-350, -300, -250 against tops of -240) are hidden; ring 16 (-200) is seen.
TEST_F(MapVisTest, RidgeHidesTheValleyBelowTheLineOverItsBottom) {
    Make(32);
    Heights([](u32 x, u32 y) {
        const u32 ring = VertexRing(x, y);
        return ring >= 19 && ring <= 23 ? -450.0f : 0.0f;
    });
    Update(EYE_X, EYE_Y, -1000, 1e9f);
    ASSERT_EQ(CAMERA, (u32)MapVisGetWindow().cameraX);
    ASSERT_EQ(CAMERA, (u32)MapVisGetWindow().cameraY);
    const u32* rays = MapVisGetRays(MAP_VIS_NORMAL);
    for (u32 row = 0; row < MAP_CY; ++row)
        for (u32 col = 0; col < MAP_CX; ++col) {
            const u32 ring = Ring(col, row);
            ASSERT_EQ(!Edge(col, row) && (ring < 13 || ring > 15), Bit(rays, MAP_CX_DWORDS, col, row))
                << "cell " << col << ", " << row << " ring " << ring;
        }
    // The row and the diagonals through the camera, by hand.
    for (u32 k = 1; k < 30; ++k) {
        const bool seen = k < 13 || k > 15;
        EXPECT_EQ(seen, Bit(rays, MAP_CX_DWORDS, CAMERA + k, CAMERA)) << k;
        EXPECT_EQ(seen, Bit(rays, MAP_CX_DWORDS, CAMERA - k, CAMERA)) << k;
        EXPECT_EQ(seen, Bit(rays, MAP_CX_DWORDS, CAMERA + k, CAMERA + k)) << k;
        EXPECT_EQ(seen, Bit(rays, MAP_CX_DWORDS, CAMERA - k, CAMERA - k)) << k;
        EXPECT_EQ(seen, Bit(rays, MAP_CX_DWORDS, CAMERA + k, CAMERA - k)) << k;
    }
}

// Ground at -100 with a square lake at rings 20 to 24 whose bed lies at +300 (counted as 0), the
// water at -50: the lines reach the water's level only over the lake's cells (and ring 19,
// which shares the lake's edge); ground nearer stays out of the reflection, and water below
// all of the ground shows nowhere.
TEST_F(MapVisTest, ReflectionOnlyWhereTheLineReachesTheWater) {
    Make(32);
    Heights([](u32 x, u32 y) {
        const u32 ring = VertexRing(x, y);
        return ring >= 39 && ring <= 49 ? 300.0f : -100.0f;
    });
    bool reflection = false;
    Update(EYE_X, EYE_Y, -1000, -50, &reflection);
    EXPECT_TRUE(reflection);
    const u32* rays = MapVisGetRays(MAP_VIS_REFLECTION);
    for (u32 row = 1; row < MAP_CY - 1; ++row)
        for (u32 col = 1; col < MAP_CX - 1; ++col) {
            const u32 ring = Ring(col, row);
            if (ring <= 18) {
                ASSERT_FALSE(Bit(rays, MAP_CX_DWORDS, col, row)) << col << ", " << row;
            }
            if (ring >= 20 && ring <= 24) {
                ASSERT_TRUE(Bit(rays, MAP_CX_DWORDS, col, row)) << col << ", " << row;
            }
        }

    // The same ground with the water below the lake's bed.
    Update(EYE_X, EYE_Y, -1000, 10, &reflection);
    EXPECT_FALSE(reflection);
    const u32* end;
    for (u32 level = 0; level < MAP_VIS_MIP_LEVELS; ++level)
        for (const u32* w = MapGetVisMask(MAP_VIS_REFLECTION, level, &end); w < end; ++w)
            ASSERT_EQ(0u, *w) << level;
}

TEST_F(MapVisTest, EachLevelIsTheOrOfTwoByTwoBelow) {
    std::mt19937 rng(91);
    for (u32 density : {2u, 8u, 64u}) {
        u32* level0 = const_cast<u32*>(MapGetVisMask(MAP_VIS_NORMAL, 0));
        for (u32 row = 0; row < MAP_CY; ++row)
            for (u32 w = 0; w < MAP_CX_DWORDS; ++w) {
                u32 bits = 0;
                for (u32 b = 0; b < 32; ++b)
                    if (w * 32 + b < MAP_CX && rng() % density == 0)
                        bits |= 1u << b;
                level0[row * MAP_CX_DWORDS + w] = bits;
            }
        MapVisBuildLevels(MAP_VIS_NORMAL);
        for (u32 level = 1; level < MAP_VIS_MIP_LEVELS; ++level) {
            const u32 n = MapVisLevelCells(level), words = MapVisLevelRowWords(level);
            const u32 below = MapVisLevelRowWords(level - 1);
            const u32* lo = MapGetVisMask(MAP_VIS_NORMAL, level - 1);
            const u32* hi = MapGetVisMask(MAP_VIS_NORMAL, level);
            for (u32 row = 0; row < n; ++row)
                for (u32 col = 0; col < 32 * words; ++col) {
                    const bool expected = col < n && (Bit(lo, below, 2 * col, 2 * row) ||
                                                      Bit(lo, below, 2 * col + 1, 2 * row) ||
                                                      Bit(lo, below, 2 * col, 2 * row + 1) ||
                                                      Bit(lo, below, 2 * col + 1, 2 * row + 1));
                    ASSERT_EQ(expected, Bit(hi, words, col, row))
                        << "density " << density << " level " << level << " cell " << col << ", " << row;
                }
        }
    }
}

TEST_F(MapVisTest, StillCameraCastsNothingAndAChunkMoveFillsOnlyNewChunks) {
    Make(32);
    Heights([](u32 x, u32 y) { return -(float)((x * 7 + y * 13) % 50); });
    Update(EYE_X, EYE_Y, -800, 1e9f);
    MapVisStats& stats = MapVisGetStats();
    EXPECT_EQ(1u, stats.casts);
    EXPECT_EQ(25u * 25u, stats.chunkFills);
    // Within the camera cell (192 x 192 units from (0, -192) to (192, 0)), at the same height
    // and a little lower: nothing is cast again.
    Update(EYE_X + 80, EYE_Y - 80, -800, 1e9f);
    Update(EYE_X - 90, EYE_Y + 90, -790, 1e9f);
    EXPECT_EQ(1u, stats.casts);
    EXPECT_EQ(1u, stats.rebuilds);
    // Rising 60 units casts again; so does a new water level.
    Update(EYE_X, EYE_Y, -860, 1e9f);
    EXPECT_EQ(2u, stats.casts);
    Update(EYE_X, EYE_Y, -860, 5e8f);
    EXPECT_EQ(3u, stats.casts);
    // One chunk east: the window gains one column of 25 chunks.
    Update(EYE_X + 3072, EYE_Y, -860, 5e8f);
    EXPECT_EQ(25u * 26u, stats.chunkFills);
    EXPECT_EQ(2u, stats.rebuilds);
    // And back: every chunk is still cached.
    Update(EYE_X, EYE_Y, -860, 5e8f);
    EXPECT_EQ(25u * 26u, stats.chunkFills);
}

TEST_F(MapVisTest, NearTheCornerCellsOutsideTheMapAreWalls) {
    Make(4);  // rect -6144..6144: 128 terrain cells, 64 grid cells a side
    Heights([](u32, u32) { return -20.0f; });
    const float eyes[][2] = {{-6144 + 10, 6144 - 10}, {-9000, 9000}, {6143, -6143}, {1e30f, -1e30f}};
    for (const auto& e : eyes) {
        Update(e[0], e[1], -400, 1e9f);
        const MapVisWindow& w = MapVisGetWindow();
        EXPECT_GE(w.cameraX, 192);
        EXPECT_LE(w.cameraX, 207);
        EXPECT_GE(w.cameraY, 192);
        EXPECT_LE(w.cameraY, 207);
        for (u32 row = 0; row < MAP_CY; ++row)
            for (u32 col = 0; col < MAP_CX; ++col) {
                const i64 tx = w.cornerX + 2 * col, ty = w.cornerY + 2 * row;
                const bool inside = tx >= 0 && ty >= 0 && tx < 128 && ty < 128;
                const bool edge = row == 0 || col == 0 || row == MAP_CY - 1 || col == MAP_CX - 1;
                const float bottom = MapVisGetCellBottom(col, row);
                if (edge) {
                    ASSERT_EQ(-std::numeric_limits<float>::infinity(), bottom);
                } else if (!inside) {
                    ASSERT_EQ(-FLT_MAX, bottom) << col << ", " << row;
                } else {
                    ASSERT_EQ(-20.0f, bottom);
                }
            }
    }
    // From the corner the rays reach the whole map: nothing of it hides.
    Update(-6144 + 10, 6144 - 10, -400, 1e9f);
    const MapVisWindow& w = MapVisGetWindow();
    for (u32 row = 0; row < 64; ++row)
        for (u32 col = 0; col < 64; ++col)
            ASSERT_TRUE(Bit(MapVisGetRays(MAP_VIS_NORMAL), MAP_CX_DWORDS, (u32)(col - w.cornerX / 2),
                            (u32)(row - w.cornerY / 2)));
}

// The view's mask: a camera high over the map looking straight down sees a square of the
// ground; level 0 keeps the rays' cells inside it (by whole cells of 192 units, rows counted
// down from the window's top edge) and none outside.
TEST_F(MapVisTest, LevelZeroIsMaskedToTheViewOnTheGround) {
    Make(32);
    Heights([](u32, u32) { return 0.0f; });
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    // 90 degrees wide and 20,000 deep from 10,000 up: the culling takes the frustum's outline on
    // the ground plane, the far rectangle 20,000 to each side.
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.5707964f, 20000, 1, GR_PERSPECTIVE_HORIZONTAL);
    const float cx = 3000, cy = 5000;
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{cx, cy, -10000}, GrVec3{cx, cy, 0}, GrVec3{0, 1, 0});
    Update(cx, cy, -10000, 1e9f);
    const MapVisWindow& w = MapVisGetWindow();
    const float half = 20000;
    const u32* level0 = MapGetVisMask(MAP_VIS_NORMAL, 0);
    u32 seen = 0;
    for (u32 row = 0; row < MAP_CY; ++row)
        for (u32 col = 0; col < MAP_CX; ++col) {
            const float x0 = w.originX + 192.0f * col, y1 = w.originY - 192.0f * row;
            const bool in = x0 + 192 > cx - half + 200 && x0 < cx + half - 200 && y1 > cy - half + 200 &&
                            y1 - 192 < cy + half - 200;
            const bool out = x0 > cx + half + 400 || x0 + 192 < cx - half - 400 || y1 - 192 > cy + half + 400 ||
                             y1 < cy - half - 400;
            const bool bit = Bit(level0, MAP_CX_DWORDS, col, row);
            if (in) {
                ASSERT_TRUE(bit) << col << ", " << row;
            }
            if (out) {
                ASSERT_FALSE(bit) << col << ", " << row;
            }
            seen += bit;
        }
    EXPECT_GT(seen, 200u * 200u);
}

}  // namespace MapVisTests
