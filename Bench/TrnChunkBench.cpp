// One chunk's colour texture at detail level 0 (1,024 x 1,024 DXT1 with all its levels) over
// cells of three layers of the road's tiles, each tile prepared as the terrain prepares it.
// Ours: the texture task's block work, every cell's blocks composited from the low tiles'
// pieces at levels 0 to 3 and the smaller levels halved block by block. The peer: the same
// pieces decoded with libsquish, blended per texel as the composite blends (d = 17 a), the
// levels box-filtered and every level encoded with stb. Milliseconds per texture, with the
// PSNR of level 0 against the exact blend of the decoded pieces.
#include <benchmark/benchmark.h>
#include <squish.h>
#include <stb/stb_dxt.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Services/Riff.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnDxt.h"
#include "Tools/ContentBuilder/CbRoadTiles.h"

namespace {

constexpr u32 CELLS = 32;        // a chunk's side
constexpr u32 SIDE = 1024;       // the texture's side at level 0
constexpr u32 PIECE_LEVELS = 4;  // composed from the pieces; the rest halved
constexpr u32 LEVELS = 11;       // 1,024 down to 1
constexpr u32 TILES = 3;
constexpr u8 BASE_PIECE[4] = {12, 2, 5, 8};

// Level k's blocks: the side in blocks (a level under 4 texels is one block).
u32 BlocksAcross(u32 level) {
    const u32 side = SIDE >> level;
    return side < 4 ? 1 : side / 4;
}

struct Chunk {
    std::vector<std::vector<u8>> low[TILES];  // per tile, the low tile's four levels
    struct Cell {
        u8 piece[TILES];  // the base piece of tile 0, the corner sets of tiles 1 and 2
    };
    std::vector<Cell> cells;
    std::vector<float> exact;  // level 0 blended exactly, RGB
    bool ok = false;

    Chunk() {
        for (u32 k = 0; k < TILES; ++k)
            if (!LowTile(CbRoadTileFiles().at(CB_ROAD_TILE_FIRST_FILE + k), &low[k]))
                return;
        // Cells of three tiles: each corner drawn from the three, each tile at one corner at least.
        std::mt19937 rng(94);
        while (cells.size() < CELLS * CELLS) {
            u32 ids[4], seen = 0;
            for (u32& id : ids)
                seen |= 1u << (id = rng() % TILES);
            if (seen != 7)
                continue;
            Cell c{};
            c.piece[0] = BASE_PIECE[rng() % 4];
            for (u32 corner = 0; corner < 4; ++corner)
                if (ids[corner])
                    c.piece[ids[corner]] |= (u8)(1u << corner);
            cells.push_back(c);
        }
        exact.resize((size_t)SIDE * SIDE * 3);
        for (u32 i = 0; i < CELLS * CELLS; ++i)
            for (u32 b = 0; b < 64; ++b) {
                u8 rgba[TILES][64];
                for (u32 k = 0; k < TILES; ++k)
                    squish::Decompress(rgba[k], Piece(k, cells[i].piece[k], 0) + 16 * b, squish::kDxt3);
                const u32 x0 = (i % CELLS) * 32 + (b % 8) * 4, y0 = (i / CELLS) * 32 + (b / 8) * 4;
                for (u32 t = 0; t < 16; ++t)
                    for (u32 ch = 0; ch < 3; ++ch) {
                        float v = rgba[0][4 * t + ch];
                        for (u32 k = 1; k < TILES; ++k)
                            v += (rgba[k][4 * t + ch] - v) * rgba[k][4 * t + 3] / 255.0f;
                        exact[((size_t)(y0 + t / 4) * SIDE + x0 + t % 4) * 3 + ch] = v;
                    }
            }
        ok = true;
    }

    // Piece n's blocks at a low tile level, row by row.
    const u8* Piece(u32 tile, u32 n, u32 level) const {
        const u32 w = 8 >> level;
        return low[tile][level].data() + (size_t)16 * w * w * n;
    }

