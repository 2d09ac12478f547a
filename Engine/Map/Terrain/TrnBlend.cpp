// How tiles cover the cells: each cell's corners ranked by their tiles' priorities (the cell
// code), the layers a cell draws from them, the per-cell mesh's atlas coordinates and the low
// path's colour texture composed block by block from the low tiles' pieces (texture task
// phases 3 and 4).
#include "Engine/Map/Terrain/TrnDxt.h"
#include "Engine/Map/Terrain/TrnInt.h"
#include "Engine/Gr/GrImage.h"

using namespace ITerrain;

namespace {

// Indexed by tile level, not by pass alone. A cell takes 64, 16, 4 and 1 blocks at levels 0 to 3,
// so the first three entries give steps of equal work.
constexpr u32 BLEND_ROWS[TILE_LEVELS] = {1, 4, 16, 32};  // cell rows a step at each pass
constexpr u32 BLEND_STEP_COST = 1000;
constexpr u32 MIP_COST = 265;
constexpr u32 PIECE_BLOCKS = 8;     // blocks a side of a piece at the low tile's first level

// A piece for layers without a tile: grey and wholly transparent, as the atlas's solid slot.
struct SolidPiece {
    // Sized for the largest piece, so the block offsets of every level stay inside it. The first
    // eight bytes of a block stay zero as alpha; equal colour endpoints, low byte first, make the
    // block one flat colour.
    u8 blocks[PIECE_BLOCKS * PIECE_BLOCKS][16] = {};
    SolidPiece() {
        for (auto& b : blocks) {
            b[8] = b[10] = TILE_SOLID_SLOT_COLOUR & 0xFF;
            b[9] = b[11] = TILE_SOLID_SLOT_COLOUR >> 8;
        }
    }
};
const SolidPiece s_solid;

// An id beyond the table ranks 0, level with the lowest priority.
u32 Priority(const CTerrain* terrain, u32 tileId) {
    const TArray<u32>& types = terrain->mapMgr.tileTypes;
    return tileId < types.Count() ? types[tileId] : 0;
}

// Corner tile ids of cell (x, y): top-left, top-right, bottom-left, bottom-right.
void CornerTiles(const CTerrain* terrain, u32 x, u32 y, u32 ids[4]) {
    // The last cell of a chunk takes its right and bottom corners from the first column and row of
    // the next chunks.
    const CTiledGrid& g = terrain->mapMgr.tileIds;
    ids[0] = *GridByte(g, x, y);
    ids[1] = *GridByte(g, x + 1, y);
    ids[2] = *GridByte(g, x, y + 1);
    ids[3] = *GridByte(g, x + 1, y + 1);
}

// Shared by the cell mesh and the blended texture, so that both draw the same variants. Chunk (3,
// 5) gives 0x30005.
u32 ChunkSeed(TrnCoord chunk) {
    return chunk.x << 16 ^ chunk.y;
}

// A reset chunk has texLevel ~0u, which this clamps to the last tile level.
u32 TextureLevel(const Chunk* chunk) {
    return chunk->texLevel < TILE_LEVELS - 1 ? chunk->texLevel : TILE_LEVELS - 1;
}

}  // namespace

void TrnTexComputeCellCodes(CTexMgr* tex, const CTerrain* terrain, TrnCoord chunk) {
    // The codes are kept for one chunk at a time and keyed by its coordinate alone: new tile ids
    // under the same coordinate are picked up only after codesChunk has changed.
    if (tex->codesChunk.x == chunk.x && tex->codesChunk.y == chunk.y)
        return;
    ASSERTMSG(terrain->mapMgr.tileTypes.Count() || !terrain->mapMgr.GetTileCount(), "tileTypes");
    u8* code = tex->cellCodes;
    for (u32 j = 0; j < TRN_CHUNK_CELLS; ++j) {
        for (u32 i = 0; i < TRN_CHUNK_CELLS; ++i) {
            u32 ids[4];
            CornerTiles(terrain, chunk.x * TRN_CHUNK_CELLS + i, chunk.y * TRN_CHUNK_CELLS + j, ids);
            u32 p[4];
            // The code packs four corner numbers of two bits, lowest priority in the low bits.
            // Priorities {5, 2, 5, 7} rank the corners 1, 0, 2, 3 and give 1 | 0 << 2 | 2 << 4 | 3
            // << 6 = 0xE1; four equal priorities give 0xE4.
            for (u32 c = 0; c < 4; ++c)
                p[c] = Priority(terrain, ids[c]);
            // A fixed sequence of comparisons, which settles the order of equal priorities.
            u32 lowest = p[0] > p[1] ? 1 : 0, a = p[0] > p[1] ? 0 : 1, b, c;
            if (p[lowest] > p[2])
                b = lowest, lowest = 2;
            else
                b = 2;
            if (p[lowest] > p[3])
                c = lowest, lowest = 3;
            else
                c = 3;
            // The lowest corner is settled here; a, b and c hold the other three, which the
            // remaining comparisons sort.
            if (p[a] > p[b]) {
                const u32 t = a;
                a = b, b = t;
            }
            u32 second, third, highest;
            if (p[a] > p[c])
                second = c, c = a;
            else
                second = a;
            if (p[b] > p[c])
                third = c, highest = b;
            else
                third = b, highest = c;
            *code++ = (u8)(lowest | second << 2 | third << 4 | highest << 6);
        }
    }
    tex->codesChunk = chunk;
}

