// The visibility grid: the lowest and highest ground of each 192-unit cell in a window of
// 25 x 25 terrain chunks around the camera, sight rays cast from the camera over that height
// field to every border cell, and the bit grids of the cells the rays reach (view and water
// reflection) with their coarser levels. One module object, whatever map is current.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrCull.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Terrain/Terrain.h"

namespace {

constexpr i64 MAP_CHUNK_SIZE = TRN_CHUNK_CELLS;
static_assert(MAP_CHUNK_SIZE == MAP_VIS_CHUNK_TILES && TRN_XY_DIST == MAP_TILE_UNITS,
              "the partitions' visible-cell collection lays the window out as the grid does");
constexpr i64 CAMERA_CHUNK = MAP_VIS_CAMERA_CHUNK;  // chunks from the window's corner to the camera's chunk
constexpr i64 BLOCKS_PER_CHUNK = 16;  // grid cells a chunk side
constexpr i64 WINDOW_CELLS = 2 * MAP_CX;  // terrain cells a window side
constexpr u32 CACHE_SIDE = 26;
constexpr u32 GRID_STRIDE = 32 * MAP_CX_DWORDS;
constexpr u32 CHUNK_SAMPLES = TRN_CHUNK_CELLS + 1;
constexpr float RAY_LIFT = 50;        // the rays start this far above the eye
constexpr u32 SECOND_RAY_STEPS = 10;  // a cell hidden this close asks for a second ray
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float WALL = -FLT_MAX;

struct Range {
    float top;     // the highest point that may be seen (ground less the object margin)
    float bottom;  // the lowest ground: up to here the cell surely hides what lies behind it
};

struct CacheSlot {
    bool valid;
    i64 x, y;  // chunk
    float highestTop;
    Range cells[BLOCKS_PER_CHUNK * BLOCKS_PER_CHUNK];
};

constexpr u32 LevelOffset(u32 level) {
    u32 offset = 0;
    for (u32 l = 0; l < level; ++l)
        offset += MapVisLevelCells(l) * MapVisLevelRowWords(l);
    return offset;
}
constexpr u32 LEVEL_WORDS = LevelOffset(MAP_VIS_MIP_LEVELS);
constexpr u32 RAY_WORDS = MAP_CY * MAP_CX_DWORDS;

struct VisState {
    Range grid[MAP_CY][GRID_STRIDE];
    CacheSlot cache[CACHE_SIDE * CACHE_SIDE];
    float margin = MAP_VIS_DEFAULT_MARGIN;
    float highestTop = INF;
    float rayStart = INF;
    bool originValid = false;
    i64 originX = 0, originY = 0;  // the window's corner in terrain cells
    i32 cameraX = -1, cameraY = -1;
    float water = std::numeric_limits<float>::quiet_NaN();
    u32 rays[MAP_VIS_TYPES][RAY_WORDS];
    u32 levels[MAP_VIS_TYPES][LEVEL_WORDS];
    u16 pairs[65536];
    bool useVisData = true;
    MapVisWindow window;
    MapVisStats stats;

