// A chunk's vertex data: the shared grid in vertex-number order, the per-cell mesh, the peak
// field and the height range, against the rules written out plainly over the height grid.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Engine/Map/Terrain/TrnInt.h"

namespace TrnGeometryTests {

using namespace ITerrain;

namespace {

struct Terrain {
    CTerrain* t;
    explicit Terrain(u32 cx, u32 cy) : t(TrnCreateDefault({-3000, 0, -3000 + 3072.0f * cx, 3072.0f * cy}, 0)) {}
    ~Terrain() { TrnDestroy(t); }
    float& H(u32 x, u32 y) const { return *GridFloat(t->mapMgr.heights, x, y); }
};

// The height of grid point (x, y) of the whole terrain, or of the nearest point on it: the rule
// for a normal's neighbours past the grid takes the vertex's own height instead.
float Near(const Terrain& T, i32 x, i32 y, float own) {
    if (x < 0 || y < 0 || x > (i32)T.t->dims.x || y > (i32)T.t->dims.y)
        return own;
    return T.H((u32)x, (u32)y);
}

TEST(TrnGeometry, GridVerticesInVertexOrder) {
    Terrain T(3, 2);
    std::mt19937 rng(5);
    for (u32 y = 0; y <= T.t->dims.y; ++y)
        for (u32 x = 0; x <= T.t->dims.x; ++x)
            T.H(x, y) = (float)(rng() % 4000) - 2000;
    // A chunk on the right edge and the bottom edge: its last column and row have no outside
    // neighbours.
    const TrnCoord chunk{2, 1};
    TrnBuildGridVertices(T.t, chunk);
    const LodTables& lod = TrnLodTables();
    std::vector<bool> seen(CHUNK_VERTICES);
    for (u32 y = 0; y < CHUNK_GRID; ++y) {
        for (u32 x = 0; x < CHUNK_GRID; ++x) {
            const u32 v = lod.vertexMap[y * CHUNK_GRID + x];
            ASSERT_LT(v, CHUNK_VERTICES);
            ASSERT_FALSE(seen[v]);
            seen[v] = true;
            const float* p = T.t->update.gridVertices + v * GRID_VERTEX_FLOATS;
            const i32 X = (i32)(64 + x), Y = (i32)(32 + y);
            const float h = T.H((u32)X, (u32)Y);
            EXPECT_EQ(p[0], -3000.0f + 96.0f * X);
            EXPECT_EQ(p[1], 3072.0f * 2 - 96.0f * Y);
            EXPECT_EQ(p[2], h);
            EXPECT_EQ(p[3], (Near(T, X + 1, Y, h) - Near(T, X - 1, Y, h)) / 96);
            EXPECT_EQ(p[4], (Near(T, X, Y - 1, h) - Near(T, X, Y + 1, h)) / 96);
            EXPECT_EQ(p[5], -2.0f);
            EXPECT_FLOAT_EQ(p[6], (1 + x * 2046.0f / 32) / 2048);
            EXPECT_FLOAT_EQ(p[7], (1 + y * 2046.0f / 32) / 2048);
        }
    }
    // A second build of the same chunk finds it held and does nothing.
    T.H(70, 40) = 12345;
    TrnBuildGridVertices(T.t, chunk);
    EXPECT_NE(T.t->update.gridVertices[lod.vertexMap[8 * CHUNK_GRID + 6] * GRID_VERTEX_FLOATS + 2], 12345.0f);
    TrnBuildGridVertices(T.t, {1, 1});
    TrnBuildGridVertices(T.t, chunk);
    EXPECT_EQ(T.t->update.gridVertices[lod.vertexMap[8 * CHUNK_GRID + 6] * GRID_VERTEX_FLOATS + 2], 12345.0f);
}

TEST(TrnGeometry, PerCellMesh) {
    Terrain T(2, 2);
    for (u32 y = 0; y <= T.t->dims.y; ++y)
        for (u32 x = 0; x <= T.t->dims.x; ++x)
            T.H(x, y) = -(float)(x * x) + 7.0f * y;
    TrnBuildCellVertices(T.t, {1, 0});
    const float* v = T.t->update.cellVertices;
    ASSERT_TRUE(v);
    // The tile layers' pairs: each cell's atlas coordinates, cells in order from the chunk's seed.
    std::vector<float> layers(CELL_VERTICES * CELL_VERTEX_FLOATS);
    RandomParkMillerSeed(&T.t->texMgr.random, 1 << 16);
    for (u32 c = 0; c < 1024; ++c) {
        const u32 x = 32 + c % 32, y = c / 32;
        const u32 ids[4] = {*GridByte(T.t->mapMgr.tileIds, x, y), *GridByte(T.t->mapMgr.tileIds, x + 1, y),
                            *GridByte(T.t->mapMgr.tileIds, x, y + 1), *GridByte(T.t->mapMgr.tileIds, x + 1, y + 1)};
        TrnTexCellLayers(&T.t->texMgr, T.t, ids, T.t->texMgr.cellCodes[c], TrnGetCellOrientation(T.t, x, y),
                         &layers[4 * CELL_VERTEX_FLOATS * c]);
    }
    const float* l = layers.data();
    for (u32 j = 0; j < 32; ++j) {
        for (u32 i = 0; i < 32; ++i) {
            for (u32 corner = 0; corner < 4; ++corner, v += CELL_VERTEX_FLOATS, l += CELL_VERTEX_FLOATS) {
                const u32 X = 32 + i + (corner & 1), Y = j + (corner >> 1);
                const float h = T.H(X, Y);
                ASSERT_EQ(v[0], -3000.0f + 96.0f * X);
                ASSERT_EQ(v[1], 6144.0f - 96.0f * Y);
                ASSERT_EQ(v[2], h);
                ASSERT_EQ(v[3], (Near(T, (i32)X + 1, (i32)Y, h) - Near(T, (i32)X - 1, (i32)Y, h)) / 96);
                ASSERT_EQ(v[4], (Near(T, (i32)X, (i32)Y - 1, h) - Near(T, (i32)X, (i32)Y + 1, h)) / 96);
                ASSERT_EQ(v[5], -2.0f);
                for (u32 k = 6; k < 12; ++k)
                    ASSERT_EQ(v[k], l[k]);
                ASSERT_FLOAT_EQ(v[12], (i + (corner & 1)) / 32.0f);
                ASSERT_FLOAT_EQ(v[13], (j + (corner >> 1)) / 32.0f);
            }
        }
    }
    // Every cell gives its diagonal from the top-right to the bottom-left corner.
    std::vector<u16> quads(CELL_INDICES);
    TrnFillQuadIndices(quads.data());
    for (u32 k = 0; k < CELL_VERTICES / 4; ++k) {
        const u16 b = (u16)(4 * k);
        EXPECT_EQ(std::vector<u16>(quads.begin() + 6 * k, quads.begin() + 6 * k + 6),
                  (std::vector<u16>{b, (u16)(b + 1), (u16)(b + 2), (u16)(b + 2), (u16)(b + 1), (u16)(b + 3)}));
    }
}

TEST(TrnGeometry, PeakFieldAndHeightRange) {
    Terrain T(2, 1);
    const LodTables& lod = TrnLodTables();
    Chunk* chunk = TrnChunkAcquire(&T.t->chunkMgr, {1, 0});
    TrnChunkSetCoord(chunk, {1, 0}, T.t->rect);
    // Flat: every box's peak is its first vertex in row order.
    TrnBuildPeakField(T.t, chunk);
    for (u32 box = 0; box < CHUNK_BOXES; ++box)
        ASSERT_EQ(chunk->m_peakField[box], lod.vertexMap[lod.boxY[box] * CHUNK_GRID + lod.boxX[box]]) << box;
    EXPECT_EQ(chunk->heightMax, -100.0f);
    EXPECT_EQ(chunk->heightMin, -100.0f);
    // Random heights with many ties: the smallest z over the box, the first in row order.
    std::mt19937 rng(9);
    for (u32 y = 0; y <= 32; ++y)
        for (u32 x = 32; x <= 64; ++x)
            T.H(x, y) = (float)(rng() % 6) * 10 - 30;
    T.H(40, 3) = -900;
    T.H(64, 32) = 800;
    TrnBuildPeakField(T.t, chunk);
    // Boxes of size 2 take the first smallest z of their 3 x 3 points in row order; larger
    // boxes the first of their children (in number order) with the smallest peak.
    std::vector<std::pair<u32, u32>> peak(CHUNK_BOXES);
    for (u32 box = CHUNK_BOXES; box-- > 0;) {
        const u32 x0 = lod.boxX[box], y0 = lod.boxY[box];
        if (box >= 85) {
            peak[box] = {x0, y0};
            for (u32 y = y0; y <= y0 + 2; ++y)
                for (u32 x = x0; x <= x0 + 2; ++x)
                    if (T.H(32 + x, y) < T.H(32 + peak[box].first, peak[box].second))
                        peak[box] = {x, y};
        } else {
            peak[box] = peak[4 * box + 1];
            for (u32 c = 4 * box + 2; c <= 4 * box + 4; ++c)
                if (T.H(32 + peak[c].first, peak[c].second) < T.H(32 + peak[box].first, peak[box].second))
                    peak[box] = peak[c];
        }
        ASSERT_EQ(chunk->m_peakField[box], lod.vertexMap[peak[box].second * CHUNK_GRID + peak[box].first]) << box;
    }
    EXPECT_EQ(chunk->heightMax, 800.0f);
    EXPECT_EQ(chunk->heightMin, -900.0f);
}

}  // namespace

}  // namespace TrnGeometryTests