// Layer 0 is the tile of the lowest corner, whole; higher priorities follow in rising order. With
// specs a piece is an atlas quad and its rotation, without them an index into the low tile's
// pieces. For code 0xE1 and priorities {5, 2, 5, 7} without specs, the layers are corner 1's tile,
// corner 0's tile with set 1 | 4 = 5, and corner 3's tile with set 8.
u32 ITerrain::TrnTexBuildLayers(CTexMgr* tex, const CTerrain* terrain, const u32 tileIds[4], u32 code,
                                u32 variant, bool specs, CellLayer layers[CELL_LAYERS]) {
    auto tileOf = [&](u32 corner) { return tileIds[corner] < tex->tiles.Count() ? tileIds[corner] : TILE_NONE; };
    const u32 corners[4] = {code & 3, code >> 2 & 3, code >> 4 & 3, code >> 6 & 3};
    // Drawn even when a variant is given: callers count on exactly one draw a cell to keep the
    // sequence in step.
    const u32 random = RandomParkMillerNext(&tex->random);
    const u32 v = variant ? variant : random & 3;
    layers[0] = {tileOf(corners[0]), specs ? v : TILE_BASE_PIECE[v]};
    u32 n = 1, k = 1;
    const u32 base = Priority(terrain, tileIds[corners[0]]);
    // Corners that tie with the lowest add no layer, even if their tile differs; the base layer
    // covers them.
    while (k < 4 && Priority(terrain, tileIds[corners[k]]) == base)
        ++k;
    // Each run of corners of one higher priority covers its corners with its first one's tile.
    while (k < 4 && n < CELL_LAYERS) {
        // Once CELL_LAYERS are filled, the remaining runs, those of highest priority, are left
        // out.
        const u32 first = corners[k], priority = Priority(terrain, tileIds[first]);
        u32 set = 0;
        for (; k < 4 && Priority(terrain, tileIds[corners[k]]) == priority; ++k)
            set |= 1u << corners[k];
        if (!specs) {
            layers[n++] = {tileOf(first), set};
            continue;
        }
        // A corner set may need two quads; 0xFFFF marks an unused entry.
        for (u32 s = 0; s < 2 && n < CELL_LAYERS && TILE_PIECE_SPECS[set][s] != 0xFFFF; ++s)
            layers[n++] = {tileOf(first), TILE_PIECE_SPECS[set][s]};
    }
    return n;
}

// Writes two floats a layer into the cell's four vertices, from float 6 on, and leaves the first
// six floats of each vertex alone. The generator must already stand at this cell's draw.
void TrnTexCellLayers(CTexMgr* tex, const CTerrain* terrain, const u32 tileIds[4], u32 code, u32 variant,
                      float* vertices) {
    CellLayer layers[CELL_LAYERS];
    const u32 count = TrnTexBuildLayers(tex, terrain, tileIds, code, variant, true, layers);
    const TrnTileAtlas& a = tex->atlas;
    for (u32 k = 0; k < CELL_LAYERS; ++k) {
        float uv[4][2];
        if (k < count && layers[k].tile != TILE_NONE) {
            const TrnTile* tile = tex->tiles[layers[k].tile];
            // The low two bits of the piece choose the quad within the tile's square of the atlas.
            const u32 q = layers[k].piece & 3;
            const float ou = tile->u + a.quadOrigin[q][0], ov = tile->v + a.quadOrigin[q][1];
            const float du = a.quadExtent[0], dv = a.quadExtent[1];
            const float plain[4][2] = {{ou, ov}, {ou + du, ov}, {ou, ov + dv}, {ou + du, ov + dv}};
            // Reading the corners as 3 - c turns the quad by half a turn: the top-left vertex gets
            // the bottom-right coordinates.
            const bool rotated = (layers[k].piece & PIECE_ROTATED) != 0;
            for (u32 c = 0; c < 4; ++c) {
                uv[c][0] = plain[rotated ? 3 - c : c][0];
                uv[c][1] = plain[rotated ? 3 - c : c][1];
            }
        } else {
            // One texel of the solid slot.
            for (u32 c = 0; c < 4; ++c) {
                uv[c][0] = a.solid[0] + (c & 1 ? a.texel[0] : 0);
                uv[c][1] = a.solid[1] + (c & 2 ? a.texel[1] : 0);
            }
        }
        for (u32 c = 0; c < 4; ++c) {
            vertices[c * CELL_VERTEX_FLOATS + 6 + 2 * k] = uv[c][0];
            vertices[c * CELL_VERTEX_FLOATS + 7 + 2 * k] = uv[c][1];
        }
    }
}

