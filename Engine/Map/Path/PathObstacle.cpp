// The obstacle grid of the path element read from its sub-section, and its two queries: whether
// a point lies inside an obstacle, and where a ray first meets one.
#include <cmath>
#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Cursor.h"
#include "Engine/Map/Path/PathInt.h"
#include "Engine/Services/GridWalker.h"

namespace IPath {

namespace {

// Loads a grid of cells, each naming a run in one shared obstacle array, and answers point and ray
// queries from it. PathObstacleGridRead checks every run against the array's size, which is why
// the queries index without checks of their own. The point test reads a single cell, and the ray
// cast visits cells in the order the walker gives them. Both count rows downward from rect.y1, so
// they need the rect the grid was made for.
constexpr u32 CELL_BYTES = 3;
constexpr u32 OBSTACLE_BYTES = 12;

}  // namespace

bool PathObstacleGridRead(PathObstacleGrid* grid, const u8** cursor, const u8* end) {
    const u8* head = CursorTake(cursor, end, 6);
    if (!head)
        return false;
    const u32 columns = LoadLe16(head), rows = LoadLe16(head + 2), count = LoadLe16(head + 4);
    // Widened to 64 bits because 65,535 x 65,535 cells at 3 bytes each exceed 32 bits.
    const u64 cells = (u64)columns * rows;
    const u8* cellBytes = CursorTake(cursor, end, cells * CELL_BYTES);
    const u8* obstacleBytes = cellBytes ? CursorTake(cursor, end, (size_t)count * OBSTACLE_BYTES) : nullptr;
    if (!obstacleBytes)
        return false;
    grid->columns = columns;
    grid->rows = rows;
    grid->cells.resize(cells);
    for (PathObstacleGrid::Cell& cell : grid->cells) {
        cell = {cellBytes[0], LoadLe16(cellBytes + 1)};
        cellBytes += CELL_BYTES;
        // A run of 3 starting at 8 in an array of 10 ends at 11 and is refused. The grid is
        // already partly overwritten by then, so a caller must not use it after false.
        if (cell.first + cell.count > count)
            return false;
    }
    grid->obstacles.resize(count);
    for (Obstacle& o : grid->obstacles) {
        o = {LoadLeF32(obstacleBytes), LoadLeF32(obstacleBytes + 4), LoadLeF32(obstacleBytes + 8)};
        obstacleBytes += OBSTACLE_BYTES;
    }
    return true;
}

bool PathObstacleGridTestPoint(const PathObstacleGrid& grid, const MapRect& rect, f32 x, f32 y) {
    // Written as a negation so that a NaN coordinate also returns false.
    if (!(x > rect.x0 && x < rect.x1 && y > rect.y0 && y < rect.y1))
        return false;
    const f32 fc = std::floor((x - rect.x0) / PATH_OBSTACLE_CELL), fr = std::floor((rect.y1 - y) / PATH_OBSTACLE_CELL);
    // Compared as floats before the casts below, so a rect larger than the grid cannot index past
    // the cells.
    if (fc >= (f32)grid.columns || fr >= (f32)grid.rows)
        return false;
    const PathObstacleGrid::Cell& cell = grid.cells[(u32)fc + (u32)fr * grid.columns];
    for (u32 i = 0; i < cell.count; ++i) {
        const Obstacle& o = grid.obstacles[cell.first + i];
        const f32 dx = x - o.x, dy = y - o.y;
        if (o.radius * o.radius > dx * dx + dy * dy)
            return true;
    }
    return false;
}

f32 PathObstacleGridRayCast(const PathObstacleGrid& grid, const MapRect& rect, const MathVec2& origin,
                            const MathVec2& direction, f32 extraRadius, const MapRect& clip, MathVec2* center,
                            f32* radius) {
    *center = {HUGE_VALF, HUGE_VALF};
    *radius = 0;
    const f32 dd = direction.x * direction.x + direction.y * direction.y;
    // The result is a multiple of direction, a distance only when direction has length 1;
    // HUGE_VALF means no hit.
    if (dd == 0 || !grid.columns || !grid.rows || !std::isfinite(origin.x) || !std::isfinite(origin.y) ||
        !std::isfinite(dd))
        return HUGE_VALF;
    CGridWalker walker;
    // The grid's own cells: 1,024 units from the rect's top-left corner.
    const f32 gridRight = rect.x0 + PATH_OBSTACLE_CELL * (f32)grid.columns;
    const f32 gridBottom = rect.y1 - PATH_OBSTACLE_CELL * (f32)grid.rows;
    walker.Init({rect.x0, gridBottom, gridRight, rect.y1}, grid.columns, grid.rows);
    if (!walker.BeginRay(origin, direction, {clip.x0, clip.y0, clip.x1, clip.y1}))
        return HUGE_VALF;
    f32 best = HUGE_VALF;
    do {
        if (walker.m_column >= grid.columns || walker.m_row >= grid.rows)
            break;
        const PathObstacleGrid::Cell& cell = grid.cells[walker.m_column + walker.m_row * grid.columns];
        for (u32 i = 0; i < cell.count; ++i) {
            const Obstacle& o = grid.obstacles[cell.first + i];
            const MathVec2 d = {origin.x - o.x, origin.y - o.y};
            // Negative when the centre lies ahead. This comes before the inside test, so a ray
            // that starts within an obstacle but heads away from its centre is not stopped by it.
            const f32 b = d.x * direction.x + d.y * direction.y;
            if (b >= 0)
                continue;  // not ahead
            const f32 r = o.radius + extraRadius;
            const f32 distSq = d.x * d.x + d.y * d.y;
            if (distSq < r * r) {
                *center = {o.x, o.y};
                *radius = o.radius;
                return 0;
            }
            // Solves |d + t * direction| = r for the nearer t. From (0, 0) along (2, 0) to a
            // circle at (100, 0) with r = 20: b = -200, dd = 4, disc = 1600, so t = (200 - 40) / 4
            // = 40. A ray that only grazes the circle has disc = 0 and misses.
            const f32 disc = b * b - dd * (distSq - r * r);
            if (!(disc > 0))
                continue;
            const f32 t = (-b - std::sqrt(disc)) / dd;
            if (t >= 0 && t < best) {
                best = t;
                *center = {o.x, o.y};
                *radius = o.radius;
            }
        }
        if (best != HUGE_VALF)
            return best;
    } while (walker.Step());
    return HUGE_VALF;
}

}  // namespace IPath
