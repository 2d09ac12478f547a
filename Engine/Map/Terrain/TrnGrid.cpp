// The terrain's map grids: heights, tile ids, intensity, orientation, the tile lists, the
// chunks' height ranges and the shadow store, and the cursors that walk them.
#include <cmath>

#include "Base/Rtl/Mem.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

// Stores a map's per-vertex values in tiles so that nearby vertices lie close in memory, with one
// extra column and row closing the right and bottom edges. Loading copies the interior tiles,
// derives the edge from them and, for heights, then computes the chunks' ranges, which read that
// edge. Lookups by coordinate and the cursors reach a value through the same table of tile
// pointers, so the layout of the edge tiles is settled in one place. The grids must be set up for
// their dims before loading, as the loaders size and check their input by those dims.
constexpr u32 TILE = TILED_GRID_TILE;
constexpr u32 TILE_VALUES = TILE * TILE;

// Builds the block and the pointer table over it. For 64 x 64 cells tx = ty = 2, so there are 4
// interior tiles, 1 right block and 1 bottom block, reached through 3 x 3 pointers. Expects an
// empty grid, because the old pointers are overwritten without being freed.
void GridInit(CTiledGrid* g, TrnCoord dims, u32 valueBytes) {
    const u32 tx = dims.x / TILE, ty = dims.y / TILE;
    // The bottom row has tx + 1 tiles because it also owns the corner; the right column has just
    // ty.
    const u32 rightBlocks = (ty + TILE - 1) / TILE, bottomBlocks = (tx + 1 + TILE - 1) / TILE;
    const u64 tileBytes = (u64)TILE_VALUES * valueBytes;
    const u64 bytes = ((u64)tx * ty + rightBlocks + bottomBlocks) * tileBytes;
    // The size is computed in 64 bits and checked before it is narrowed for the allocation.
    ASSERT(bytes <= MAX_ALLOC);
    g->valueBytes = valueBytes;
    g->block = (u8*)MEMALLOC((size_t)bytes, MEM_FLAG_ZERO);
    const u32 perRow = tx + 1, count = perRow * (ty + 1);
    g->tiles = (u8**)MEMALLOC(sizeof(u8*) * count, 0);
    u8* right = g->block + (u64)tx * ty * tileBytes;
    u8* bottom = right + (u64)rightBlocks * tileBytes;
    for (u32 y = 0; y <= ty; ++y) {
        for (u32 x = 0; x <= tx; ++x) {
            u8* tile;
            // Edge tiles overlap inside a shared block without clashing: a bottom tile is only
            // read at row 0 and a right tile only at column 0, so shifting each pointer by one row
            // or one value gives it a strip of its own. The bottom test comes first so that the
            // corner goes to the bottom blocks, which have room for it.
            if (y == ty)
                tile = bottom + (x / TILE) * tileBytes + (u64)(x % TILE) * TILE * valueBytes;
            else if (x == tx)
                tile = right + (y / TILE) * tileBytes + (u64)(y % TILE) * valueBytes;
            else
                tile = g->block + ((u64)y * tx + x) * tileBytes;
            g->tiles[y * perRow + x] = tile;
        }
    }
    g->grid = {g->tiles, perRow, count};
}

void GridFree(CTiledGrid* g) {
    MemFree(g->tiles);
    MemFree(g->block);
    *g = {};
}

// The address of the value at vertex (x, y), where x may equal the width and y the height. The
// assert checks the tile index alone: an x too far right can still give a valid index in the next
// tile row, so callers must keep x in range themselves.
inline u8* At(const CTiledGrid& g, u32 x, u32 y) {
    const u32 index = (y / TILE) * g.grid.tilesPerRow + x / TILE;
    ASSERT(index < g.grid.tileCount);
    return g.tiles[index] + (size_t)((y % TILE) * TILE + x % TILE) * g.valueBytes;
}

// Fills column w from column w - 1 and row h (its corner included) from row h - 1.
void EdgeFill(CTiledGrid* g, TrnCoord dims) {
    const u32 vb = g->valueBytes;
    for (u32 y = 0; y < dims.y; ++y)
        MemCopy(At(*g, dims.x, y), At(*g, dims.x - 1, y), vb);
    // This pass must follow the column pass: at x = dims.x it copies the value that pass wrote,
    // which sets the corner.
    for (u32 x = 0; x <= dims.x; ++x)
        MemCopy(At(*g, x, dims.y), At(*g, x, dims.y - 1), vb);
}

