// Cursors over grids kept as square tiles of 32 x 32 values. A grid is a row-major table of
// tile pointers; value (x, y) is element (y mod 32) x 32 + (x mod 32) of tile (x / 32, y / 32).
// A cursor walks a rect of values row by row in runs that never cross a tile edge or the
// rect's right end; callers step the value address along a run and seek again at its end.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 TILED_GRID_TILE_LOG2 = 5;
constexpr u32 TILED_GRID_TILE = 1u << TILED_GRID_TILE_LOG2;  // values per tile side

struct TiledGrid {
    u8* const* tiles = nullptr;  // tileCount tile base addresses, row-major by tile
    u32 tilesPerRow = 0;
    u32 tileCount = 0;
};

struct TiledGridCursor {
    const TiledGrid* grid = nullptr;
    u32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the rect walked (end exclusive)
    u32 x = 0, y = 0;                    // the value at the start of the current run
    u8* const* tileSlot = nullptr;       // the current tile's entry of the tile table
    u32 run = 0;                         // values from x to the end of the run
    u8* value = nullptr;                 // the current value
    u8* last = nullptr;                  // the last value of the run
};

// Places the cursor on value (x, y) of a grid of 4-byte values (f32 or u32); a value outside
// the tile table puts it on (0, 0). The run is min(32 - x mod 32, x1 - x), unsigned.
void TiledGridCursorSeek(TiledGridCursor* cursor, u32 x, u32 y);
// The same for a grid of one byte per value.
void TiledGridCursorSeekByte(TiledGridCursor* cursor, u32 x, u32 y);
