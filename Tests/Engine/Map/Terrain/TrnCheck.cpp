/*
 * Compares a CTerrain, through its accessors and its texture manager, with the builder's CbTerrain
 * arrays and the parameters. CheckTerrain matches the dimensions first, since later indexing
 * relies on them, then goes through vertices, cells, chunks and lighting values. The baked light
 * is not read from the builder: PlainIntensity works it out again from the heights, and the bytes
 * must agree exactly.
 */
#include "Tests/Engine/Map/Terrain/TrnCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Math.h"

namespace TrnTest {

// The rule of the baked light written out plainly: the unit normals of the four triangles
// around the vertex (its own height stands in for a neighbour past the edge), turned toward +z,
// summed and normalised; d their cosine with the way to the sun, and 255 (1 - (1 - d)^4).
u8 PlainIntensity(const std::vector<float>& z, u32 w, u32 h, u32 x, u32 y, float angle) {
    auto at = [&](i64 i, i64 j) {
        if (i < 0 || j < 0 || i >= (i64)w || j >= (i64)h)
            return z[(size_t)y * w + x];
        return z[(size_t)j * w + (size_t)i];
    };
    const float c = at(x, y);
    // Rows count toward +y here, while the chunk boxes below step y downward. The mirroring
    // changes only the sign of a normal's y, which enters the result squared, so the light is the
    // same.
    const float U[3] = {0, -96, at(x, (i64)y - 1)}, L[3] = {-96, 0, at((i64)x - 1, y)}, C[3] = {0, 0, c},
                R[3] = {96, 0, at(x + 1, y)}, D[3] = {0, 96, at(x, y + 1)};
    // In this order each cross product has z = -96 * 96 before it is turned, whatever the heights,
    // so no normal has length zero.
    const float* pairs[4][2] = {{U, L}, {L, D}, {D, R}, {R, U}};
    float sum[3] = {0, 0, 0};
    for (auto& p : pairs) {
        const float a[3] = {p[0][0] - C[0], p[0][1] - C[1], p[0][2] - C[2]};
        const float b[3] = {p[1][0] - C[0], p[1][1] - C[1], p[1][2] - C[2]};
        float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        if (n[2] < 0)  // turned toward +z
            n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
        const float s = MathFastRsqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int i = 0; i < 3; ++i)
            sum[i] += n[i] * s;
    }
    const float s = MathFastRsqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    // The way to the sun is (cos angle, 0, sin angle), without a y part; flat ground gives d = sin
    // angle.
    float d = sum[0] * s * std::cos(angle) + sum[2] * s * std::sin(angle);
    // A slope facing away gives a negative d and rounding can pass 1; the clamp keeps the result
    // within a byte. For d = 0.5 it is 255 (1 - 0.0625), about 239.
    d = std::fmin(1.0f, std::fmax(0.0f, d));
    return (u8)MathRoundU(255.0f * (1.0f - std::pow(1.0f - d, 4.0f)));
}

