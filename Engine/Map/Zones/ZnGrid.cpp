// The placement map: per level a toroidal grid of the chunks in a window around the camera,
// whose props live in pooled runs of one to five records. Moving a window clears the chunks
// that leave it and populates the ones that enter; the export walk points the same machinery
// at the whole map.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Map/Zones/ZnCluster.h"

namespace IZones {

namespace {

// Holds the props of each level in a window of chunks that follows the camera, with one packed
// word per chunk that names a run in the pool for its prop count. ZnMapUpdate recentres the levels
// whose chunk changed; ZnRecentreLevel clears the strips that leave, shifts origin and wrap, then
// populates the strips that enter, an order CellIndex depends on. Clearing and populating set
// propsInvalid, and RefreshDrawLists resets it after rebuilding the lists. ZnMapWalkAll empties
// the windows, drives them over the whole map and then restores them.
constexpr u32 COUNT_SHIFT = 29;
constexpr u32 SLOTS_SHIFT = 24;
// A cell word holds the count in bits 29 to 31, the slot flags in bits 24 to 28 and the index of
// the run's first prop below them. Three props with flags 7 at index 10 give 0x6700000A; a count
// of 0 marks an empty chunk.
constexpr u32 INDEX_MASK = 0x00FFFFFF;
constexpr u32 NO_RUN = 0xFFFFFFFF;
constexpr i32 JUMP_CHUNKS = 32;

u32 CellIndex(const LevelGrid& grid, i32 x, i32 y) {
    // One subtraction per axis is enough because the offset from origin and the wrap are each
    // below the grid's size. With width 8, origin 100 and wrap 6, chunk 103 gives 3 + 6 = 9, so
    // column 1.
    u32 cx = (u32)(x - grid.origin[0]) + grid.wrap[0];
    u32 cy = (u32)(y - grid.origin[1]) + grid.wrap[1];
    if (cx >= grid.width)
        cx -= grid.width;
    if (cy >= grid.height)
        cy -= grid.height;
    const u32 index = cx + grid.width * cy;
    ASSERTMSG(index < grid.cells.Count(), "index < m_count");
    return index;
}

bool InWindow(const LevelGrid& grid, i32 x, i32 y) {
    const ChunkRect& a = grid.active;
    return x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1;
}

// Count must be 1 to 5. Free runs of one size form a list linked through the cluster field of
// their first prop; when none is free the array grows, which may move it and leave earlier Prop
// pointers stale.
u32 ZnAllocRun(CZoneMap* map, u32 count) {
    TArray<Prop>& runs = map->runs[count - 1];
    u32& head = map->freeHead[count - 1];
    if (head != NO_RUN) {
        const u32 index = head;
        head = runs[index].cluster;
        return index;
    }
    const u32 index = runs.Count();
    ASSERTMSG(index + count - 1 <= INDEX_MASK, "run index within the cell word");
    runs.SetCount(index + count);
    return index;
}

ChunkRect Intersect(const ChunkRect& a, const ChunkRect& b) {
    ChunkRect r = {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    if (r.Empty())
        r = {0, 0, 0, 0};
    return r;
}

u32 WrapAdd(u32 wrap, i32 delta, u32 size) {
    // The remainder takes the sign of the dividend, so a negative result needs the size added:
    // wrap 2, delta -5 and size 8 give -3, then 5.
    i64 v = ((i64)wrap + delta) % (i64)size;
    if (v < 0)
        v += size;
    return (u32)v;
}

}  // namespace

Cluster* ClusterOf(CZoneMap* map, i32 x, i32 y) {
    const LevelGrid& grid = map->levels[0];
    const u32 cell = CellIndex(grid, x, y);
    const u32 cx = cell % grid.width, cy = cell / grid.width;
    // The row term is right only when cy is a multiple of 4, so y must be the first row of a
    // block. With width 32, cx 8 and cy 12 the index is 2 + 24 = 26: three rows of 8 blocks, plus
    // 2.
    const u32 index = cx / 4 + grid.width * cy / 16;
    ASSERTMSG(index < map->clusters.Count(), "index < m_count");
    return &map->clusters[index];
}

void ZnMapInit(CZoneMap* map, const MapRect& rect, u32 mapFlags, bool buildGrids) {
    map->rect = rect;
    map->mapFlags = mapFlags;
    map->detail = ZnGetDetail();
    map->grids = buildGrids;
    for (u32& head : map->freeHead)
        head = NO_RUN;
    map->camera[0] = rect.x0 - (rect.x1 - rect.x0);
    map->camera[1] = rect.y1 + (rect.y1 - rect.y0);
    map->camera[2] = 0;
    for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        LevelGrid& grid = map->levels[level];
        const f32 size = CHUNK_UNITS * (f32)(1u << level);
        if (!buildGrids)
            continue;
        grid.mapRect = {MathRound(rect.x0 / size), MathRound(rect.y0 / size), MathRound(rect.x1 / size),
                        MathRound(rect.y1 / size)};
        grid.width = grid.height = 2 * LevelRadius(map->detail, level);
        grid.cells.SetCount(grid.width * grid.height);
        std::fill(grid.cells.begin(), grid.cells.end(), 0u);
    }
    if (buildGrids)
        for (TArray<Prop>& runs : map->runs)
            runs.SetGrowStep(8192);
    if (buildGrids) {
        map->clusters.SetCount((map->levels[0].width / 4) * (map->levels[0].height / 4));
        for (Cluster& cluster : map->clusters)
            cluster = Cluster{};
    }
}

void ZnMapDestroy(CZoneMap* map) {
    // Model handles are found through the cells and runs, so they are closed before those arrays
    // are released.
    for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level)
        ZnClearRect(map, level, map->levels[level].active);
    ZnClusterTeardown(map);
    for (TArray<Prop*>& list : map->drawProps)
        list.Clear();
    for (TArray<Cluster*>& list : map->drawClusters)
        list.Clear();
    for (TArray<Prop>& runs : map->runs)
        runs.Clear();
    for (LevelGrid& grid : map->levels)
        grid.cells.Clear();
    map->clusters.Clear();
}