// Input shorter than the interior tiles is refused before anything is written; bytes beyond them
// are ignored.
bool GridLoad(CTiledGrid* g, TrnCoord dims, const u8* data, u64 bytes) {
    const u64 tileBytes = (u64)TILE_VALUES * g->valueBytes;
    const u32 tx = dims.x / TILE, ty = dims.y / TILE;
    if (!data || bytes < (u64)tx * ty * tileBytes)
        return false;
    // The interior tiles lie in input order.
    MemCopy(g->block, data, (size_t)((u64)tx * ty * tileBytes));
    EdgeFill(g, dims);
    return true;
}

}  // namespace

float* ITerrain::GridFloat(const CTiledGrid& grid, u32 x, u32 y) {
    return reinterpret_cast<float*>(At(grid, x, y));
}

u8* ITerrain::GridByte(const CTiledGrid& grid, u32 x, u32 y) {
    return At(grid, x, y);
}

// Both dims must be non-zero multiples of the tile side, since sizes here are found by plain
// division. Content starts as zeros with no tiles; a zero range agrees with the zeroed heights,
// and a shadow entry of count 0 has no runs.
void ITerrain::MapMgrInit(CMapMgr* mgr, TrnCoord dims) {
    ASSERT(dims.x && dims.y && dims.x % TILE == 0 && dims.y % TILE == 0);
    mgr->dims = dims;
    GridInit(&mgr->heights, dims, 4);
    GridInit(&mgr->tileIds, dims, 1);
    GridInit(&mgr->intensity, dims, 1);
    const TrnCoord chunks{dims.x / TRN_CHUNK_CELLS, dims.y / TRN_CHUNK_CELLS};
    mgr->ranges.SetCount(chunks.x * chunks.y);
    MemZero(mgr->ranges.Ptr(), mgr->ranges.Bytes());
    mgr->tileTypes.SetCount(0);
    mgr->tileList.SetCount(0);
    // Two bits a cell, so four cells share a byte.
    mgr->orientation.SetCount(dims.x / 4 * dims.y);
    MemZero(mgr->orientation.Ptr(), mgr->orientation.Count());
    CShadowStore& s = mgr->shadows;
    s.dims = chunks;
    s.entries.SetCount(chunks.x * chunks.y);
    MemZero(s.entries.Ptr(), s.entries.Bytes());
    s.blocks.SetCount(chunks.x * chunks.y * SHADOW_BLOCK_BYTES);
    MemZero(s.blocks.Ptr(), s.blocks.Count());
    s.m_shadowData.SetCount(0);
}

// Frees the storage but leaves the dims of the manager and of the shadow store as they were.
void ITerrain::MapMgrDestroy(CMapMgr* mgr) {
    GridFree(&mgr->heights);
    GridFree(&mgr->tileIds);
    GridFree(&mgr->intensity);
    mgr->ranges.Clear();
    mgr->tileTypes.Clear();
    mgr->tileList.Clear();
    mgr->orientation.Clear();
    mgr->shadows.entries.Clear();
    mgr->shadows.blocks.Clear();
    mgr->shadows.m_shadowData.Clear();
}

bool ITerrain::MapMgrLoadHeights(CMapMgr* mgr, const u8* data, u64 bytes) {
    if (!GridLoad(&mgr->heights, mgr->dims, data, bytes))
        return false;
    // Must come after the load has filled the edge, because the last chunks read their 33rd column
    // and row from it.
    MapMgrUpdateRanges(mgr, {0, 0, mgr->dims.x / TRN_CHUNK_CELLS, mgr->dims.y / TRN_CHUNK_CELLS});
    return true;
}

// The grid must have been made with this manager's dims; the bytes needed follow from its own
// value size.
bool ITerrain::MapMgrLoadBytes(CMapMgr* mgr, CTiledGrid* grid, const u8* data, u64 bytes) {
    return GridLoad(grid, mgr->dims, data, bytes);
}

// Turns tile-major input into the row-major array. With 64 cells a row (16 bytes), row 1 of the
// second tile is read from byte 256 + 8 = 264 and written to byte 16 + 8 = 24.
bool ITerrain::MapMgrLoadOrientation(CMapMgr* mgr, const u8* data, u64 bytes) {
    const u32 rowBytes = mgr->dims.x / 4;
    if (!data || bytes < (u64)rowBytes * mgr->dims.y)
        return false;
    // Tile-major: each tile is 32 rows of 8 bytes.
    const u32 tx = mgr->dims.x / TILE, ty = mgr->dims.y / TILE;
    const u8* p = data;
    for (u32 y = 0; y < ty; ++y)
        for (u32 x = 0; x < tx; ++x)
            for (u32 r = 0; r < TILE; ++r, p += 8)
                MemCopy(mgr->orientation.Ptr() + (size_t)(TILE * y + r) * rowBytes + 8 * x, p, 8);
    return true;
}

