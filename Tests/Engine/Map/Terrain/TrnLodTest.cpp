// The level of detail's choices: detail levels by distance and texture quality, the error of
// each box's planes against a double-precision transcription, and which boxes are split.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Tests/Engine/Map/Terrain/TrnWorld.h"

namespace TrnLodTests {

using namespace ITerrain;

namespace {

class TrnLod : public TrnTest::TrnWorld {
protected:
    void TearDown() override {
        TrnPrefsSet(2, 2);
        TrnSetLodScale(nullptr, 1);
        TrnWorld::TearDown();
    }
};

TEST_F(TrnLod, LevelsByDistanceAndQuality) {
    CTerrain* t = Field(3, 3, [](u32, u32) { return 0.0f; });
    Chunk* chunk = TrnChunkAcquire(&t->chunkMgr, {1, 1});
    TrnChunkSetCoord(chunk, {1, 1}, t->rect);  // x 3072..6144, y 3072..6144
    const struct {
        u32 quality;
        float scale;  // the detail preference passes 10 when on
        float dx;     // distance right of the chunk's right edge
        u32 level;
    } cases[] = {
        {0, 1, 0, 0},      {0, 1, 1535, 0},    {0, 1, 1536, 1},   {1, 1, 1536, 1},    {1, 1, 4607, 1},
        {1, 1, 4608, 2},   {2, 1, 3071, 0},    {2, 1, 3072, 1},   {3, 1, 6143, 1},    {4, 1, 6144, 2},
        {4, 1, 1e6f, 3},   {0, 1, 1e9f, 3},    {0, 10, 15356, 0}, {0, 10, 15357, 1},  {2, 10, 30720, 1},
    };
    for (const auto& c : cases) {
        t->texMgr.quality = c.quality;
        TrnSetLodScale(nullptr, c.scale);
        const float viewer[3] = {6144 + c.dx, 4000, -500};
        TrnChunkUpdateLevel(chunk, t, viewer);
        EXPECT_EQ(chunk->level, c.level) << c.quality << " " << c.scale << " " << c.dx;
    }
    // What must be done again, and the detail flags, as the viewer comes and goes.
    TrnSetLodScale(nullptr, 1);
    constexpr u32 F = CHUNK_FLAG_FULL_DETAIL, M = CHUNK_FLAG_CELL_MESH, N = CHUNK_FLAG_CELL_MESH_NEW;
    const struct {
        u32 quality;
        float dx;
        u32 result, flags;
    } steps[] = {
        {2, 0, 1, F | M | N},  // in the per-cell mesh: built again
        {2, 100, 0, F | M | N},
        {2, 5000, 1, 0},       // out of it: built again
        {2, 9000, 2, 0},       // another level: textured again
        {2, 9100, 0, 0},
        {0, 9100, 2, 0},       // quality 0: level 3 there
        {0, 0, 2, F},          // full detail on the grid: textured again
        {0, 100, 0, F},
        {1, 2000, 2, 0},
    };
    chunk->flags &= ~(F | M | N);
    chunk->level = ~0u;
    for (const auto& s : steps) {
        t->texMgr.quality = s.quality;
        const float viewer[3] = {6144 + s.dx, 4000, 0};
        EXPECT_EQ(TrnChunkUpdateLevel(chunk, t, viewer), s.result) << s.quality << " " << s.dx;
        EXPECT_EQ(chunk->flags & (F | M | N), s.flags) << s.quality << " " << s.dx;
    }
}

// Algorithm of the box error in doubles: the box's corner heights give two planes split along
// the diagonal from its top-right to its bottom-left corner; the error is 4 sqrt(sum of squared
// distances) / (s + 1)^2, at most 255.
u32 PlainError(const CTerrain* t, u32 x0, u32 y0, u32 s) {
    auto h = [&](u32 c, u32 r) { return (double)*GridFloat(t->mapMgr.heights, x0 + c, y0 + r); };
    const double w = 96.0 * s;
    struct V {
        double x, y, z;
    };
    auto plane = [](V a, V b, V c, double n[4]) {
        const V u{c.x - b.x, c.y - b.y, c.z - b.z}, v{a.x - b.x, a.y - b.y, a.z - b.z};
        n[0] = u.y * v.z - u.z * v.y, n[1] = u.z * v.x - u.x * v.z, n[2] = u.x * v.y - u.y * v.x;
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        n[0] /= l, n[1] /= l, n[2] /= l;
        n[3] = -(n[0] * a.x + n[1] * a.y + n[2] * a.z);
    };
    double p0[4], p1[4];
    plane({0, 0, h(0, 0)}, {w, 0, h(s, 0)}, {0, -w, h(0, s)}, p0);
    plane({0, -w, h(0, s)}, {w, 0, h(s, 0)}, {w, -w, h(s, s)}, p1);
    double sum = 0;
    for (u32 r = 0; r <= s; ++r) {
        for (u32 c = 0; c <= s; ++c) {
            const double* p = c + r <= s ? p0 : p1;
            const double d = p[0] * 96.0 * c - p[1] * 96.0 * r + p[2] * h(c, r) + p[3];
            sum += d * d;
        }
    }
    return (u32)std::min(255.0, std::round(4 * std::sqrt(sum) / ((s + 1.0) * (s + 1.0))));
}

TEST_F(TrnLod, ErrorFieldAgainstDoubles) {
    const std::function<float(u32, u32)> fields[] = {
        [](u32 x, u32 y) { return 7.0f * x - 3.0f * y; },  // a plane: no error
        [](u32 x, u32 y) { return 200.0f * std::sin(x * 0.3f) + 50.0f * std::cos(y * 0.17f); },
        [](u32 x, u32 y) { return (float)((x * 2654435761u ^ y * 40503u) % 2000u) - 1000.0f; },
        [](u32 x, u32 y) { return x + y > 40 ? -3000.0f : 0.0f; },
    };
    for (const auto& field : fields) {
        CTerrain* t = Field(2, 2, field);
        Chunk* chunk = TrnChunkAcquire(&t->chunkMgr, {1, 1});
        TrnChunkSetCoord(chunk, {1, 1}, t->rect);
        TrnChunkComputeErrorField(t, chunk);
        const LodTables& lod = TrnLodTables();
        for (u32 box = 0; box < CHUNK_BOXES; ++box) {
            const u32 plain = PlainError(t, 32 + lod.boxX[box], 32 + lod.boxY[box], lod.boxSize[box]);
            ASSERT_LE(std::abs((int)chunk->m_errorField[box] - (int)plain), 1) << box;
        }
    }
}

TEST_F(TrnLod, BoxSelection) {
    // A row of flat chunks but for a pit in the last: boxes over its walls are far off any
    // plane.
    CTerrain* t = Field(7, 1, [](u32 x, u32 y) { return x >= 200 && x < 206 && y >= 10 && y < 14 ? 900.0f : 0.0f; });
    MoveTo(t, 1000, 1500);  // in chunk (0, 0)
    auto at = [&](u32 x, u32 y) { return TrnChunkLookup(&t->chunkMgr, {x, y}); };
    // Where the viewer stands: full detail, here in the per-cell mesh (quality 2): no list of
    // its own, every cell's two triangles.
    const Chunk* near = at(0, 0);
    EXPECT_TRUE(near->FlagTest(CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_CELL_MESH));
    EXPECT_EQ(near->m_indexBuffer.count, 4096u);
    EXPECT_EQ(near->m_indexBuffer.indices, nullptr);
    EXPECT_EQ(TrnTest::DrawnTriangles(t, (HGrModel)near->handles[CHUNK_HANDLE_MODEL]).size(), 2048u);
    // A far flat chunk whose neighbours are flat too is one box, two triangles.
    const Chunk* far = at(4, 0);
    EXPECT_EQ(far->boxNew.leafCount, 1u);
    EXPECT_EQ(far->triangles, 2u);
    // Every box of the pit's chunk whose error passes 40 is split, however far.
    const Chunk* pit = at(6, 0);
    const LodTables& lod = TrnLodTables();
    u32 rough = 0;
    for (u32 box = 0; box < CHUNK_BOXES; ++box) {
        if (pit->m_errorField[box] > 40 && TrnChunkBoxExists(pit->boxNew, box)) {
            ++rough;
            EXPECT_TRUE(TrnChunkBoxIsSplit(pit->boxNew, box)) << box << " size " << (u32)lod.boxSize[box];
        }
    }
    EXPECT_GE(rough, 5u);
    // At quality 0 the viewer's chunk is full detail on the shared grid: a list of 2,048.
    TrnPrefsSet(2, 0);
    TrnPrefsApply(t);
    Drain(t);
    EXPECT_TRUE(near->FlagTest(CHUNK_FLAG_FULL_DETAIL));
    EXPECT_FALSE(near->FlagTest(CHUNK_FLAG_CELL_MESH | CHUNK_FLAG_CELL_MODEL));
    EXPECT_EQ(near->triangles, 2048u);
    TrnTest::CheckDrawing(t);
}

}  // namespace

}  // namespace TrnLodTests