// The vertices must hold four for each cell, row by row. Seeding once and walking in that order
// gives cell (i, j) draw number j * TRN_CHUNK_CELLS + i, the same one TrnTexBlendPhase uses.
void TrnTexCellMeshLayers(CTexMgr* tex, const CTerrain* terrain, TrnCoord chunk, float* vertices) {
    TrnTexComputeCellCodes(tex, terrain, chunk);
    RandomParkMillerSeed(&tex->random, ChunkSeed(chunk));
    for (u32 j = 0; j < TRN_CHUNK_CELLS; ++j) {
        for (u32 i = 0; i < TRN_CHUNK_CELLS; ++i, vertices += 4 * CELL_VERTEX_FLOATS) {
            const u32 x = chunk.x * TRN_CHUNK_CELLS + i, y = chunk.y * TRN_CHUNK_CELLS + j;
            u32 ids[4];
            CornerTiles(terrain, x, y, ids);
            TrnTexCellLayers(tex, terrain, ids, tex->cellCodes[j * TRN_CHUNK_CELLS + i],
                             TrnGetCellOrientation(terrain, x, y), vertices);
        }
    }
}

// Does one step of blending and returns false, with task and image untouched, when the budget
// doesn't cover it. The chunk's texLevel must hold still between steps, because the level is read
// anew each time while the image keeps the size it was allocated with.
bool TrnTexBlendPhase(CTexMgr* tex, CTerrain* terrain, TextureTask* task, i32* budget) {
    const Chunk* chunk = TrnChunkLookup(&terrain->chunkMgr, {task->x, task->y});
    ASSERTMSG(chunk, "chunk");
    // The step packs the pass, which is also the image level being written, above the next cell
    // row.
    const u32 level = TextureLevel(chunk), pass = task->step >> 16, row = task->step & 0xFFFF;
    const u32 b = level + pass;
    ASSERTMSG(b < TILE_LEVELS, "level < TILE_LEVELS");
    if (!TrnCharge(budget, BLEND_STEP_COST))
        return false;
    const u32 side = COLOUR_TEXTURE_SIDE >> level;
    // Step 0 occurs once a task, as each step moves the row or pass on. The buffer serves one
    // texture at a time and must have been freed before.
    if (!task->step) {
        ASSERTMSG(!tex->m_loResBuffer, "!m_loResBuffer");
        tex->m_loResBuffer = GrImageAlloc(GR_FORMAT_DXT1, {side, side}, 0, nullptr);
    }
    const TrnCoord at{task->x, task->y};
    // Another chunk's codes may have replaced these between steps; otherwise this returns at once.
    TrnTexComputeCellCodes(tex, terrain, at);
    // The generator draws once a cell in every pass, so it is seeded here and moved to the
    // step's first row: a cell draws the same variant at every level, whatever other work ran
    // between the steps.
    RandomParkMillerSeed(&tex->random, ChunkSeed(at));
    for (u32 k = 0; k < row * TRN_CHUNK_CELLS; ++k)
        RandomParkMillerNext(&tex->random);
    // Blocks a side of a cell, blocks in an image row and bytes in a source piece. At b = 1 a cell
    // is 4 blocks wide and a piece takes 16 * 4 * 4 = 256 bytes.
    const u32 w = PIECE_BLOCKS >> b, rowBlocks = TRN_CHUNK_CELLS * w, pieceBytes = 16 * w * w;
    u8* image = tex->m_loResBuffer[pass];
    const u32 end = row + BLEND_ROWS[b] < TRN_CHUNK_CELLS ? row + BLEND_ROWS[b] : TRN_CHUNK_CELLS;
    for (u32 j = row; j < end; ++j) {
        for (u32 i = 0; i < TRN_CHUNK_CELLS; ++i) {
            const u32 x = at.x * TRN_CHUNK_CELLS + i, y = at.y * TRN_CHUNK_CELLS + j;
            u32 ids[4];
            CornerTiles(terrain, x, y, ids);
            CellLayer layers[CELL_LAYERS];
            const u32 count = TrnTexBuildLayers(tex, terrain, ids, tex->cellCodes[j * TRN_CHUNK_CELLS + i],
                                                TrnGetCellOrientation(terrain, x, y), false, layers);
            const u8* pieces[CELL_LAYERS];
            // Missing layers and tiles point at the transparent piece, so the compositor gets a
            // valid source for each layer.
            for (u32 k = 0; k < CELL_LAYERS; ++k)
                pieces[k] = k < count && layers[k].tile != TILE_NONE
                                ? tex->tiles[layers[k].tile]->low[b] + pieceBytes * layers[k].piece
                                : s_solid.blocks[0];
            for (u32 by = 0; by < w; ++by) {
                for (u32 bx = 0; bx < w; ++bx) {
                    // Source blocks take 16 bytes, DXT1 output blocks 8. With w = 4, block (3, 1)
                    // of cell (2, 0) is read at 16 * 7 = 112 and written to block 11 of block row
                    // 1.
                    const u32 in = 16 * (by * w + bx);
                    TrnDxtComposite(pieces[0] + in, pieces[1] + in, pieces[2] + in,
                                    image + 8 * ((j * w + by) * rowBlocks + i * w + bx));
                }
            }
        }
    }
    // Finishes the rows of a pass, then the passes, then hands over to the mip phase. Pass 1
    // stopping at row 8 stores 0x10008.
    if (end < TRN_CHUNK_CELLS) {
        task->step = pass << 16 | end;
    } else if (b + 1 < TILE_LEVELS) {
        task->step = (pass + 1) << 16;
    } else {
        task->phase = TEXTURE_PHASE_MIP;
        task->step = 0;
    }
    return true;
}