void ZnStoreChunkProps(CZoneMap* map, u32 level, i32 cx, i32 cy, u32 count, u32 slotFlags,
                       const Prop* props) {
    ASSERTMSG(count, "propCount");
    ASSERTMSG(count <= SLOTS_PER_CHUNK, "propCount <= SLOTS_PER_CHUNK");
    LevelGrid& grid = map->levels[level];
    ASSERTMSG(InWindow(grid, cx, cy), "chunk within the level's window");
    // The cell must be empty, since its word is overwritten without freeing the run it named. The
    // pool pointer is taken only after this call because the call may grow the array.
    const u32 index = ZnAllocRun(map, count);
    grid.cells[CellIndex(grid, cx, cy)] = count << COUNT_SHIFT | slotFlags << SLOTS_SHIFT | index;
    std::copy(props, props + count, map->runs[count - 1].Ptr() + index);
}

// The returned pointer goes into a pooled array, so don't keep it past a store of another chunk
// with the same count or a clear of this one.
const Prop* ZnGetChunkProps(const CZoneMap* map, u32 level, i32 cx, i32 cy, u32* count, u32* slotFlags) {
    const LevelGrid& grid = map->levels[level];
    *count = 0;
    *slotFlags = 0;
    if (!InWindow(grid, cx, cy))
        return nullptr;
    const u32 word = grid.cells[CellIndex(grid, cx, cy)];
    *count = word >> COUNT_SHIFT;
    ASSERTMSG(*count <= SLOTS_PER_CHUNK, "*propCount <= SLOTS_PER_CHUNK");
    *slotFlags = (word >> SLOTS_SHIFT) & 0x1F;
    if (!*count)
        return nullptr;
    return map->runs[*count - 1].Ptr() + (word & INDEX_MASK);
}

