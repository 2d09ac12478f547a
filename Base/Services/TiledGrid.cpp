/*
 * Turns a value position into an address inside its tile and the length of the run that can be
 * stepped from there. Both public seeks share one routine and pass it their bytes per value.
 */
#include "Base/Services/TiledGrid.h"

#include "Base/Rtl/Assert.h"

namespace {

void Seek(TiledGridCursor* cursor, u32 x, u32 y, u32 valueBytes) {
    ASSERT(cursor->grid);
    const TiledGrid& grid = *cursor->grid;
    u64 index = (u64)(y >> TILED_GRID_TILE_LOG2) * grid.tilesPerRow + (x >> TILED_GRID_TILE_LOG2);
    if (index >= grid.tileCount)
        x = y = 0, index = 0;
    ASSERTMSG(index < grid.tileCount, "index < m_count");
    cursor->x = x;
    cursor->y = y;
    // With x = 30 and x1 = 100, toEdge is 2 and toEnd 70, so the run is 2.
    const u32 toEdge = TILED_GRID_TILE - (x & (TILED_GRID_TILE - 1));
    const u32 toEnd = cursor->x1 - x;
    cursor->run = toEdge < toEnd ? toEdge : toEnd;
    cursor->tileSlot = grid.tiles + index;
    const u32 element = (y & (TILED_GRID_TILE - 1)) * TILED_GRID_TILE + (x & (TILED_GRID_TILE - 1));
    cursor->value = *cursor->tileSlot + (size_t)element * valueBytes;
    // Signed, so that an empty run (x equal to x1) puts last one value before value.
    cursor->last = cursor->value + ((ptrdiff_t)cursor->run - 1) * (ptrdiff_t)valueBytes;
}

}  // namespace

void TiledGridCursorSeek(TiledGridCursor* cursor, u32 x, u32 y) {
    Seek(cursor, x, y, 4);
}

void TiledGridCursorSeekByte(TiledGridCursor* cursor, u32 x, u32 y) {
    Seek(cursor, x, y, 1);
}
