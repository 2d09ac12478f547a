// What the visibility grid leaves for the map's elements after each MapUpdate: which cells of
// the 400 x 400 window of 192-unit cells around the camera can be seen (view) and which can
// be seen in the water's reflection, each at five levels of detail. The window's corner is the
// camera's terrain chunk less 12 chunks in x and y (rows count down from the map's top edge);
// level L has 400 >> L cells a side, a cell being the OR of the 2 x 2 cells of the level below.
// Bits are packed 32 to a word, cell c of a row in bit c % 32 of word c / 32.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Services/Partition.h"  // MAP_VIS_MIP_LEVELS, the window's size

constexpr u32 MAP_VIS_NORMAL = 0;
constexpr u32 MAP_VIS_REFLECTION = 1;
constexpr u32 MAP_VIS_TYPES = 2;
constexpr u32 MAP_CX = MAP_VIS_WINDOW_CELLS;
constexpr u32 MAP_CY = MAP_VIS_WINDOW_CELLS;
constexpr u32 MAP_CX_DWORDS = 13;
constexpr u32 MAP_VIS_CELL_DIMS = 192;  // world units a cell side at level 0

// Cells a side and words a row at a level.
constexpr u32 MapVisLevelCells(u32 level) {
    return MAP_CX >> level;
}
constexpr u32 MapVisLevelRowWords(u32 level) {
    return (MapVisLevelCells(level) + 31) / 32;
}

// The first word of the level's bit grid (rows top down); *end, when asked, the word past it.
const u32* MapGetVisMask(u32 visType, u32 level, const u32** end = nullptr);