// Both arrays get the same count, which lets a tile id checked against the list's length index the
// types too. Types are widened from bytes to u32.
void ITerrain::MapMgrSetTiles(CMapMgr* mgr, u32 count, const u8* list, const u8* types) {
    mgr->tileList.Set(list, count);
    mgr->tileTypes.SetCount(count);
    for (u32 i = 0; i < count; ++i)
        mgr->tileTypes[i] = types[i];
}

// Records are applied as they are read, so a false return leaves the store partly rewritten and
// *used unset. A record with m = 10 takes 4 + 10 + 128 = 142 bytes.
bool ITerrain::MapMgrLoadShadows(CMapMgr* mgr, const u8* data, u64 bytes, u64* used) {
    CShadowStore& s = mgr->shadows;
    const u32 chunks = s.dims.x * s.dims.y;
    s.m_shadowData.SetCount(0);
    u64 at = 0;
    for (u32 c = 0; c < chunks; ++c) {
        if (!data || bytes - at < 4)
            return false;
        const u64 m = (u64)data[at] | (u64)data[at + 1] << 8 | (u64)data[at + 2] << 16 | (u64)data[at + 3] << 24;
        at += 4;
        // Compared by subtraction, as `at` never exceeds `bytes`; the second test relies on the
        // first having shown that m fits.
        if (bytes - at < m || bytes - at - m < SHADOW_BLOCK_BYTES)
            return false;
        // The offset is the array's length before the runs are appended, so the entry has to be
        // set first.
        s.entries[c] = {(u32)m, s.m_shadowData.Count()};
        s.m_shadowData.Add(data + at, (u32)m);
        at += m;
        MemCopy(s.blocks.Ptr() + (size_t)c * SHADOW_BLOCK_BYTES, data + at, SHADOW_BLOCK_BYTES);
        at += SHADOW_BLOCK_BYTES;
    }
    *used = at;
    return true;
}

// Appends records in the form MapMgrLoadShadows reads. Chunks that share one run, as after
// MapMgrDefaultShadows, are each written with a full copy of it.
void ITerrain::MapMgrWriteShadows(const CMapMgr& mgr, TArray<u8>* out) {
    const CShadowStore& s = mgr.shadows;
    for (u32 c = 0; c < s.entries.Count(); ++c) {
        const ShadowEntry& e = s.entries[c];
        ByteArrayAppendU32(out, e.count);
        if (e.count)
            out->Add(s.m_shadowData.Ptr() + e.offset, e.count);
        out->Add(s.blocks.Ptr() + (size_t)c * SHADOW_BLOCK_BYTES, SHADOW_BLOCK_BYTES);
    }
}

// Encodes one all-zero mask and points every chunk's entry at that single run, so changing the
// run's bytes in place would change all chunks.
void ITerrain::MapMgrDefaultShadows(CMapMgr* mgr) {
    CShadowStore& s = mgr->shadows;
    u8 zeros[TRN_SHADOW_ROW_BITS * TRN_SHADOW_ROW_BYTES] = {};
    // Room for the encoder to write into; the array is cut to the encoded length below.
    s.m_shadowData.SetCount(TRN_SHADOW_ROW_BITS * 2);
    const u32 result = TrnShadowEncode(zeros, TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_BYTES, TRN_SHADOW_ROW_BITS,
                                       s.m_shadowData.Ptr(), s.m_shadowData.Term());
    ASSERT(result);
    s.m_shadowData.SetCount(result);
    for (ShadowEntry& e : s.entries)
        e = {result, 0};
    MemZero(s.blocks.Ptr(), s.blocks.Count());
}

// Neighbouring chunks share their border vertices: chunk 0 covers columns 0 to 32 and chunk 1
// columns 32 to 64. After a change at column 32 the rect must therefore include both.
void ITerrain::MapMgrUpdateRanges(CMapMgr* mgr, const TrnVertexRect& chunks) {
    const u32 perRow = mgr->dims.x / TRN_CHUNK_CELLS;
    for (u32 cy = chunks.y0; cy < chunks.y1; ++cy) {
        for (u32 cx = chunks.x0; cx < chunks.x1; ++cx) {
            ChunkRange r{INFINITY, -INFINITY};
            for (u32 y = 0; y <= TRN_CHUNK_CELLS; ++y) {
                for (u32 x = 0; x <= TRN_CHUNK_CELLS; ++x) {
                    const float v = *GridFloat(mgr->heights, TRN_CHUNK_CELLS * cx + x, TRN_CHUNK_CELLS * cy + y);
                    r.low = v < r.low ? v : r.low;
                    r.high = v > r.high ? v : r.high;
                }
            }
            mgr->ranges[cy * perRow + cx] = r;
        }
    }
}

