// The trail grid of the current map: made empty when the views start on a map, a point added
// where the controlled character walks, read by the world map's trail.
#include "Kx/AgentView/AvTrail.h"

#include <cmath>
#include <cstring>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Kx/AgentView/AvApi.h"

namespace {

constexpr u16 CELL_USED = 0x8000;
constexpr u32 SUB_STEPS = 63;  // a sub-position of 63 is the cell's far edge
constexpr u32 SUB_MASK = 0x3F;
constexpr u32 SUB_Y_SHIFT = 6;

struct TrailGrid {
    f64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    u32 width = 0, height = 0;
    TArray<u16> cells;
};

TrailGrid s_trail;

// The point a used cell holds.
void CellPoint(u32 col, u32 row, u16 cell, f64* x, f64* y) {
    const f64 sx = cell & SUB_MASK, sy = (cell >> SUB_Y_SHIFT) & SUB_MASK;
    *x = s_trail.x0 + AV_TRAIL_CELL * (col + sx / SUB_STEPS);
    *y = s_trail.y0 + AV_TRAIL_CELL * (row + sy / SUB_STEPS);
}

// Whether a point of the cells around (col, row) lies nearer to (x, y) than a cell's size:
// any nearer point lies in one of them.
bool NeighbourWithin(u32 col, u32 row, f64 x, f64 y) {
    const u32 c0 = col ? col - 1 : 0, c1 = col + 1 < s_trail.width ? col + 1 : col;
    const u32 r0 = row ? row - 1 : 0, r1 = row + 1 < s_trail.height ? row + 1 : row;
    for (u32 r = r0; r <= r1; ++r)
        for (u32 c = c0; c <= c1; ++c) {
            const u16 cell = s_trail.cells[c + r * s_trail.width];
            if (!cell)
                continue;
            f64 px, py;
            CellPoint(c, r, cell, &px, &py);
            const f64 dx = px - x, dy = py - y;
            if (dx * dx + dy * dy < (f64)AV_TRAIL_CELL * AV_TRAIL_CELL)
                return true;
        }
    return false;
}

}  // namespace

bool AvTrailCreate(const f32 rect[4]) {
    AvTrailDestroy();
    const f64 x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || x1 < x0 ||
        y1 < y0) {
        LogMsg(2, "AgentView: no trail over the map rectangle (%g, %g, %g, %g)", x0, y0, x1, y1);
        return false;
    }
    // The counts are checked as doubles, before any is made an integer.
    const f64 width = std::floor((x1 - x0) / AV_TRAIL_CELL) + 1;
    const f64 height = std::floor((y1 - y0) / AV_TRAIL_CELL) + 1;
    if (width * height > (f64)AV_TRAIL_MAX_CELLS) {
        LogMsg(2, "AgentView: no trail over the map rectangle (%g, %g, %g, %g): %g x %g cells", x0, y0, x1,
               y1, width, height);
        return false;
    }
    s_trail.x0 = x0, s_trail.y0 = y0, s_trail.x1 = x1, s_trail.y1 = y1;
    s_trail.width = (u32)width;
    s_trail.height = (u32)height;
    s_trail.cells.SetCount((u32)(width * height));
    std::memset(s_trail.cells.Ptr(), 0, s_trail.cells.Bytes());
    return true;
}

void AvTrailDestroy() {
    s_trail.cells.Clear();
    s_trail = TrailGrid{};
}

bool AvMapImageRecord(f32 x, f32 y) {
    if (!s_trail.width)
        return false;
    const f64 px = x, py = y;
    // Also refuses what is not a number.
    if (!(px >= s_trail.x0 && px < s_trail.x1 && py >= s_trail.y0 && py < s_trail.y1))
        return false;
    const f64 fx = (px - s_trail.x0) / AV_TRAIL_CELL, fy = (py - s_trail.y0) / AV_TRAIL_CELL;
    const f64 colF = std::floor(fx), rowF = std::floor(fy);
    if (colF >= s_trail.width || rowF >= s_trail.height)
        return false;
    const u32 col = (u32)colF, row = (u32)rowF;
    u16& cell = s_trail.cells[col + row * s_trail.width];
    if (cell)
        return false;
    const u32 sx = (u32)std::floor((fx - colF) * SUB_STEPS), sy = (u32)std::floor((fy - rowF) * SUB_STEPS);
    if (NeighbourWithin(col, row, px, py))
        return false;
    cell = (u16)(CELL_USED | sy << SUB_Y_SHIFT | sx);
    return true;
}

const u16* AvGetMapImage(u32 dims[2]) {
    dims[0] = s_trail.width;
    dims[1] = s_trail.height;
    return s_trail.width ? s_trail.cells.Ptr() : nullptr;
}
