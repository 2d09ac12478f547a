// The trail grid: where the controlled character has walked on the current map, kept for the
// world map's trail. A grid of u16 cells of 1152 units over the map rectangle counted from its
// lower-left corner (x0, y0), row by row (cell (col, row) at col + row × width); a cell is 0 or
// holds one point, 0x8000 | sy << 6 | sx, the point being (x0 + 1152 (col + sx / 63),
// y0 + 1152 (row + sy / 63)). A point joins only an empty cell and only when no point of the
// grid lies nearer than 1152 units, so at most one per cell and never two closer than a cell.
// This is also the footprint module's map image: one grid, made and freed with the views.
#pragma once

#include "Base/Rtl/Types.h"

constexpr f32 AV_TRAIL_CELL = 1152.0f;
// A map rectangle of more cells than this (2 MB of cells) gets no grid, logged.
constexpr u64 AV_TRAIL_MAX_CELLS = u64(1) << 20;

// An empty grid over the map rectangle (x0, y0, x1, y1): floor((x1 - x0) / 1152) + 1 columns
// and floor((y1 - y0) / 1152) + 1 rows. A rectangle that is not finite, inverted or too large
// (the map file's) leaves no grid, logged; false then.
bool AvTrailCreate(const f32 rect[4]);
void AvTrailDestroy();
// The point (x, y) joins the grid when it lies in the rectangle (x0 <= x < x1, y0 <= y < y1),
// its cell is empty and no point of the grid lies within less than 1152 units; true when it did.
bool AvMapImageRecord(f32 x, f32 y);