    VisState() {
        for (u32 v = 0; v < 65536; ++v) {
            u16 halved = 0;
            for (u32 k = 0; k < 8; ++k)
                if (v & (3u << (2 * k)))
                    halved |= (u16)(1u << k);
            pairs[v] = halved;
        }
    }
};

VisState& S() {
    static VisState* const s = new VisState;
    return *s;
}

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The terrain cell under a world coordinate, counted from the map's left or top edge.
i64 CellOf(float offset) {
    return (i64)std::floor((double)offset / TRN_XY_DIST);
}

i64 FloorDiv(i64 a, i64 b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The chunk's 16 x 16 cell ranges from its 33 x 33 height samples.
void FillSlot(const CMap* map, CacheSlot* slot, i64 cx, i64 cy, float margin, bool useVisData) {
    float h[CHUNK_SAMPLES][CHUNK_SAMPLES];
    TiledGridCursor cursor;
    const TrnVertexRect rect{(u32)(MAP_CHUNK_SIZE * cx), (u32)(MAP_CHUNK_SIZE * cy),
                             (u32)(MAP_CHUNK_SIZE * cx + CHUNK_SAMPLES), (u32)(MAP_CHUNK_SIZE * cy + CHUNK_SAMPLES)};
    TrnGetHeightCursor(map->terrain, rect, &cursor);
    for (u32 i = 0; i < CHUNK_SAMPLES * CHUNK_SAMPLES; ++i) {
        float z;
        std::memcpy(&z, cursor.value, sizeof z);
        // Ground below z = 0 counts as z = 0.
        h[i / CHUNK_SAMPLES][i % CHUNK_SAMPLES] = z < 0 ? z : 0;
        if (i + 1 < CHUNK_SAMPLES * CHUNK_SAMPLES)
            TrnGridCursorNextFloat(&cursor);
    }
    float tops[BLOCKS_PER_CHUNK * BLOCKS_PER_CHUNK];
    for (u32 r = 0; r < BLOCKS_PER_CHUNK; ++r)
        for (u32 c = 0; c < BLOCKS_PER_CHUNK; ++c) {
            float lo = INF, hi = -INF;
            for (u32 j = 0; j < 3; ++j)
                for (u32 i = 0; i < 3; ++i) {
                    const float z = h[2 * r + j][2 * c + i];
                    lo = z < lo ? z : lo;
                    hi = z > hi ? z : hi;
                }
            tops[r * BLOCKS_PER_CHUNK + c] = lo - margin;
            slot->cells[r * BLOCKS_PER_CHUNK + c].bottom = hi;
        }
    if (useVisData && map->visData)
        VisDataApply(map->visData, (u32)cx, (u32)cy, tops);
    slot->highestTop = INF;
    for (u32 i = 0; i < BLOCKS_PER_CHUNK * BLOCKS_PER_CHUNK; ++i) {
        slot->cells[i].top = tops[i];
        slot->highestTop = tops[i] < slot->highestTop ? tops[i] : slot->highestTop;
    }
    slot->valid = true;
    slot->x = cx, slot->y = cy;
    ++S().stats.chunkFills;
}

void SetRange(i64 row0, i64 row1, i64 col0, i64 col1, Range value) {
    VisState& s = S();
    for (i64 r = row0 < 0 ? 0 : row0; r < row1 && r < (i64)MAP_CY; ++r)
        for (i64 c = col0 < 0 ? 0 : col0; c < col1 && c < (i64)GRID_STRIDE; ++c)
            s.grid[r][c] = value;
}

// The window's cells from the chunk cache, filling the slots of chunks not held; cells
// outside the map, and the window's outer ring, become walls that stop every ray.
void RebuildHeights(const CMap* map, i64 E, i64 A, const TrnCoord& dims) {
    VisState& s = S();
    s.highestTop = INF;
    ++s.stats.rebuilds;
    const i64 x0 = E > 0 ? E : 0, y0 = A > 0 ? A : 0;
    const i64 x1 = (i64)dims.x < E + WINDOW_CELLS ? (i64)dims.x : E + WINDOW_CELLS;
    const i64 y1 = (i64)dims.y < A + WINDOW_CELLS ? (i64)dims.y : A + WINDOW_CELLS;
    ASSERTMSG(!(x0 % MAP_CHUNK_SIZE), "!(s_intersection.x0 % MAP_CHUNK_SIZE)");
    ASSERTMSG(!(y0 % MAP_CHUNK_SIZE), "!(s_intersection.y0 % MAP_CHUNK_SIZE)");
    ASSERTMSG(!(x1 % MAP_CHUNK_SIZE), "!(s_intersection.x1 % MAP_CHUNK_SIZE)");
    ASSERTMSG(!(y1 % MAP_CHUNK_SIZE), "!(s_intersection.y1 % MAP_CHUNK_SIZE)");
    for (i64 cy = y0 / MAP_CHUNK_SIZE; cy < y1 / MAP_CHUNK_SIZE; ++cy)
        for (i64 cx = x0 / MAP_CHUNK_SIZE; cx < x1 / MAP_CHUNK_SIZE; ++cx) {
            CacheSlot& slot = s.cache[(cy % CACHE_SIDE) * CACHE_SIDE + cx % CACHE_SIDE];
            if (!slot.valid || slot.x != cx || slot.y != cy)
                FillSlot(map, &slot, cx, cy, s.margin, s.useVisData);
            const i64 row = (MAP_CHUNK_SIZE * cy - A) / 2, col = (MAP_CHUNK_SIZE * cx - E) / 2;
            for (i64 r = 0; r < BLOCKS_PER_CHUNK; ++r)
                std::memcpy(&s.grid[row + r][col], &slot.cells[r * BLOCKS_PER_CHUNK], sizeof(Range) * BLOCKS_PER_CHUNK);
            s.highestTop = slot.highestTop < s.highestTop ? slot.highestTop : s.highestTop;
        }
    const Range wall{WALL, WALL};
    const i64 inRow0 = x1 > x0 && y1 > y0 ? (y0 - A) / 2 : MAP_CY, inRow1 = (y1 - A) / 2;
    const i64 inCol0 = (x0 - E) / 2, inCol1 = (x1 - E) / 2;
    if (inRow0 >= (i64)MAP_CY) {
        SetRange(0, MAP_CY, 0, GRID_STRIDE, wall);
    } else {
        SetRange(0, inRow0, 0, GRID_STRIDE, wall);
        SetRange(inRow1, MAP_CY, 0, GRID_STRIDE, wall);
        SetRange(inRow0, inRow1, 0, inCol0, wall);
        SetRange(inRow0, inRow1, inCol1, GRID_STRIDE, wall);
    }
    const Range edge{-INF, -INF};
    SetRange(0, 1, 0, MAP_CX, edge);
    SetRange(MAP_CY - 1, MAP_CY, 0, MAP_CX, edge);
    SetRange(0, MAP_CY, 0, 1, edge);
    SetRange(0, MAP_CY, MAP_CX - 1, MAP_CX, edge);
}

// One sight ray over the height field, walked cell by cell between two cell corners: the
// major axis advances a cell every step, the minor one when the line crosses a grid line, and
// a crossing inside a step tests the cell entered across it too. The line starts above the
// camera and comes down onto the bottom of each cell that stops it. The step of the first
// hidden cell is returned (0: none).
struct Ray {
    float eyeZ, stop, water;
    u32* view;
    u32* reflection;
};

u32 Cast(const Ray& ray, i32 x0, i32 y0, i32 x1, i32 y1) {
    VisState& s = S();
    ++s.stats.rays;
    const i32 dx = x1 - x0, dy = y1 - y0;
    const i32 sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
    const bool xMajor = (dx >= 0 ? dx : -dx) >= (dy >= 0 ? dy : -dy);
    const i32 major = xMajor ? dx * sx : dy * sy, minor = xMajor ? dy * sy : dx * sx;
    i32 col = x0 + (sx > 0 ? 0 : -1), row = y0 + (sy > 0 ? 0 : -1);
    // The slope starts infinite: the first cell entered is always seen.
    float v = ray.eyeZ - RAY_LIFT, slope = INF;
    bool reflecting = false, stopped = false;
    u32 firstHidden = 0;
    auto test = [&](u32 step) {
        const i32 c = col < 0 ? 0 : (col > (i32)MAP_CX - 1 ? (i32)MAP_CX - 1 : col);
        const i32 r = row < 0 ? 0 : (row > (i32)MAP_CY - 1 ? (i32)MAP_CY - 1 : row);
        const Range& cell = s.grid[r][c];
        if (!(v > cell.top)) {
            if (!firstHidden)
                firstHidden = step;
            return;
        }
        const u32 word = (u32)r * MAP_CX_DWORDS + (u32)c / 32, bit = 1u << ((u32)c % 32);
        ray.view[word] |= bit;
        // The water shows where the line comes down to its level before it meets the ground.
        if (!reflecting && (v < cell.bottom ? v : cell.bottom) >= ray.water)
            reflecting = true;
        if (reflecting)
            ray.reflection[word] |= bit;
        if (v > cell.bottom) {
            v = cell.bottom;
            slope = (v - ray.eyeZ) / (float)step;
            stopped = ray.stop >= v;
        }
    };
    i32 error = 0;
    for (i32 step = 1; step <= major && !stopped; ++step) {
        v += slope;
        if (ray.stop >= v)
            break;
        test((u32)step);
        error += minor;
        const bool across = error > major, corner = error == major;
        if (across || corner) {
            error -= major;
            (xMajor ? row : col) += xMajor ? sy : sx;
            if (across && !stopped)
                test((u32)step);
        }
        (xMajor ? col : row) += xMajor ? sx : sy;
    }
    return firstHidden;
}

// The corners a ray joins between the camera cell and a border cell along one axis: the sides
// that face each other; on the minor axis the near corners (first ray) or the far ones (the
// second ray, the wedge's other diagonal).
void Corners(i32 camera, i32 border, bool far, i32* from, i32* to) {
    if (border > camera)
        *from = camera + (far ? 0 : 1), *to = border + (far ? 1 : 0);
    else if (border < camera)
        *from = camera + (far ? 1 : 0), *to = border + (far ? 0 : 1);
    else
        *from = camera + (far ? 1 : 0), *to = border + (far ? 1 : 0);
}

void CastRays(float eyeZ, float water) {
    VisState& s = S();
    ++s.stats.casts;
    std::memset(s.rays, 0, sizeof s.rays);
    const float top = s.highestTop - 1;
    const Ray ray{eyeZ, s.rayStart < top ? s.rayStart : top, water, s.rays[MAP_VIS_NORMAL],
                  s.rays[MAP_VIS_REFLECTION]};
    const i32 cx = s.cameraX, cy = s.cameraY;
    // No ray enters the cell the camera stands in: it is seen, and shows the water when its
    // ground lies below the water level.
    const u32 word = (u32)cy * MAP_CX_DWORDS + (u32)cx / 32, bit = 1u << ((u32)cx % 32);
    ray.view[word] |= bit;
    if (s.grid[cy][cx].bottom >= water)
        ray.reflection[word] |= bit;
    const i32 last = (i32)MAP_CX - 1;
    // The border walked clockwise from the right column at the camera's row.
    i32 bx = last, by = cy;
    bool previousHidden = false;
    for (u32 n = 0; n < 4 * (MAP_CX - 1); ++n) {
        i32 ax0, ay0, ax1, ay1;
        Corners(cx, bx, false, &ax0, &ax1);
        Corners(cy, by, false, &ay0, &ay1);
        const u32 hidden = Cast(ray, ax0, ay0, ax1, ay1);
        const bool near = hidden && hidden <= SECOND_RAY_STEPS;
        if (near || previousHidden) {
            if (std::abs(bx - cx) >= std::abs(by - cy))
                Corners(cy, by, true, &ay0, &ay1);
            else
                Corners(cx, bx, true, &ax0, &ax1);
            Cast(ray, ax0, ay0, ax1, ay1);
        }
        previousHidden = near;
        if (bx == last && by < last)
            ++by;
        else if (by == last && bx > 0)
            --bx;
        else if (bx == 0 && by > 0)
            --by;
        else
            ++bx;
    }
    ASSERTMSG(bx == last && by == cy, "occluder.y == MAP_CY - 1");
}

// Level 0 of a vis type: the ray results inside each row's view span.
void MaskLevel0(u32 visType, const GrCullSpan* spans, i64 firstColumn) {
    VisState& s = S();
    u32* dest = s.levels[visType];
    for (u32 y = 0; y < MAP_CY; ++y) {
        ASSERTMSG((u32)(dest - s.levels[visType]) == y * MAP_CX_DWORDS,
                  "(unsigned)(dest - s_level[visType][0].Ptr()) == y * MAP_CX_DWORDS");
        // Grid row 0 is the window's top, the culling's highest row.
        const GrCullSpan& span = spans[MAP_CY - 1 - y];
        i64 c0 = span.x0 - firstColumn, c1 = span.x1 - firstColumn;
        c0 = c0 < 0 ? 0 : c0;
        c1 = c1 > (i64)MAP_CX ? MAP_CX : c1;
        const u32* src = s.rays[visType] + y * MAP_CX_DWORDS;
        for (u32 w = 0; w < MAP_CX_DWORDS; ++w) {
            const i64 lo = (i64)w * 32, hi = lo + 32;
            u32 mask = 0;
            if (c1 > lo && c0 < hi) {
                const i64 a = c0 > lo ? c0 - lo : 0, b = c1 < hi ? c1 - lo : 32;
                mask = (b == 32 ? ~0u : (1u << b) - 1) & ~((1u << a) - 1);
            }
            *dest++ = src[w] & mask;
        }
    }
    ASSERTMSG(dest == s.levels[visType] + MAP_CY * MAP_CX_DWORDS, "dest == s_level[visType][0].Term()");
}

// A row halved: its 16-bit halves through the pair table, a zero half after an odd count.
u32* HalveRow(const u32* a, const u32* b, u32 words, u32* target) {
    const u16* pairs = S().pairs;
    u32 out = 0, half = 0;
    for (u32 w = 0; w < words; ++w) {
        const u32 v = a[w] | b[w];
        for (u32 h = 0; h < 2; ++h) {
            out |= (u32)pairs[(v >> (16 * h)) & 0xFFFF] << (8 * half);
            if (++half == 4) {
                *target++ = out;
                out = 0, half = 0;
            }
        }
    }
    if (half)
        *target++ = out;
    return target;
}

}  // namespace

const u32* MapGetVisMask(u32 visType, u32 level, const u32** end) {
    ASSERTMSG(visType < MAP_VIS_TYPES, "visType < MAP_VIS_TYPES");
    ASSERTMSG(level < MAP_VIS_MIP_LEVELS, "level < MAP_VIS_MIP_LEVELS");
    const u32* first = S().levels[visType] + LevelOffset(level);
    if (end)
        *end = S().levels[visType] + LevelOffset(level + 1);
    return first;
}

void MapVisBuildLevels(u32 visType) {
    VisState& s = S();
    for (u32 level = 1; level < MAP_VIS_MIP_LEVELS; ++level) {
        const u32 rows = MapVisLevelCells(level), below = MapVisLevelRowWords(level - 1);
        const u32* src = s.levels[visType] + LevelOffset(level - 1);
        u32* target = s.levels[visType] + LevelOffset(level);
        for (u32 r = 0; r < rows; ++r, src += 2 * below)
            target = HalveRow(src, src + below, below, target);
        ASSERTMSG(target == s.levels[visType] + LevelOffset(level + 1),
                  "target == (word *)s_level[visType][level].Term()");
    }
}

void MapVisUpdate(const CMap* map, const f32 eye[3], f32 waterLevel, bool* changed, bool* reflectionVisible) {
    ASSERTMSG(map && map->terrain, "map->terrain");
    ASSERTMSG(std::isfinite(eye[0]) && std::isfinite(eye[1]) && std::isfinite(eye[2]), "eye");
    VisState& s = S();
    *changed = false;
    const MapRect& rect = map->params.rect;
    const TrnCoord dims = TrnGetDims(map->terrain);
    const float ex = Clamp(eye[0], rect.x0, rect.x1), ey = Clamp(eye[1], rect.y0, rect.y1);
    const i64 tx = CellOf(ex - rect.x0), ty = CellOf(rect.y1 - ey);
    const i64 E = (FloorDiv(tx, MAP_CHUNK_SIZE) - CAMERA_CHUNK) * MAP_CHUNK_SIZE;
    const i64 A = (FloorDiv(ty, MAP_CHUNK_SIZE) - CAMERA_CHUNK) * MAP_CHUNK_SIZE;
    const double originX = (double)rect.x0 + (double)TRN_XY_DIST * E;
    const double originY = (double)rect.y1 - (double)TRN_XY_DIST * A;
    if (!s.originValid || E != s.originX || A != s.originY || s.highestTop == INF) {
        s.originValid = true;
        s.originX = E, s.originY = A;
        *changed = true;
        RebuildHeights(map, E, A, dims);
        s.rayStart = INF;
    }
    auto cell = [](i64 t, i64 origin) {
        const i64 c = (t - origin) >> 1;
        return (i32)(c < 1 ? 1 : (c > (i64)MAP_CX - 2 ? (i64)MAP_CX - 2 : c));
    };
    const i32 camX = cell(tx, E), camY = cell(ty, A);
    ASSERTMSG(camX >= CAMERA_CHUNK * BLOCKS_PER_CHUNK, "cameraBlock.x >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X");
    ASSERTMSG(camY >= CAMERA_CHUNK * BLOCKS_PER_CHUNK, "cameraBlock.y >= CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y");
    ASSERTMSG(camX < (CAMERA_CHUNK + 1) * BLOCKS_PER_CHUNK,
              "cameraBlock.x < (CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X");
    ASSERTMSG(camY < (CAMERA_CHUNK + 1) * BLOCKS_PER_CHUNK,
              "cameraBlock.y < (CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y");
    if (camX != s.cameraX || camY != s.cameraY || eye[2] < s.rayStart || !(waterLevel == s.water)) {
        s.cameraX = camX, s.cameraY = camY;
        s.water = waterLevel;
        s.rayStart = eye[2] - RAY_LIFT;
        *changed = true;
        CastRays(eye[2], waterLevel);
    }
    s.window = {E, A, (float)originX, (float)originY, camX, camY, waterLevel};

    const float step[2] = {(float)MAP_VIS_CELL_DIMS, (float)MAP_VIS_CELL_DIMS};
    const i64 firstColumn = (i64)std::lround(originX / MAP_VIS_CELL_DIMS);
    const i32 topRow = (i32)std::lround(originY / MAP_VIS_CELL_DIMS);
    GrCullSpan spans[MAP_CY];
    GrCullGrid(step, GrCullRange{topRow - (i32)MAP_CY, topRow}, spans, nullptr);
    for (u32 type = 0; type < MAP_VIS_TYPES; ++type) {
        MaskLevel0(type, spans, firstColumn);
        MapVisBuildLevels(type);
    }
    bool reflection = false;
    const u32* end;
    for (const u32* w = MapGetVisMask(MAP_VIS_REFLECTION, MAP_VIS_MIP_LEVELS - 1, &end); w < end; ++w)
        reflection |= *w != 0;
    *reflectionVisible = reflection;
}

void MapVisSetAllVisible() {
    std::memset(S().levels, 0xFF, sizeof S().levels);
}

void MapVisResetCache() {
    VisState& s = S();
    for (CacheSlot& slot : s.cache)
        slot.valid = false;
    s.highestTop = INF;
    s.rayStart = INF;
    s.margin = MAP_VIS_DEFAULT_MARGIN;
}

void MapVisSetMargin(f32 margin) {
    S().margin = margin;
}

f32 MapVisGetMargin() {
    return S().margin;
}

void MapVisToggleData() {
    VisState& s = S();
    s.useVisData = !s.useVisData;
    for (CacheSlot& slot : s.cache)
        slot.valid = false;
    s.highestTop = INF;
}

const MapVisWindow& MapVisGetWindow() {
    return S().window;
}

f32 MapVisGetCellBottom(u32 col, u32 row) {
    ASSERT(col < MAP_CX && row < MAP_CY);
    return S().grid[row][col].bottom;
}

const u32* MapVisGetRays(u32 visType) {
    ASSERTMSG(visType < MAP_VIS_TYPES, "visType < MAP_VIS_TYPES");
    return S().rays[visType];
}

MapVisStats& MapVisGetStats() {
    return S().stats;
}