// The rect must lie in the current window, because cells are found through the grid's present
// origin and wrap; at level 0 it must also start on a block corner for ClusterOf.
void ZnClearRect(CZoneMap* map, u32 level, const ChunkRect& rect) {
    LevelGrid& grid = map->levels[level];
    for (i32 y = rect.y0; y < rect.y1; ++y) {
        for (i32 x = rect.x0; x < rect.x1; ++x) {
            u32& word = grid.cells[CellIndex(grid, x, y)];
            const u32 count = word >> COUNT_SHIFT;
            if (!count)
                continue;
            const u32 index = word & INDEX_MASK;
            Prop* props = map->runs[count - 1].Ptr() + index;
            for (u32 k = 0; k < count; ++k) {
                if (props[k].mipLevel != 0 && props[k].model)
                    HandleClose(props[k].model);
                props[k] = Prop{};
            }
            // The free-list link is written after the reset, which would otherwise wipe it.
            // Zeroing the cell word then makes a later clear skip this chunk.
            props[0].cluster = map->freeHead[count - 1];
            map->freeHead[count - 1] = index;
            word = 0;
        }
    }
    if (level == 0) {
        for (i32 y = rect.y0; y < rect.y1; y += 4) {
            for (i32 x = rect.x0; x < rect.x1; x += 4) {
                Cluster* cluster = ClusterOf(map, x, y);
                HandleCloseSafe(cluster->model);
                cluster->model = nullptr;
            }
        }
    }
    map->propsInvalid = 1;
}

void ZnPopulateRect(CZones* zones, u32 level, const ChunkRect& rect) {
    for (i32 y = rect.y0; y < rect.y1; ++y)
        for (i32 x = rect.x0; x < rect.x1; ++x)
            ZnPopulateChunk(zones, level, x, y);
    CZoneMap& map = zones->map;
    // An export walk sets collector and gets no clusters. Otherwise the blocks are built in a
    // second loop, after every chunk of the rect has been populated.
    if (level == 0 && map.clusterModels.Count() && !zones->set.collector) {
        for (i32 y = rect.y0; y < rect.y1; y += 4) {
            for (i32 x = rect.x0; x < rect.x1; x += 4) {
                Cluster* cluster = ClusterOf(&map, x, y);
                HandleCloseSafe(cluster->model);
                *cluster = Cluster{};
                ZnClusterBuild(zones, x, y, cluster);
            }
        }
    }
    map.propsInvalid = 1;
}

