// How close a chunk's composed colour texture comes to the blend it stands for: at every level,
// the texture decoded (libsquish) against an RGBA reference made without the terrain's code: the
// builder's tiles decoded at the level of their mip chain that the chunk's level reads (64 x 64
// down to 8 x 8), quadrants cut and turned by the piece table, two-quadrant pieces laid over by
// alpha keeping the larger, and each cell's layers blended by their 4-bit alpha. The texture's
// PSNR is recorded beside that of the reference's own DXT1 fit (stb).
#include <gtest/gtest.h>

#include <squish.h>
#include <stb/stb_dxt.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Tests/Engine/Map/Terrain/TrnTiles.h"
#include "Tests/Engine/Map/Terrain/TrnWorld.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbRoadTiles.h"

namespace {

using namespace ITerrain;

constexpr u32 TILES = 3;
constexpr u32 QUAD = 32;  // a quadrant's side at the tile's 64 x 64 level
// The composition blends at the blocks' 5/6/5 precision, truncating, and fits each block's
// ends to the texels of smallest and largest key 3 r + 5 g + b: 4.5 to 6 dB short of the
// reference's own fit (the figures it records), and further where hues of like key meet in one
// block, which at levels 2 and 3 is a cell of four blocks or one. Floors by level for a cell,
// and the texture's largest shortfall; a wrong piece, turn or layer falls below them.
constexpr double CELL_PSNR_MIN[4] = {30, 28, 24, 18};
constexpr double TEXTURE_SHORTFALL_MAX = 7;

// The pieces' quadrants: (rotated, quadrant) once or twice.
struct Spec {
    bool rotated;
    u32 quadrant;
};
const std::vector<Spec> PIECES[16] = {
    {{true, 0}, {false, 0}},
    {{true, 3}},
    {{false, 1}},
    {{true, 0}},
    {{true, 1}},
    {{false, 2}},
    {{true, 1}, {false, 1}},
    {{false, 2}, {false, 1}},
    {{false, 3}},
    {{true, 3}, {false, 3}},
    {{true, 2}},
    {{true, 0}, {false, 3}},
    {{false, 0}},
    {{false, 0}, {true, 3}},
    {{false, 0}, {false, 1}},
    {{true, 2}, {false, 2}},
};
constexpr u32 BASE_PIECE[4] = {12, 2, 5, 8};

using Image = std::vector<float>;  // RGBA, 0..255, rows from the top

Image DecodeDxt(const u8* blocks, u32 side, int flags) {
    Image out((size_t)side * side * 4);
    const u32 bytes = flags == squish::kDxt1 ? 8 : 16, across = side < 4 ? 1 : side / 4;
    for (u32 by = 0; by < across; ++by)
        for (u32 bx = 0; bx < across; ++bx) {
            u8 rgba[64];
            squish::Decompress(rgba, blocks + bytes * (by * across + bx), flags);
            for (u32 y = 0; y < 4 && by * 4 + y < side; ++y)
                for (u32 x = 0; x < 4 && bx * 4 + x < side; ++x)
                    for (u32 c = 0; c < 4; ++c)
                        out[(((size_t)(by * 4 + y) * side + bx * 4 + x) * 4) + c] = rgba[(y * 4 + x) * 4 + c];
        }
    return out;
}

// A piece of a tile level of side 2 q: its quadrants of side q, turned or not, the second laid
// over the first by its alpha keeping the larger alpha.
Image Piece(const Image& tile, u32 q, u32 piece) {
    Image out((size_t)q * q * 4);
    for (u32 s = 0; s < PIECES[piece].size(); ++s) {
        const Spec& spec = PIECES[piece][s];
        for (u32 y = 0; y < q; ++y)
            for (u32 x = 0; x < q; ++x) {
                const u32 sx = (spec.quadrant & 1) * q + (spec.rotated ? q - 1 - x : x);
                const u32 sy = (spec.quadrant >> 1) * q + (spec.rotated ? q - 1 - y : y);
                const float* from = &tile[((size_t)sy * 2 * q + sx) * 4];
                float* to = &out[((size_t)y * q + x) * 4];
                if (s == 0) {
                    std::copy(from, from + 4, to);
                    continue;
                }
                for (u32 c = 0; c < 3; ++c)
                    to[c] += (from[c] - to[c]) * from[3] / 255;
                to[3] = std::max(to[3], from[3]);
            }
    }
    return out;
}

double Psnr(const Image& a, const Image& b) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (u32 c = 0; c < 3; ++c, ++n)
            sum += (a[i + c] - b[i + c]) * (a[i + c] - b[i + c]);
    return sum ? 10 * std::log10(255.0 * 255.0 * (double)n / sum) : 99;
}