// A failed ASSERT returns from this function only, so a caller that goes on using the terrain has
// to look for a fatal failure itself.
void CheckTerrain(const CbTerrainParams& params, const CbTerrain& cb, const CTerrain* t, u32 flags, float x0,
                  float y1) {
    const u32 w = cb.w, h = cb.h;
    ASSERT_EQ(TrnGetDims(t).x, w);
    ASSERT_EQ(TrnGetDims(t).y, h);
    // The builder stores w x h heights but the terrain has one more column and row, which repeat
    // the last stored ones: x = w reads w - 1.
    auto height = [&](u32 x, u32 y) { return cb.heights[(size_t)std::min(y, h - 1) * w + std::min(x, w - 1)]; };
    // Heights, every vertex, the last column and row included, walked with a cursor.
    TiledGridCursor c;
    TrnGetHeightCursor(t, {0, 0, w + 1, h + 1}, &c);
    for (u32 y = 0; y <= h; ++y)
        for (u32 x = 0; x <= w; ++x) {
            ASSERT_EQ(*reinterpret_cast<float*>(c.value), height(x, y)) << x << "," << y;
            // The cursor moves along a row and on to the next, and reports false only on the step
            // from the last vertex.
            ASSERT_EQ(TrnGridCursorNextFloat(&c), !(x == w && y == h));
        }
    // Tile ids and types, intensity.
    const float angle = params.sunCode * 282.74335f / 45720;
    TiledGridCursor ids, light;
    TrnGetTileCursor(t, {0, 0, w + 1, h + 1}, &ids);
    TrnGetIntensityCursor(t, {0, 0, w + 1, h + 1}, &light);
    for (u32 y = 0; y <= h; ++y)
        for (u32 x = 0; x <= w; ++x) {
            // Clamped before the light is worked out, so the extra column and row repeat their
            // neighbour's light.
            const u32 vx = std::min(x, w - 1), vy = std::min(y, h - 1);
            ASSERT_EQ(*ids.value, cb.tileIds[(size_t)vy * w + vx]) << x << "," << y;
            ASSERT_EQ(*light.value, PlainIntensity(cb.heights, w, h, vx, vy, angle)) << x << "," << y;
            const u32 id = cb.tileIds[(size_t)vy * w + vx];
            ASSERT_EQ(TrnGetTileType(t, x, y), cb.tileTypes.empty() ? 0u : (u32)(cb.tileTypes[id] & 0x7F));
            TrnGridCursorNext(&ids);
            TrnGridCursorNext(&light);
        }
    u32 count;
    const u8* list = TrnGetTileList(t, &count);
    EXPECT_EQ(std::vector<u8>(list, list + count), cb.tileList);
    const u32* types = TrnGetTileTypes(t, &count);
    ASSERT_EQ(count, cb.tileTypes.size());
    for (u32 i = 0; i < count; ++i)
        EXPECT_EQ(types[i], cb.tileTypes[i] & 0x7Fu);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            ASSERT_EQ(TrnGetCellOrientation(t, x, y), (cb.orientation[(size_t)y * (w / 4) + x / 4] >> (2 * (x % 4))) & 3u);
    // Shadows and chunk ranges.
    for (u32 cy = 0; cy < h / 32; ++cy)
        for (u32 cx = 0; cx < w / 32; ++cx) {
            const u32 index = cy * (w / 32) + cx;
            std::vector<u8> rows(272 * 34);
            const bool decoded = TrnDecodeChunkShadow(t, {cx, cy}, rows.data());
            EXPECT_EQ(decoded, params.shadows);
            if (params.shadows) {
                EXPECT_EQ(rows, cb.shadowMasks[index]);
                EXPECT_EQ(std::vector<u8>(TrnGetChunkCellMask(t, {cx, cy}), TrnGetChunkCellMask(t, {cx, cy}) + 128),
                          cb.cellMasks[index]);
            }
            // The 33 x 33 vertices include the border shared with the next chunk.
            float low = INFINITY, high = -INFINITY;
            for (u32 y = 0; y <= 32; ++y)
                for (u32 x = 0; x <= 32; ++x) {
                    low = std::fmin(low, height(32 * cx + x, 32 * cy + y));
                    high = std::fmax(high, height(32 * cx + x, 32 * cy + y));
                }
            const TrnChunkBox box = TrnGetChunkBounds(t, {cx, cy});
            EXPECT_EQ(box.zLow, low);
            EXPECT_EQ(box.zHigh, high);
            EXPECT_EQ(box.x0, x0 + 3072.0f * cx);
            EXPECT_EQ(box.y1, y1 - 3072.0f * cy);
        }
    // The values the texture manager holds.
    const ITerrain::CTexMgr& tex = t->texMgr;
    EXPECT_EQ(TrnGetViewRange(t), std::max(3u, params.viewRangeChunks));
    EXPECT_EQ(tex.sunAngle, angle);
    // The floor of 0.01 takes effect for codes 0 and 1, as 2 / 255 is about 0.0078.
    EXPECT_EQ(tex.ambient, std::max(0.01f, params.ambientCode * 2.0f / 255));
    EXPECT_EQ(tex.diffuse, std::max(0.01f, params.diffuseCode * 2.0f / 255));
    EXPECT_EQ(tex.shadowColour, (u32)params.shadowColour * 0x10001u);
    EXPECT_EQ(tex.altMaterials, (flags & 0x20) ? 1u : 0u);
    if (params.shiny) {
        const float* v = params.shinyValues;  // a, b, c, d: strength d, scale c, normal scale a, height b
        EXPECT_EQ(tex.shinyStrength, v[3]);
        EXPECT_EQ(tex.shinyScale, v[2]);
        EXPECT_EQ(tex.shinyNormalScale, v[0]);
        EXPECT_EQ(tex.shinyHeight, v[1]);
    } else {
        EXPECT_EQ(tex.shinyStrength, 0.0f);
        EXPECT_EQ(tex.shinyNormalScale, 1.0f);
    }
}

}  // namespace TrnTest