void ZnRecentreLevel(CZones* zones, u32 level, i32 cx, i32 cy) {
    CZoneMap& map = zones->map;
    LevelGrid& grid = map.levels[level];
    const i32 r = (i32)LevelRadius(map.detail, level);
    const ChunkRect& m = grid.mapRect;
    ChunkRect n = {std::max(cx - r, m.x0), std::max(cy - r, m.y0), std::min(cx + r, m.x1), std::min(cy + r, m.y1)};
    // Empty windows are stored as zeros, so two positions that both miss the map compare equal and
    // return early.
    if (n.Empty())
        n = {0, 0, 0, 0};
    const ChunkRect o = grid.active;
    if (n == o)
        return;
    const ChunkRect i = Intersect(o, n);
    if (!i.Empty()) {
        // Both windows use the same radius, so an axis loses chunks on one side at most. Columns
        // go at full height and rows only across the overlap, so no chunk is cleared twice.
        if (o.x0 != i.x0)
            ZnClearRect(&map, level, {o.x0, o.y0, i.x0, o.y1});
        else if (i.x1 != o.x1)
            ZnClearRect(&map, level, {i.x1, o.y0, o.x1, o.y1});
        if (o.y0 != i.y0)
            ZnClearRect(&map, level, {i.x0, o.y0, i.x1, i.y0});
        else if (i.y1 != o.y1)
            ZnClearRect(&map, level, {i.x0, i.y1, i.x1, o.y1});
        // Origin and wrap move together so that kept chunks stay in their cells. With width 8 and
        // wrap 0, moving x from 0..8 to 2..10 makes both 2: chunk 2 stays in column 2, and new
        // chunk 8 takes column 0, which was just cleared.
        grid.origin[0] += n.x0 - o.x0;
        grid.origin[1] += n.y0 - o.y0;
        grid.wrap[0] = WrapAdd(grid.wrap[0], n.x0 - o.x0, grid.width);
        grid.wrap[1] = WrapAdd(grid.wrap[1], n.y0 - o.y0, grid.height);
        grid.active = n;
        if (n.x0 != i.x0)
            ZnPopulateRect(zones, level, {n.x0, n.y0, i.x0, n.y1});
        else if (i.x1 != n.x1)
            ZnPopulateRect(zones, level, {i.x1, n.y0, n.x1, n.y1});
        if (n.y0 != i.y0)
            ZnPopulateRect(zones, level, {i.x0, n.y0, i.x1, i.y0});
        else if (i.y1 != n.y1)
            ZnPopulateRect(zones, level, {i.x0, i.y1, i.x1, n.y1});
    } else {
        if (!o.Empty())
            ZnClearRect(&map, level, o);
        grid.origin[0] = n.x0;
        grid.origin[1] = n.y0;
        grid.wrap[0] = grid.wrap[1] = 0;
        grid.active = n;
        if (!n.Empty())
            ZnPopulateRect(zones, level, n);
    }
}

void ZnMapUpdate(CZones* zones, const f32 camera[3], const f32 focus[3]) {
    CZoneMap& map = zones->map;
    if (!map.grids)
        return;
    for (u32 k = 0; k < 3; ++k)
        if (!std::isfinite(camera[k]) || !std::isfinite(focus[k]))
            return;  // a broken camera moves nothing
    if (focus[0] != map.focus[0] || focus[1] != map.focus[1] || focus[2] != map.focus[2]) {
        std::copy(focus, focus + 3, map.focus);
        map.propsInvalid = 1;
    }
    if (camera[0] != map.camera[0] || camera[1] != map.camera[1]) {
        // The old chunk is worked out before the stored camera is overwritten. Floor keeps chunks
        // below zero apart, where a plain cast would not: -10 / 96 is chunk -1, not 0.
        const i32 ox = (i32)std::floor(map.camera[0] / CHUNK_UNITS), oy = (i32)std::floor(map.camera[1] / CHUNK_UNITS);
        const i32 nx = (i32)std::floor(camera[0] / CHUNK_UNITS), ny = (i32)std::floor(camera[1] / CHUNK_UNITS);
        std::copy(camera, camera + 3, map.camera);
        map.propsInvalid = 1;
        if (ox != nx || oy != ny) {
            const bool step = std::abs(nx - ox) <= JUMP_CHUNKS && std::abs(ny - oy) <= JUMP_CHUNKS;
            // Coarse levels go first, as in the export walk. A move from chunk 17 to 18 recentres
            // level 1 (8 to 9) but not level 2 (4 both times).
            for (u32 level = ZONE_LEVEL_COUNT - 1; level >= 1; --level)
                if (!step || (ox >> level) != (nx >> level) || (oy >> level) != (ny >> level))
                    ZnRecentreLevel(zones, level, nx >> level, ny >> level);
            // Level 0 moves in steps of 4 chunks to match the cluster blocks: chunk 18 centres the
            // window on 16.
            if (!step || (ox >> 2) != (nx >> 2) || (oy >> 2) != (ny >> 2))
                ZnRecentreLevel(zones, 0, (nx >> 2) << 2, (ny >> 2) << 2);
        }
    }
    if (map.propsInvalid)
        RefreshDrawLists(&map);
}