// The reference fitted block by block as DXT1 and decoded.
Image OwnFit(const Image& ref, u32 side) {
    std::vector<u8> blocks((size_t)(side / 4) * (side / 4) * 8);
    for (u32 by = 0; by < side / 4; ++by)
        for (u32 bx = 0; bx < side / 4; ++bx) {
            u8 rgba[64];
            for (u32 y = 0; y < 4; ++y)
                for (u32 x = 0; x < 4; ++x)
                    for (u32 c = 0; c < 4; ++c)
                        rgba[(y * 4 + x) * 4 + c] =
                            c == 3
                                ? 255
                                : (u8)std::lround(ref[(((size_t)(by * 4 + y) * side) + bx * 4 + x) * 4 + c]);
            stb_compress_dxt_block(&blocks[((size_t)by * (side / 4) + bx) * 8], rgba, 0, STB_DXT_HIGHQUAL);
        }
    return DecodeDxt(blocks.data(), side, squish::kDxt1);
}

class TrnBlendReference : public TrnTest::TrnWorld {};

TEST_F(TrnBlendReference, ChunkTexturesComeAsCloseToTheBlendAsItsOwnFit) {
    TestSupport::TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    // Three of the road's tiles of priorities 0, 1 and 2 over random corners and orientations.
    std::vector<std::vector<Image>> tiles(TILES);  // levels 2 to 5 (64 x 64 down to 8 x 8)
    std::u16string names;
    for (u32 k = 0; k < TILES; ++k) {
        const std::string& file = CbRoadTileFiles().at(CB_ROAD_TILE_FIRST_FILE + k);
        TrnTest::TileLevels levels;
        ASSERT_TRUE(TrnTest::ReadTileFile(file, GR_FORMAT_DXT3, 256, 9, &levels));
        for (u32 b = 0; b < 4; ++b)
            tiles[k].push_back(DecodeDxt(levels[2 + b].data(), 64 >> b, squish::kDxt3));
        archive.Put(400 + k, file);
        names += TestSupport::TestArchive::Path(400 + k) + u'\0';
    }
    archive.WaitIdle();
    CTerrain* t = Field(1, 1, [](u32, u32) { return 0.0f; });
    const u8 list[TILES] = {0, 1, 2}, types[TILES] = {0, 1, 2};
    MapMgrSetTiles(&t->mapMgr, TILES, list, types);
    TrnTexSetTiles(&t->texMgr, t, TILES, names.data());
    u32 seed = 11;
    auto next = [&seed] { return seed = seed * 1103515245 + 12345, seed >> 16; };
    // Patches of a tile, so that cells of one, two and three tiles all occur.
    for (u32 y = 0; y <= 32; ++y)
        for (u32 x = 0; x <= 32; ++x)
            *GridByte(t->mapMgr.tileIds, x, y) = (u8)((x / 3 + y / 4 + (next() % 5 == 0)) % TILES);
    for (u32 i = 0; i < t->mapMgr.orientation.Count(); ++i)
        t->mapMgr.orientation[i] = (u8)next();

    // Every cell's layers: the base piece of the lowest corner's tile (its variant the
    // orientation, or the generator's number drawn for the cell), then, for each higher tile,
    // its piece of the corners it holds. Priorities equal the ids here.
    CParkMiller gen;
    RandomParkMillerSeed(&gen, 0);
    std::vector<std::vector<std::pair<u32, u32>>> cells(1024);  // (tile, piece) per layer
    for (u32 c = 0; c < 1024; ++c) {
        const u32 i = c % 32, j = c / 32;
        const u32 ids[4] = {*GridByte(t->mapMgr.tileIds, i, j), *GridByte(t->mapMgr.tileIds, i + 1, j),
                            *GridByte(t->mapMgr.tileIds, i, j + 1),
                            *GridByte(t->mapMgr.tileIds, i + 1, j + 1)};
        const u32 r = RandomParkMillerNext(&gen), o = TrnGetCellOrientation(t, i, j);
        const u32 lowest = std::min({ids[0], ids[1], ids[2], ids[3]});
        cells[c].push_back({lowest, BASE_PIECE[o ? o : r & 3]});
        for (u32 id = lowest + 1; id < TILES; ++id) {
            u32 set = 0;
            for (u32 k = 0; k < 4; ++k)
                set |= ids[k] == id ? 1u << k : 0;
            if (set)
                cells[c].push_back({id, set});
        }
    }
    Chunk* chunk = TrnChunkAcquire(&t->chunkMgr, {0, 0});
    for (u32 level = 0; level < 4; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        // The reference: each cell's pieces cut from the tiles' level for the chunk's level, the
        // layers over the base by their alpha at 4 bits.
        const u32 side = 1024 >> level, cs = QUAD >> level;
        Image reference((size_t)side * side * 4);
        for (u32 c = 0; c < 1024; ++c) {
            const u32 i = c % 32, j = c / 32;
            std::vector<Image> layers;
            for (const auto& [tile, piece] : cells[c])
                layers.push_back(Piece(tiles[tile][level], cs, piece));
            for (u32 y = 0; y < cs; ++y)
                for (u32 x = 0; x < cs; ++x) {
                    float* to = &reference[(((size_t)(j * cs + y) * side) + i * cs + x) * 4];
                    const size_t at = ((size_t)y * cs + x) * 4;
                    for (u32 ch = 0; ch < 3; ++ch)
                        to[ch] = layers[0][at + ch];
                    for (size_t k = 1; k < layers.size(); ++k) {
                        const float w = std::round(layers[k][at + 3] / 17) / 15;
                        for (u32 ch = 0; ch < 3; ++ch)
                            to[ch] += (layers[k][at + ch] - to[ch]) * w;
                    }
                    to[3] = 255;
                }
        }

        chunk->texLevel = level;
        t->texMgr.codesChunk = {~0u, ~0u};
        TextureTask task{};
        task.phase = 3;
        while (task.phase != 5) {
            i32 budget = 1000000;
            ASSERT_TRUE(task.phase == 3 ? TrnTexBlendPhase(&t->texMgr, t, &task, &budget)
                                        : TrnTexMipPhase(&t->texMgr, t, &task, &budget));
        }
        u8** bits = t->texMgr.m_loResBuffer;
        t->texMgr.m_loResBuffer = nullptr;
        const Image ours = DecodeDxt(bits[0], side, squish::kDxt1);
        GrImageFree(bits);

        // Cell by cell: a cell of one tile is its piece's blocks as they are; any other cell
        // comes close to its blend (a wrong piece, turn or layer falls far short).
        for (u32 c = 0; c < 1024; ++c) {
            const u32 i = c % 32, j = c / 32;
            double sum = 0;
            for (u32 y = 0; y < cs; ++y)
                for (u32 x = 0; x < cs; ++x) {
                    const size_t at = (((size_t)(j * cs + y) * side) + i * cs + x) * 4;
                    for (u32 ch = 0; ch < 3; ++ch)
                        sum += (ours[at + ch] - reference[at + ch]) * (ours[at + ch] - reference[at + ch]);
                }
            const double psnr = sum ? 10 * std::log10(255.0 * 255.0 * cs * cs * 3 / sum) : 99;
            if (cells[c].size() == 1) {
                ASSERT_EQ(0, sum) << "cell " << i << ", " << j;
            }
            ASSERT_GE(psnr, CELL_PSNR_MIN[level])
                << "cell " << i << ", " << j << " of " << cells[c].size() << " layers";
        }
        // The whole texture beside the reference's own DXT1 fit.
        const double got = Psnr(ours, reference), fit = Psnr(OwnFit(reference, side), reference);
        RecordProperty("psnr" + std::to_string(level),
                       std::to_string(got) + " dB, own fit " + std::to_string(fit));
        printf("level %u: composed %.2f dB, the reference's own DXT1 fit %.2f dB\n", level, got, fit);
        EXPECT_GE(got, fit - TEXTURE_SHORTFALL_MAX);
    }
}

}  // namespace