    // The low tile of a tile file as the terrain prepares it.
    static bool LowTile(const std::string& file, std::vector<std::vector<u8>>* out) {
        TArray<u8> prepared;
        if (!TrnTexTileBloat((u32)file.size(), file.data(), &prepared) || prepared.Count() < 12)
            return false;
        const u32 offset = LoadLe32(prepared.Ptr() + prepared.Count() - 12);
        HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, prepared.Count() - 12 - offset, prepared.Ptr() + offset);
        if (!riff)
            return false;
        u32 bytes = 0, format = 0, levels = 0;
        Coord2u dims{};
        u8** bits = nullptr;
        if (const void* image = RiffChunkLockRead(riff, 1, &bytes)) {
            GrImageReadData(bytes, image, &bits, nullptr, &format, &dims, &levels);
            RiffChunkUnlockRead(riff, 1);
        }
        RiffClose(riff);
        if (!bits)
            return false;
        const bool ok = format == GR_FORMAT_DXT3 && dims.x == 128 && dims.y == 128 && levels == PIECE_LEVELS;
        for (u32 l = 0; ok && l < PIECE_LEVELS; ++l)
            out->emplace_back(bits[l], bits[l] + (size_t)(128 >> l) * (128 >> l));
        GrImageFree(bits);
        return ok;
    }

    double Psnr(const std::vector<u8>& level0) const {
        double sum = 0;
        const u32 across = SIDE / 4;
        for (u32 b = 0; b < across * across; ++b) {
            u8 rgba[64];
            squish::Decompress(rgba, &level0[(size_t)8 * b], squish::kDxt1);
            for (u32 t = 0; t < 16; ++t)
                for (u32 ch = 0; ch < 3; ++ch) {
                    const size_t at =
                        ((size_t)((b / across) * 4 + t / 4) * SIDE + (b % across) * 4 + t % 4) * 3 + ch;
                    const double d = rgba[4 * t + ch] - exact[at];
                    sum += d * d;
                }
        }
        return 10 * std::log10(255.0 * 255.0 * (double)SIDE * SIDE * 3 / sum);
    }
};

const Chunk& GetChunk() {
    static const Chunk c;
    return c;
}

std::vector<std::vector<u8>> Levels() {
    std::vector<std::vector<u8>> out(LEVELS);
    for (u32 l = 0; l < LEVELS; ++l)
        out[l].resize((size_t)8 * BlocksAcross(l) * BlocksAcross(l));
    return out;
}

void SetFigures(benchmark::State& state, const Chunk& c, const std::vector<std::vector<u8>>& levels) {
    state.counters["psnr"] = c.Psnr(levels[0]);
}

void ChunkTextureOurs(benchmark::State& state) {
    const Chunk& c = GetChunk();
    if (!c.ok) {
        state.SkipWithError("the tiles did not prepare");
        return;
    }
    std::vector<std::vector<u8>> levels = Levels();
    for (auto _ : state) {
        for (u32 l = 0; l < PIECE_LEVELS; ++l) {
            const u32 w = 8 >> l, across = BlocksAcross(l);
            u8* out = levels[l].data();
            for (u32 i = 0; i < CELLS * CELLS; ++i) {
                const Chunk::Cell& cell = c.cells[i];
                const u8* p[TILES] = {c.Piece(0, cell.piece[0], l), c.Piece(1, cell.piece[1], l),
                                      c.Piece(2, cell.piece[2], l)};
                for (u32 by = 0; by < w; ++by)
                    for (u32 bx = 0; bx < w; ++bx) {
                        const u32 in = 16 * (by * w + bx);
                        TrnDxtComposite(p[0] + in, p[1] + in, p[2] + in,
                                        out + 8 * (((i / CELLS) * w + by) * across + (i % CELLS) * w + bx));
                    }
            }
        }
        for (u32 l = PIECE_LEVELS; l < LEVELS; ++l) {
            const u32 across = BlocksAcross(l), above = BlocksAcross(l - 1);
            for (u32 by = 0; by < across; ++by)
                for (u32 bx = 0; bx < across; ++bx) {
                    auto src = [&](u32 dx, u32 dy) {
                        const u32 x = above > 1 ? 2 * bx + dx : 0, y = above > 1 ? 2 * by + dy : 0;
                        return levels[l - 1].data() + 8 * (y * above + x);
                    };
                    TrnDxtDownsample(src(0, 0), src(1, 0), src(0, 1), src(1, 1),
                                     levels[l].data() + 8 * (by * across + bx));
                }
        }
        benchmark::DoNotOptimize(levels[LEVELS - 1].data());
    }
    SetFigures(state, c, levels);
}

