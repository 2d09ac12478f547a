// The obstacle grid built from the zones' placements while the path element is bloated, and
// its sub-section: 1,024-unit cells over the map rect, rows from the top, each listing every
// obstacle whose margin (its radius and 100 units) touches the cell.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathBuildInt.h"
#include "Engine/Map/Path/PathInt.h"

namespace IPath {
namespace {

// Sorts obstacle placements into grid cells and then flattens the cells into bytes.
// PathObstacleGridBuild copies a placement into each cell its square extent overlaps, so one
// obstacle can be stored many times. PathObstacleGridWrite emits the sizes, a count and first
// index per cell, and then the obstacles in the same cell order. It relies on the limits checked
// in the build for columns and rows to fit their 16-bit fields.
constexpr f32 OBSTACLE_MARGIN = 100.0f;
constexpr u32 GRID_MAX = 0xFFFF;
// The count of a cell is written as a single byte.
constexpr u32 CELL_MAX = 0xFF;

void PutU16(TArray<u8>* out, u32 v) {
    u8* p = ByteArrayAppend(out, 2);
    p[0] = (u8)v, p[1] = (u8)(v >> 8);
}

void PutF32(TArray<u8>* out, f32 v) {
    u32 bits;
    memcpy(&bits, &v, 4);
    ByteArrayAppendU32(out, bits);
}

}  // namespace

bool PathObstacleGridBuild(const MapRect& rect, u32 count, const ObstaclePlacement* placements, ObstacleBuild* grid) {
    const f32 columns = std::ceil((rect.x1 - rect.x0) / PATH_OBSTACLE_CELL);
    const f32 rows = std::ceil((rect.y1 - rect.y0) / PATH_OBSTACLE_CELL);
    // The negated form also refuses NaN sizes. A rect of zero width passes and gives a grid
    // without cells.
    if (!(columns >= 0 && rows >= 0 && columns <= (f32)GRID_MAX && rows <= (f32)GRID_MAX)) {
        LogMsg(2, "Path obstacles: a map rect of %g x %g units needs more cells than the grid holds",
               rect.x1 - rect.x0, rect.y1 - rect.y0);
        return false;
    }
    grid->columns = (u32)columns;
    grid->rows = (u32)rows;
    grid->cells.assign((size_t)grid->columns * grid->rows, {});
    for (u32 i = 0; i < count; ++i) {
        const ObstaclePlacement& p = placements[i];
        if (!(p.radius > 0) || !std::isfinite(p.radius) || !std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        const f32 r = p.radius + OBSTACLE_MARGIN;
        // Clamping to the rect keeps the offsets below from going negative before they are cast to
        // unsigned.
        const f32 x0 = std::fmax(p.x - r, rect.x0), x1 = std::fmin(p.x + r, rect.x1);
        const f32 y0 = std::fmax(p.y - r, rect.y0), y1 = std::fmin(p.y + r, rect.y1);
        if (!(x0 < x1 && y0 < y1))
            continue;  // the margin lies off the map
        // The ranges are half-open. With rect.x0 = 0, an obstacle at x = 1000 with radius 50 spans
        // 850 to 1150, so c0 = 0, c1 = 2 and columns 0 and 1 list it.
        const u32 c0 = (u32)std::floor((x0 - rect.x0) / PATH_OBSTACLE_CELL);
        const u32 c1 = (u32)std::ceil((x1 - rect.x0) / PATH_OBSTACLE_CELL);
        const u32 r0 = (u32)std::floor((rect.y1 - y1) / PATH_OBSTACLE_CELL);
        const u32 r1 = (u32)std::ceil((rect.y1 - y0) / PATH_OBSTACLE_CELL);
        for (u32 row = r0; row < r1 && row < grid->rows; ++row)
            for (u32 column = c0; column < c1 && column < grid->columns; ++column)
                grid->cells[(size_t)row * grid->columns + column].push_back(p);
    }
    return true;
}

void PathObstacleGridWrite(const ObstacleBuild& grid, TArray<u8>* out) {
    PutU16(out, grid.columns);
    PutU16(out, grid.rows);
    // Kept as an offset, not a pointer, because later appends may move the array's storage.
    const u32 countPos = out->Count();
    PutU16(out, 0);
    u32 total = 0;
    bool dropped = false;
    for (const auto& cell : grid.cells) {
        u32 n = (u32)cell.size();
        if (n > CELL_MAX || total + n > GRID_MAX) {
            dropped = true;
            // A cell of 300 is cut to 255; with 65,400 already counted, a cell of 200 is cut to
            // 135.
            n = std::min(std::min(n, CELL_MAX), GRID_MAX - total);
        }
        *ByteArrayAppend(out, 1) = (u8)n;
        PutU16(out, total);
        total += n;
    }
    total = 0;
    for (const auto& cell : grid.cells) {
        // Must apply the same limits as the first pass, or the first indexes already written would
        // point at the wrong obstacles.
        const u32 n = std::min(std::min((u32)cell.size(), CELL_MAX), GRID_MAX - total);
        for (u32 i = 0; i < n; ++i) {
            PutF32(out, cell[i].x);
            PutF32(out, cell[i].y);
            PutF32(out, cell[i].radius);
        }
        total += n;
    }
    u8* p = out->Ptr() + countPos;
    p[0] = (u8)total, p[1] = (u8)(total >> 8);
    if (dropped)
        LogMsg(2, "Path obstacles: more than %u obstacles in a cell or %u in the map; the rest were dropped",
               CELL_MAX, GRID_MAX);
}

}  // namespace IPath