// ---- Cursors and accessors ---------------------------------------------------------------------

namespace {

// Places the cursor on the rect's first value. The ends are exclusive and may reach dims + 1,
// which takes in the edge column and row. The cursor keeps a pointer into the terrain, so it must
// not outlive it.
void CursorOn(const CTerrain* terrain, const CTiledGrid& grid, const TrnVertexRect& rect, TiledGridCursor* c) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(rect.x1 <= terrain->dims.x + 1, "rect.x1 <= terrain->dims.x + 1");
    ASSERTMSG(rect.y1 <= terrain->dims.y + 1, "rect.y1 <= terrain->dims.y + 1");
    ASSERTMSG(rect.x0 <= rect.x1, "rect.x0 <= rect.x1");
    ASSERTMSG(rect.y0 <= rect.y1, "rect.y0 <= rect.y1");
    c->grid = &grid.grid;
    c->x0 = rect.x0, c->y0 = rect.y0, c->x1 = rect.x1, c->y1 = rect.y1;
    // The seeks receive only the cursor and a position, so the grid and rect are stored before
    // this.
    if (grid.valueBytes == 4)
        TiledGridCursorSeek(c, rect.x0, rect.y0);
    else
        TiledGridCursorSeekByte(c, rect.x0, rect.y0);
}

// Moves along the current run, then to the next tile of the same row, then to the start of the
// next row. For columns 30 to 70 (exclusive) the runs are 2, 32 and 6 values long. At the end it
// answers false and leaves the cursor on the last value.
bool CursorNext(TiledGridCursor* c, u32 valueBytes) {
    if (c->value < c->last) {
        c->value += valueBytes;
        return true;
    }
    if (c->x + c->run < c->x1) {
        c->x += c->run;
        ++c->tileSlot;
        c->run = c->x1 - c->x < TILE ? c->x1 - c->x : TILE;
        // A run after the first starts at its tile's column 0, so just the row within the tile is
        // needed. `last` is the address of the run's final value, not one past it.
        c->value = *c->tileSlot + (size_t)(c->y % TILE) * TILE * valueBytes;
        c->last = c->value + (size_t)(c->run - 1) * valueBytes;
        return true;
    }
    if (c->y + 1 >= c->y1)
        return false;
    if (valueBytes == 4)
        TiledGridCursorSeek(c, c->x0, c->y + 1);
    else
        TiledGridCursorSeekByte(c, c->x0, c->y + 1);
    return true;
}

}  // namespace

void TrnGetHeightCursor(const CTerrain* terrain, const TrnVertexRect& rect, TiledGridCursor* cursor) {
    CursorOn(terrain, terrain->mapMgr.heights, rect, cursor);
}

void TrnGetTileCursor(const CTerrain* terrain, const TrnVertexRect& rect, TiledGridCursor* cursor) {
    CursorOn(terrain, terrain->mapMgr.tileIds, rect, cursor);
}

void TrnGetIntensityCursor(const CTerrain* terrain, const TrnVertexRect& rect, TiledGridCursor* cursor) {
    CursorOn(terrain, terrain->mapMgr.intensity, rect, cursor);
}

// For height cursors only: the cursor does not record its value size, so the caller must pick the
// matching step function.
bool TrnGridCursorNextFloat(TiledGridCursor* cursor) {
    return CursorNext(cursor, 4);
}

bool TrnGridCursorNext(TiledGridCursor* cursor) {
    return CursorNext(cursor, 1);
}

// The type at a vertex, edge column and row included; 0 when the map has no tiles.
u32 TrnGetTileType(const CTerrain* terrain, u32 x, u32 y) {
    ASSERTMSG(terrain, "terrain");
    ASSERT(x <= terrain->dims.x && y <= terrain->dims.y);
    const CMapMgr& m = terrain->mapMgr;
    const u32 tileId = *At(m.tileIds, x, y);
    // The import refuses ids past the tile count, except on a terrain without tiles.
    if (!m.GetTileCount())
        return 0;
    ASSERTMSG(tileId < m.GetTileCount(), "tileId < terrain->mapMgr.GetTileCount()");
    return m.tileTypes[tileId];
}