// Fills the image levels below the blended ones, all in one step.
bool TrnTexMipPhase(CTexMgr* tex, CTerrain* terrain, TextureTask* task, i32* budget) {
    const Chunk* chunk = TrnChunkLookup(&terrain->chunkMgr, {task->x, task->y});
    ASSERTMSG(chunk, "chunk");
    ASSERTMSG(tex->m_loResBuffer, "m_loResBuffer");
    if (!TrnCharge(budget, MIP_COST))
        return false;
    const u32 level = TextureLevel(chunk), side = COLOUR_TEXTURE_SIDE >> level;
    const u32 levels = GrImageCalcLevelCount({side, side});
    u8** bits = tex->m_loResBuffer;
    // Blending wrote levels 0 to TILE_LEVELS - level - 1. The clamp in TextureLevel keeps k at 1
    // or more, so k - 1 is valid. Levels must go in rising order, each being made from the one
    // above.
    for (u32 k = TILE_LEVELS - level; k < levels; ++k) {
        // A block spans 4 texels, and smaller levels still take a whole one: a side of 8 has 2
        // blocks, sides of 4, 2 and 1 have 1.
        const u32 blocks = (side >> k) > 4 ? (side >> k) / 4 : 1;
        const u32 above = (side >> (k - 1)) > 4 ? (side >> (k - 1)) / 4 : 1;
        for (u32 by = 0; by < blocks; ++by) {
            for (u32 bx = 0; bx < blocks; ++bx) {
                // A level of one block stands for all four of the square it halves.
                const u32 x0 = above > 1 ? 2 * bx : 0, x1 = above > 1 ? 2 * bx + 1 : 0;
                const u32 y0 = above > 1 ? 2 * by : 0, y1 = above > 1 ? 2 * by + 1 : 0;
                const u8* src = bits[k - 1];
                TrnDxtDownsample(src + 8 * (y0 * above + x0), src + 8 * (y0 * above + x1),
                                 src + 8 * (y1 * above + x0), src + 8 * (y1 * above + x1),
                                 bits[k] + 8 * (by * blocks + bx));
            }
        }
    }
    task->phase = TEXTURE_PHASE_FINISH;
    task->step = 0;
    return true;
}

void TrnTexFreeImages(CTexMgr* tex) {
    GrImageFree(tex->m_lightMap);
    GrImageFree(tex->m_loResBuffer);
    // Cleared because the next task's first blend step requires m_loResBuffer to be null.
    tex->m_lightMap = nullptr;
    tex->m_loResBuffer = nullptr;
}