void RefreshDrawLists(CZoneMap* map) {
    const f32 d[3] = {map->focus[0] - map->camera[0], map->focus[1] - map->camera[1], map->focus[2] - map->camera[2]};
    const f32 length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    map->viewDistance = length;
    // When camera and focus coincide the direction is zero, which avoids a division by 0.
    for (u32 k = 0; k < 3; ++k)
        map->viewDir[k] = length > 0 ? d[k] / length : 0;
    ZnBuildDrawLists(map);
    map->propsInvalid = 0;
}

void ZnMapWalkAll(CZones* zones, u32 minLevel, bool skipZeroRadius, TArray<ZnPlacement>* placements) {
    CZoneMap& map = zones->map;
    CZoneSet& set = zones->set;
    if (!map.grids)
        return;
    set.collector = placements;
    set.skipZeroRadius = skipZeroRadius;
    ChunkRect saved[ZONE_LEVEL_COUNT];
    for (u32 level = ZONE_LEVEL_COUNT; level-- > minLevel;) {
        saved[level] = map.levels[level].active;
        ZnClearRect(&map, level, saved[level]);
    }
    const LevelGrid& base = map.levels[minLevel];
    const ChunkRect& baseMap = base.mapRect;
    for (i32 by = baseMap.y0; by < baseMap.y1; by += (i32)base.height) {
        for (i32 bx = baseMap.x0; bx < baseMap.x1; bx += (i32)base.width) {
            ChunkRect walk[ZONE_LEVEL_COUNT];
            walk[minLevel] = Intersect({bx, by, bx + (i32)base.width, by + (i32)base.height}, baseMap);
            for (u32 level = minLevel + 1; level < ZONE_LEVEL_COUNT; ++level) {
                const ChunkRect& a = walk[level - 1];
                const ChunkRect& m = map.levels[level].mapRect;
                // Halves the finer level's rect, rounding outwards, and adds one chunk on the low
                // side: 32..64 becomes 15..32. The rects of neighbouring tiles can therefore
                // overlap at the coarser levels.
                walk[level] = {std::max((a.x0 >> 1) - 1, m.x0), std::max((a.y0 >> 1) - 1, m.y0),
                               std::min((a.x1 + 1) >> 1, m.x1), std::min((a.y1 + 1) >> 1, m.y1)};
            }
            for (u32 level = ZONE_LEVEL_COUNT; level-- > minLevel;) {
                LevelGrid& grid = map.levels[level];
                ASSERTMSG(walk[level].x1 - walk[level].x0 <= (i32)grid.width &&
                              walk[level].y1 - walk[level].y0 <= (i32)grid.height,
                          "walk rect within the grid");
                grid.origin[0] = walk[level].x0;
                grid.origin[1] = walk[level].y0;
                grid.wrap[0] = grid.wrap[1] = 0;
                grid.active = walk[level].Empty() ? ChunkRect{0, 0, 0, 0} : walk[level];
                ZnPopulateRect(zones, level, grid.active);
            }
            // Emptying each tile before the next returns its runs to the free lists, so the pools
            // need not hold the whole map at once.
            for (u32 level = ZONE_LEVEL_COUNT; level-- > minLevel;)
                ZnClearRect(&map, level, map.levels[level].active);
        }
    }
    // The collector must be null before the windows are restored below, or ZnPopulateRect would
    // build no clusters.
    set.collector = nullptr;
    set.exported.clear();
    for (u32 level = ZONE_LEVEL_COUNT; level-- > minLevel;) {
        LevelGrid& grid = map.levels[level];
        grid.origin[0] = saved[level].x0;
        grid.origin[1] = saved[level].y0;
        grid.wrap[0] = grid.wrap[1] = 0;
        grid.active = saved[level];
        ZnPopulateRect(zones, level, saved[level]);
    }
    // The draw lists still point at props cleared by the walk; the flag has them rebuilt by the
    // next ZnMapUpdate or ZnDraw.
    map.propsInvalid = 1;
}

}  // namespace IZones