// The pointer is to the terrain's own array, so it should not be kept across a change of the tile
// list.
const u32* TrnGetTileTypes(const CTerrain* terrain, u32* count) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(count, "count");
    *count = terrain->mapMgr.GetTileCount();
    return terrain->mapMgr.tileTypes.Ptr();
}

const u8* TrnGetTileList(const CTerrain* terrain, u32* count) {
    ASSERTMSG(terrain, "terrain");
    *count = terrain->mapMgr.GetTileCount();
    return terrain->mapMgr.tileList.Ptr();
}

// Takes a cell, not a vertex, so the edge is out of range. Cell x = 6 is in byte 1 of its row, at
// bits 4 and 5; the answer is 0 to 3.
u32 TrnGetCellOrientation(const CTerrain* terrain, u32 x, u32 y) {
    ASSERTMSG(terrain, "terrain");
    ASSERT(x < terrain->dims.x && y < terrain->dims.y);
    const u8 byte = terrain->mapMgr.orientation[y * (terrain->dims.x / 4) + x / 4];
    return (byte >> (2 * (x % 4))) & 3;
}

// Copies the w x h interior without the edge column and row. The result is row-major, whereas
// MapMgrLoadHeights takes tile-major input, so on maps wider than one tile it cannot be passed
// back as it is.
void TrnCopyHeights(const CTerrain* terrain, TrnCoord* dims, TArray<float>* heights) {
    ASSERTMSG(terrain, "terrain");
    *dims = terrain->dims;
    heights->SetCount(terrain->dims.x * terrain->dims.y);
    float* out = heights->Ptr();
    for (u32 y = 0; y < terrain->dims.y; ++y)
        for (u32 x = 0; x < terrain->dims.x; x += TILE, out += TILE)
            MemCopy(out, GridFloat(terrain->mapMgr.heights, x, y), TILE * sizeof(float));
}

// Chunk rows count down from the rect's top: with chunk side S, chunk (2, 1) spans x0 + 2S to x0 +
// 3S and y1 - 2S to y1 - S. The heights come from the stored ranges, so they are as current as the
// last MapMgrUpdateRanges.
TrnChunkBox TrnGetChunkBounds(const CTerrain* terrain, TrnCoord chunk) {
    ASSERTMSG(terrain, "terrain");
    ASSERT(chunk.x < terrain->chunkDims.x && chunk.y < terrain->chunkDims.y);
    const float x0 = terrain->rect.x0 + (float)TRN_CHUNK_WORLD_SIZE * chunk.x;
    const float y1 = terrain->rect.y1 - (float)TRN_CHUNK_WORLD_SIZE * chunk.y;
    const ChunkRange& r = terrain->mapMgr.ranges[chunk.y * terrain->chunkDims.x + chunk.x];
    return {x0, y1 - TRN_CHUNK_WORLD_SIZE, x0 + TRN_CHUNK_WORLD_SIZE, y1, r.low, r.high};
}

// `rows` must hold TRN_SHADOW_ROW_BITS rows of TRN_SHADOW_ROW_BYTES each. A chunk without runs
// hands the decoder null pointers, and its answer is returned unchanged.
bool TrnDecodeChunkShadow(const CTerrain* terrain, TrnCoord chunk, u8* rows) {
    ASSERTMSG(terrain, "terrain");
    const CShadowStore& s = terrain->mapMgr.shadows;
    ASSERT(chunk.x < s.dims.x && chunk.y < s.dims.y);
    const ShadowEntry& e = s.entries[chunk.y * s.dims.x + chunk.x];
    const u8* runs = s.m_shadowData.Ptr() + e.offset;
    return TrnShadowDecode(e.count ? runs : nullptr, e.count ? runs + e.count : nullptr, rows, TRN_SHADOW_ROW_BITS,
                           TRN_SHADOW_ROW_BYTES, TRN_SHADOW_ROW_BITS);
}

// The chunk's 128 bytes give one bit for each of its 32 x 32 cells. They point into the store,
// where loading or resetting the shadows overwrites them.
const u8* TrnGetChunkCellMask(const CTerrain* terrain, TrnCoord chunk) {
    ASSERTMSG(terrain, "terrain");
    const CShadowStore& s = terrain->mapMgr.shadows;
    ASSERT(chunk.x < s.dims.x && chunk.y < s.dims.y);
    return s.blocks.Ptr() + (size_t)(chunk.y * s.dims.x + chunk.x) * SHADOW_BLOCK_BYTES;
}
