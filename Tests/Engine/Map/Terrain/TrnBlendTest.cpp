// How tiles cover the cells: the cell codes' order of corners, the layers of a cell in both
// paths, the per-cell mesh's atlas coordinates, and the low path's colour texture composed at
// every level against a transcription of the block choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Terrain/TrnDxt.h"
#include "Tests/Engine/Map/Terrain/TrnTiles.h"
#include "Tests/Engine/Map/Terrain/TrnWorld.h"
#include "Tests/Support/TestArchive.h"

namespace {

using namespace ITerrain;

class TrnBlend : public TrnTest::TrnWorld {
protected:
    // A flat terrain of one chunk whose tile id k has priority types[k].
    CTerrain* Ranked(const std::vector<u8>& types) {
        CTerrain* t = Field(1, 1, [](u32, u32) { return 0.0f; });
        std::vector<u8> list(types.size());
        for (u32 i = 0; i < list.size(); ++i)
            list[i] = (u8)i;
        MapMgrSetTiles(&t->mapMgr, (u32)types.size(), list.data(), types.data());
        return t;
    }
    static void SetCorners(CTerrain* t, u32 x, u32 y, const u32 ids[4]) {
        *GridByte(t->mapMgr.tileIds, x, y) = (u8)ids[0];
        *GridByte(t->mapMgr.tileIds, x + 1, y) = (u8)ids[1];
        *GridByte(t->mapMgr.tileIds, x, y + 1) = (u8)ids[2];
        *GridByte(t->mapMgr.tileIds, x + 1, y + 1) = (u8)ids[3];
    }
};

TEST_F(TrnBlend, CellCodesFollowTheComparisons) {
    // Corner priorities and the corners from the lowest up, worked through the comparisons.
    const struct {
        u8 p[4];
        u32 order[4];
    } cases[] = {
        {{0, 0, 0, 0}, {0, 1, 2, 3}}, {{0, 1, 1, 0}, {0, 3, 2, 1}}, {{3, 2, 1, 0}, {3, 2, 1, 0}},
        {{1, 0, 0, 1}, {1, 2, 0, 3}}, {{2, 0, 1, 0}, {1, 3, 2, 0}}, {{5, 9, 7, 6}, {0, 3, 2, 1}},
    };
    for (const auto& c : cases) {
        CTerrain* t = Ranked({c.p[0], c.p[1], c.p[2], c.p[3]});
        const u32 ids[4] = {0, 1, 2, 3};
        SetCorners(t, 5, 2, ids);
        t->texMgr.codesChunk = {~0u, ~0u};
        TrnTexComputeCellCodes(&t->texMgr, t, {0, 0});
        const u32 want = c.order[0] | c.order[1] << 2 | c.order[2] << 4 | c.order[3] << 6;
        EXPECT_EQ(want, t->texMgr.cellCodes[2 * 32 + 5]) << (int)c.p[0] << (int)c.p[1] << (int)c.p[2] << (int)c.p[3];
        EXPECT_EQ(0xE4, t->texMgr.cellCodes[0]);  // one tile at every corner
    }
}

TEST_F(TrnBlend, LayersOfACellInBothPaths) {
    // Tiles 0..3 of priorities 0..3, tile 4 without a texture.
    TestSupport::TestArchive archive;
    CTerrain* t = Ranked({0, 1, 2, 3, 1});
    TrnTexSetTiles(&t->texMgr, t, 4, u"a\0b\0c\0d");
    constexpr u32 R = PIECE_ROTATED;
    const struct {
        const char* what;
        u32 ids[4];
        u32 variant;
        std::vector<CellLayer> low, high;
    } cases[] = {
        {"one tile", {2, 2, 2, 2}, 2, {{2, 5}}, {{2, 2}}},
        {"the top row higher", {1, 1, 0, 0}, 1, {{0, 2}, {1, 3}}, {{0, 1}, {1, R | 0}}},
        {"three priorities", {2, 1, 0, 0}, 3, {{0, 8}, {1, 2}, {2, 1}}, {{0, 3}, {1, 1}, {2, R | 3}}},
        // A diagonal pair draws two quadrants: the third priority has no room left up close.
        {"a diagonal pair", {1, 2, 0, 1}, 1, {{0, 2}, {1, 9}, {2, 2}}, {{0, 1}, {1, R | 3}, {1, 3}}},
        {"four priorities", {3, 2, 1, 0}, 1, {{0, 2}, {1, 4}, {2, 2}}, {{0, 1}, {1, R | 1}, {2, 1}}},
        // Equal priorities group even across tiles: the group's tile is its first corner's.
        {"two tiles of one priority", {1, 4, 0, 0}, 1, {{0, 2}, {1, 3}}, {{0, 1}, {1, R | 0}}},
        {"a tile without a texture", {0, 0, 0, 4}, 1, {{0, 2}, {TILE_NONE, 8}}, {{0, 1}, {TILE_NONE, 3}}},
    };
    for (const auto& c : cases) {
        SetCorners(t, 0, 0, c.ids);
        t->texMgr.codesChunk = {~0u, ~0u};
        TrnTexComputeCellCodes(&t->texMgr, t, {0, 0});
        for (bool specs : {false, true}) {
            CellLayer layers[CELL_LAYERS];
            const u32 n = TrnTexBuildLayers(&t->texMgr, t, c.ids, t->texMgr.cellCodes[0], c.variant, specs, layers);
            const std::vector<CellLayer>& want = specs ? c.high : c.low;
            ASSERT_EQ(want.size(), n) << c.what << (specs ? " (mesh)" : "");
            for (u32 k = 0; k < n; ++k) {
                EXPECT_EQ(want[k].tile, layers[k].tile) << c.what << " layer " << k;
                EXPECT_EQ(want[k].piece, layers[k].piece) << c.what << " layer " << k;
            }
        }
    }
    // Variant 0 takes the generator's next number and 3, and the generator moves on every cell.
    CParkMiller gen;
    RandomParkMillerSeed(&gen, 77);
    RandomParkMillerSeed(&t->texMgr.random, 77);
    const u32 ids[4] = {1, 1, 1, 1};
    for (u32 i = 0; i < 8; ++i) {
        CellLayer layers[CELL_LAYERS];
        const u32 r = RandomParkMillerNext(&gen);
        TrnTexBuildLayers(&t->texMgr, t, ids, 0xE4, i % 2 ? 3 : 0, false, layers);
        EXPECT_EQ(TILE_BASE_PIECE[i % 2 ? 3 : r & 3], layers[0].piece) << i;
    }
}

TEST_F(TrnBlend, MeshCoordinatesPointIntoTheAtlas) {
    // Four tiles and the solid slot: 8 slots, 4 across and 2 down.
    CTerrain* t = Ranked({0, 1, 2, 3});
    TrnTexSetTiles(&t->texMgr, t, 4, u"a\0b\0c\0d");
    const TrnTileAtlas& a = t->texMgr.atlas;
    ASSERT_EQ(4u, a.m_tileDims.x);
    ASSERT_EQ(2u, a.m_tileDims.y);
    const float tu = 1.0f / 1024, tv = 1.0f / 512;
    // Tile 2 (slot 3: u 0.75) has the rotated bottom-right quadrant of a cell whose corner 0
    // alone is higher; tile 0 the plain quadrant 1 as its base; the third layer is empty.
    const u32 ids[4] = {2, 0, 0, 0};
    float v[4 * CELL_VERTEX_FLOATS] = {};
    TrnTexCellLayers(&t->texMgr, t, ids, 1 | 2 << 2 | 3 << 4, 1, v);
    auto uv = [&](u32 corner, u32 layer) {
        return std::pair<float, float>{v[corner * CELL_VERTEX_FLOATS + 6 + 2 * layer],
                                       v[corner * CELL_VERTEX_FLOATS + 7 + 2 * layer]};
    };
    const float du = 0.125f - 17 * tu, dv = 0.25f - 17 * tv;
    const float base[2] = {0.25f + 0.125f + 8.5f * tu, 8.5f * tv};
    const float turned[2] = {0.75f + 0.125f + 8.5f * tu, 0.25f + 8.5f * tv};
    const std::pair<float, float> want[3][4] = {
        {{base[0], base[1]}, {base[0] + du, base[1]}, {base[0], base[1] + dv}, {base[0] + du, base[1] + dv}},
        {{turned[0] + du, turned[1] + dv}, {turned[0], turned[1] + dv}, {turned[0] + du, turned[1]}, {turned[0], turned[1]}},
        {{0.125f, 0.25f}, {0.125f + tu, 0.25f}, {0.125f, 0.25f + tv}, {0.125f + tu, 0.25f + tv}},
    };
    for (u32 layer = 0; layer < 3; ++layer) {
        for (u32 c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(want[layer][c].first, uv(c, layer).first) << layer << " " << c;
            EXPECT_FLOAT_EQ(want[layer][c].second, uv(c, layer).second) << layer << " " << c;
        }
    }
}

// A chunk's colour texture composed at level L, each step charged its 1,000 and other work on
// the shared cell codes and generator run between the steps.
u8** BlendComposeChunk(CTerrain* t, Chunk* chunk, u32 level, u32* steps) {
    chunk->texLevel = level;
    TextureTask task{};
    task.phase = 3;
    *steps = 0;
    while (task.phase == 3) {
        i32 budget = 999;
        EXPECT_FALSE(TrnTexBlendPhase(&t->texMgr, t, &task, &budget));
        budget = 1000;
        EXPECT_TRUE(TrnTexBlendPhase(&t->texMgr, t, &task, &budget));
        EXPECT_EQ(0, budget);
        ++*steps;
        TrnTexComputeCellCodes(&t->texMgr, t, {1, 0});
        RandomParkMillerNext(&t->texMgr.random);
    }
    i32 budget = 265;
    EXPECT_EQ(4u, task.phase);
    EXPECT_TRUE(TrnTexMipPhase(&t->texMgr, t, &task, &budget));
    EXPECT_EQ(5u, task.phase);
    u8** bits = t->texMgr.m_loResBuffer;
    t->texMgr.m_loResBuffer = nullptr;
    return bits;
}

TEST_F(TrnBlend, ChunkTexturesAreTheChosenPiecesComposited) {
    TestSupport::TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    // Three tiles of the builder's kind and a fourth id without a texture, priorities 0, 1, 1
    // and 2, over random corners and orientations of a terrain of two chunks.
    for (u32 i = 0; i < 3; ++i)
        archive.Put(300 + i, TrnTest::TileFile(TrnTest::TileBlocks(20 + i, 256, 9), GR_FORMAT_DXT3, 256, u"attx"));
    archive.WaitIdle();
    CTerrain* t = Field(2, 1, [](u32, u32) { return 0.0f; });
    const u8 list[4] = {0, 1, 2, 3}, types[4] = {0, 1, 1, 2};
    MapMgrSetTiles(&t->mapMgr, 4, list, types);
    std::u16string names;
    for (u32 i = 0; i < 3; ++i)
        names += TestSupport::TestArchive::Path(300 + i) + u'\0';
    TrnTexSetTiles(&t->texMgr, t, 3, names.data());
    u32 seed = 5;
    auto next = [&seed] { return seed = seed * 1103515245 + 12345, seed >> 16; };
    for (u32 y = 0; y <= 32; ++y)
        for (u32 x = 0; x <= 64; ++x)
            *GridByte(t->mapMgr.tileIds, x, y) = (u8)(next() % 4);
    for (u32 i = 0; i < t->mapMgr.orientation.Count(); ++i)
        t->mapMgr.orientation[i] = (u8)next();
    Chunk* chunk = TrnChunkAcquire(&t->chunkMgr, {0, 0});
    t->texMgr.codesChunk = {~0u, ~0u};
    TrnTexComputeCellCodes(&t->texMgr, t, {0, 0});
    std::vector<u8> codes(t->texMgr.cellCodes, t->texMgr.cellCodes + 1024);
    // Each cell's variant: its orientation, or the generator's number drawn for the cell (seeded
    // with the chunk, once a cell in row order, the same at every level).
    CParkMiller gen;
    RandomParkMillerSeed(&gen, 0);
    std::vector<u32> variants(1024);
    for (u32 c = 0; c < 1024; ++c) {
        const u32 r = RandomParkMillerNext(&gen), o = TrnGetCellOrientation(t, c % 32, c / 32);
        variants[c] = o ? o : r & 3;
    }
    u8 clear[8 * 8 * 16] = {};
    for (u32 b = 0; b < 64; ++b)
        clear[16 * b + 8] = clear[16 * b + 10] = 0x10, clear[16 * b + 9] = clear[16 * b + 11] = 0x84;
    for (u32 level = 0; level < 4; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        u32 steps = 0;
        u8** bits = BlendComposeChunk(t, chunk, level, &steps);
        const u32 rows[4] = {1, 4, 16, 32}, side = 1024 >> level;
        u32 wantSteps = 0;
        for (u32 b = level; b < 4; ++b)
            wantSteps += 32 / rows[b];
        EXPECT_EQ(wantSteps, steps);
        for (u32 b = level; b < 4; ++b) {
            const u32 w = 8 >> b;
            for (u32 c = 0; c < 1024; ++c) {
                const u32 i = c % 32, j = c / 32;
                const u32 ids[4] = {*GridByte(t->mapMgr.tileIds, i, j), *GridByte(t->mapMgr.tileIds, i + 1, j),
                                    *GridByte(t->mapMgr.tileIds, i, j + 1), *GridByte(t->mapMgr.tileIds, i + 1, j + 1)};
                // Base piece of the lowest corner, then one piece a group of equal higher
                // priorities, its set of corners, the first three.
                const u32 order[4] = {codes[c] & 3u, codes[c] >> 2 & 3u, codes[c] >> 4 & 3u, codes[c] >> 6 & 3u};
                std::vector<std::pair<u32, u32>> layers{{ids[order[0]], TILE_BASE_PIECE[variants[c]]}};
                for (u32 k = 1; k < 4; ++k) {
                    if (types[ids[order[k]]] == types[ids[order[0]]])
                        continue;
                    if (types[ids[order[k]]] != types[ids[order[k - 1]]] || layers.size() == 1)
                        layers.push_back({ids[order[k]], 0});
                    layers.back().second |= 1u << order[k];
                }
                layers.resize(std::min<size_t>(layers.size(), 3));
                const u8* piece[3];
                for (u32 k = 0; k < 3; ++k)
                    piece[k] = k < layers.size() && layers[k].first < 3
                                   ? t->texMgr.tiles[layers[k].first]->low[b] + 16 * w * w * layers[k].second
                                   : clear;
                for (u32 by = 0; by < w; ++by) {
                    for (u32 bx = 0; bx < w; ++bx) {
                        u8 want[8];
                        const u32 in = 16 * (by * w + bx);
                        TrnDxtComposite(piece[0] + in, piece[1] + in, piece[2] + in, want);
                        const u8* got = bits[b - level] + 8 * ((j * w + by) * 32 * w + i * w + bx);
                        ASSERT_EQ(0, memcmp(want, got, 8)) << "pass " << b << " cell " << i << ", " << j;
                    }
                }
            }
        }
        // The smaller levels halve the one above, a 2 x 2 square of blocks into one (a level of
        // one block standing for all four).
        for (u32 k = 4 - level; (side >> k) >= 1; ++k) {
            const u32 blocks = std::max(side >> k, 4u) / 4, above = std::max(side >> (k - 1), 4u) / 4;
            for (u32 by = 0; by < blocks; ++by) {
                for (u32 bx = 0; bx < blocks; ++bx) {
                    auto src = [&](u32 dx, u32 dy) {
                        const u32 x = above > 1 ? 2 * bx + dx : 0, y = above > 1 ? 2 * by + dy : 0;
                        return bits[k - 1] + 8 * (y * above + x);
                    };
                    u8 want[8];
                    TrnDxtDownsample(src(0, 0), src(1, 0), src(0, 1), src(1, 1), want);
                    ASSERT_EQ(0, memcmp(want, bits[k] + 8 * (by * blocks + bx), 8)) << "level " << k;
                }
            }
            if ((side >> k) == 1)
                break;
        }
        GrImageFree(bits);
    }
}

}  // namespace