void ChunkTextureStb(benchmark::State& state) {
    const Chunk& c = GetChunk();
    if (!c.ok) {
        state.SkipWithError("the tiles did not prepare");
        return;
    }
    std::vector<std::vector<u8>> levels = Levels();
    std::vector<u8> rgba((size_t)SIDE * SIDE * 4), half((size_t)SIDE * SIDE);
    for (auto _ : state) {
        // Level 0: the pieces decoded and blended texel by texel.
        for (u32 i = 0; i < CELLS * CELLS; ++i)
            for (u32 b = 0; b < 64; ++b) {
                u8 layer[TILES][64];
                for (u32 k = 0; k < TILES; ++k)
                    squish::Decompress(layer[k], c.Piece(k, c.cells[i].piece[k], 0) + 16 * b, squish::kDxt3);
                const u32 x0 = (i % CELLS) * 32 + (b % 8) * 4, y0 = (i / CELLS) * 32 + (b / 8) * 4;
                for (u32 t = 0; t < 16; ++t) {
                    u8* to = &rgba[((size_t)(y0 + t / 4) * SIDE + x0 + t % 4) * 4];
                    for (u32 ch = 0; ch < 3; ++ch) {
                        u32 v = layer[0][4 * t + ch];
                        for (u32 k = 1; k < TILES; ++k) {
                            const u32 d = layer[k][4 * t + 3];
                            v = ((d * layer[k][4 * t + ch] + (255 - d) * v) * 258) >> 16;
                        }
                        to[ch] = (u8)v;
                    }
                    to[3] = 255;
                }
            }
        // Every level encoded, each made from the one above by a 2 x 2 box filter.
        for (u32 l = 0, side = SIDE; l < LEVELS; ++l, side /= 2) {
            if (l) {
                for (u32 y = 0; y < side; ++y)
                    for (u32 x = 0; x < side; ++x)
                        for (u32 ch = 0; ch < 4; ++ch) {
                            const u32 w = side * 2;
                            auto at = [&](u32 dx, u32 dy) {
                                return (u32)rgba[((size_t)(2 * y + dy) * w + 2 * x + dx) * 4 + ch];
                            };
                            half[((size_t)y * side + x) * 4 + ch] =
                                (u8)((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
                        }
                std::memcpy(rgba.data(), half.data(), (size_t)side * side * 4);
            }
            const u32 across = BlocksAcross(l);
            for (u32 by = 0; by < across; ++by)
                for (u32 bx = 0; bx < across; ++bx) {
                    u8 block[64];
                    for (u32 t = 0; t < 16; ++t) {
                        const u32 x = std::min(bx * 4 + t % 4, side - 1),
                                  y = std::min(by * 4 + t / 4, side - 1);
                        std::memcpy(&block[4 * t], &rgba[((size_t)y * side + x) * 4], 4);
                    }
                    stb_compress_dxt_block(levels[l].data() + 8 * (by * across + bx), block, 0,
                                           STB_DXT_NORMAL);
                }
        }
        benchmark::DoNotOptimize(levels[LEVELS - 1].data());
    }
    SetFigures(state, c, levels);
}

}  // namespace

BENCHMARK(ChunkTextureOurs)->Name("TrnChunkTexture/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ChunkTextureStb)->Name("TrnChunkTexture/stb")->Unit(benchmark::kMillisecond)->UseRealTime();
