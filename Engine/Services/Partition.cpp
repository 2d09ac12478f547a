/*
 * Keeps objects tagged in the grid cells their bounding rectangles touch, and gathers the occupied
 * cells for a cell rect or for an eye. Create lays out the grid first; Update then compares an
 * object's new cell rect with the one stored in its entry and, where the two partly overlap,
 * changes only the tags that differ. A tag hangs in two lists at once, the object's and the
 * cell's, so it must leave both before it is freed. Query and CollectVisible share m_result and
 * empty it on entry, so one collection lasts only until the next.
 */
#include "Engine/Services/Partition.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Math.h"

static const char* const s_tagTag = "IPartition::Tag";

// Clearing writes to the entry of each object still tagged, so those objects must outlive the
// partition or be removed first.
CPartition::~CPartition() {
    PartitionClear(this);
}

// Leaves the entry's cellRect alone; callers must bring it in step with the tags that remain.
void CPartition::FreeTag(IPartition::Tag* tag) {
    tag->objectLink.Unlink();
    tag->cellLink.Unlink();
    BlockPoolFree(&m_tagPool, tag, sizeof(IPartition::Tag));
}

void CPartition::Create(const PartitionRect& rect, u32 chunkTilesXy) {
    ASSERTMSG(chunkTilesXy && !(chunkTilesXy & (chunkTilesXy - 1)), "MathIsPow2(chunkTilesXy)");
    ASSERTMSG(chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY, "chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY");
    ASSERTMSG(chunkTilesXy < (1u << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS)),
              "chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS))");
    float size = (float)(chunkTilesXy * MAP_TILE_UNITS);
    if (m_created)
        RemoveAll();
    else
        m_created = 1;
    m_rect = rect;
    m_invCellSize = 1.0f / size;
    m_cellSize = size;
    // For 8 tiles the high bit is 3, so the level is 3 - 1 = 2; CollectVisible turns it back into
    // 1 << (2 + 1) = 8 tiles.
    m_visLevel = MathHighBitPos(chunkTilesXy) - MAP_VIS_TILES_PER_BIT_XY_LOG2;
    // The counts are rounded, not raised: with cells of 3072 units a map 10000 wide gets 3
    // columns, and the last 784 units on the right have no column.
    m_dims[0] = MathRoundU((rect.x1 - rect.x0) * m_invCellSize);
    m_dims[1] = MathRoundU((rect.y1 - rect.y0) * m_invCellSize);
    m_fullCellRect = {0, 0, m_dims[0], m_dims[1]};
    ASSERTMSG(m_dims[0] < PARTITION_MAX_DIM, "m_dims.x < 256");
    ASSERTMSG(m_dims[1] < PARTITION_MAX_DIM, "m_dims.y < 256");

    // Every cell is empty after RemoveAll, so the grid is rebuilt rather than moved (a list
    // head must not change address while linked).
    m_cells.Clear();
    m_cells.SetCount(m_dims[0] * m_dims[1]);
    float top = rect.y1;
    for (u32 row = 0; row < m_dims[1]; ++row) {
        float left = rect.x0;
        for (u32 col = 0; col < m_dims[0]; ++col) {
            Cell* cell = CellAt(col, row);
            cell->rect = {left, top - size, left + size, top};
            left += size;
        }
        top -= size;
    }
}

bool PartitionFits(const PartitionRect& r, u32 chunkTilesXy) {
    if (chunkTilesXy < 2 || chunkTilesXy > 32 || (chunkTilesXy & (chunkTilesXy - 1)))
        return false;
    const float cell = (float)(chunkTilesXy * MAP_TILE_UNITS);
    // 255.4 cells still round to 255, while 255.5 could round to 256, hence the half below the
    // limit. A NaN or infinite size fails these comparisons too.
    const float w = (r.x1 - r.x0) / cell, h = (r.y1 - r.y0) / cell;
    // The grid rounds the cell counts and holds fewer than 256 a side.
    return w >= 0 && h >= 0 && w < PARTITION_MAX_DIM - 0.5f && h < PARTITION_MAX_DIM - 0.5f && std::isfinite(r.x0) &&
           std::isfinite(r.y1);
}

// Goes through the cells because the partition keeps no list of its objects. An object in several
// cells has its entry reset once per tag, which does no harm, and the inner loop ends because
// FreeTag takes the head off the list.
void CPartition::RemoveAll() {
    if (!m_created)
        return;
    for (Cell& cell : m_cells) {
        while (IPartition::Tag* tag = cell.tags.Head()) {
            Entry* entry = EntryOf(tag->object);
            std::fill(entry->cellRect, entry->cellRect + 4, (u8)0);
            entry->stamps[0] = entry->stamps[1] = 0xFFFFFFFF;
            FreeTag(tag);
        }
    }
}

bool CPartition::CellRectOf(const PartitionRect& w, PartitionCellRect* out) const {
    float ix0 = std::max(w.x0, m_rect.x0), iy0 = std::max(w.y0, m_rect.y0);
    float ix1 = std::min(w.x1, m_rect.x1), iy1 = std::min(w.y1, m_rect.y1);
    // The negated form also refuses NaN coordinates.
    if (!(ix1 > ix0) || !(iy1 > iy0)) {
        *out = {0, 0, 0, 0};
        return false;
    }
    // Divided rather than scaled by the inverse (not exact for 3 x 2^n sizes), so that an edge
    // on a cell border stays on it.
    float size = m_cellSize;
    // Start edges round down and end edges up, and the world's top edge gives y0. With cells of
    // 192 on a map from 0 to 1920, x 100..400 gives columns 0 to 3 (exclusive) and y 1500..1900
    // gives rows 0 to 3 (exclusive).
    out->x0 = MathFloorU((ix0 - m_rect.x0) / size);
    out->y0 = MathFloorU((m_rect.y1 - iy1) / size);
    out->x1 = MathCeilU((ix1 - m_rect.x0) / size);
    out->y1 = MathCeilU((m_rect.y1 - iy0) / size);
    // Rounding of the scaled coordinates can reach one past the grid; the clip holds.
    out->x1 = std::min(out->x1, m_dims[0]);
    out->y1 = std::min(out->y1, m_dims[1]);
    return true;
}

PartitionCellRect CPartition::GetCellRect(const PartitionRect& worldRect) const {
    PartitionCellRect r;
    CellRectOf(worldRect, &r);
    return r;
}

void CPartition::Query(const PartitionCellRect& cellRect) {
    ASSERTMSG(m_created, "m_created");
    PartitionCellRect r = cellRect;
    // Only the ends need clipping: a start past the grid then lies at or beyond its end, and the
    // rect counts as empty.
    r.x1 = std::min(r.x1, m_dims[0]);
    r.y1 = std::min(r.y1, m_dims[1]);
    m_result.Truncate(0);
    if (r.Empty())
        return;
    for (u32 row = r.y0; row < r.y1; ++row) {
        for (u32 col = r.x0; col < r.x1; ++col) {
            Cell* cell = CellAt(col, row);
            // These pointers lead into m_cells, so they die with the next Create or
            // PartitionClear. An object spanning several cells is reached through each of them.
            if (!cell->tags.Empty())
                m_result.Add(cell);
        }
    }
}

// Does not look for existing tags, so the caller must pass only cells the object is not yet in.
void CPartition::TagCells(void* object, Entry* entry, const PartitionCellRect& r) {
    for (u32 row = r.y0; row < r.y1; ++row) {
        for (u32 col = r.x0; col < r.x1; ++col) {
            auto* tag = (IPartition::Tag*)BlockPoolAlloc(&m_tagPool, sizeof(IPartition::Tag), s_tagTag);
            new (tag) IPartition::Tag{object, (u8)col, (u8)row, {}, {}};
            entry->tags.LinkTail(tag);
            CellAt(col, row)->tags.LinkTail(tag);
        }
    }
}

static bool CellInRect(u32 col, u32 row, const PartitionCellRect& r) {
    return col >= r.x0 && col < r.x1 && row >= r.y0 && row < r.y1;
}

void CPartition::Update(void* object, const PartitionRect& worldRect) {
    ASSERTMSG(m_created, "m_created");
    PartitionCellRect n;
    if (!CellRectOf(worldRect, &n)) {
        Remove(object);
        return;
    }
    Entry* entry = EntryOf(object);
    PartitionCellRect o = {entry->cellRect[0], entry->cellRect[1], entry->cellRect[2], entry->cellRect[3]};
    if (n == o)
        return;
    // An unplaced object's four zeros overlap nothing, so it takes the first branch, as does one
    // whose old rect lies wholly inside the new one. Otherwise shared cells keep their tags:
    // moving from columns 2..4 to 3..5 frees column 2, adds column 4 and leaves column 3 alone.
    bool overlap = n.x0 < o.x1 && o.x0 < n.x1 && n.y0 < o.y1 && o.y0 < n.y1;
    bool oInsideN = o.x0 >= n.x0 && o.x1 <= n.x1 && o.y0 >= n.y0 && o.y1 <= n.y1;
    if (!overlap || oInsideN) {
        if (!o.Empty())
            Remove(object);
        if (!n.Empty())
            TagCells(object, entry, n);
    } else {
        IPartition::Tag* tag = entry->tags.Head();
        while (tag) {
            // Fetched before FreeTag, which unlinks the tag and gives its memory back.
            IPartition::Tag* next = entry->tags.Next(tag);
            if (!CellInRect(tag->column, tag->row, n))
                FreeTag(tag);
            tag = next;
        }
        for (u32 row = n.y0; row < n.y1; ++row) {
            for (u32 col = n.x0; col < n.x1; ++col) {
                if (!CellInRect(col, row, o))
                    TagCells(object, entry, {col, row, col + 1, row + 1});
            }
        }
    }
    // Empty although CellRectOf succeeded: the object lies wholly in a strip that rounding left
    // without cells.
    if (n.Empty()) {
        std::fill(entry->cellRect, entry->cellRect + 4, (u8)0);
    } else {
        // An end can equal the column or row count, so a count of 256 would wrap to 0 in a byte;
        // Create's limit prevents that.
        entry->cellRect[0] = (u8)n.x0;
        entry->cellRect[1] = (u8)n.y0;
        entry->cellRect[2] = (u8)n.x1;
        entry->cellRect[3] = (u8)n.y1;
    }
}

void CPartition::InsertCircle(void* object, float cx, float cy, float radius) {
    // A radius of 0 makes a rect without area, which Update treats as a removal.
    Update(object, {cx - radius, cy - radius, cx + radius, cy + radius});
}

void CPartition::Remove(void* object) {
    ASSERTMSG(m_created, "m_created");
    Entry* entry = EntryOf(object);
    std::fill(entry->cellRect, entry->cellRect + 4, (u8)0);
    entry->stamps[0] = entry->stamps[1] = 0xFFFFFFFF;
    while (IPartition::Tag* tag = entry->tags.Head())
        FreeTag(tag);
}

void CPartition::SetReach(float units) {
    ASSERTMSG(m_created, "m_created");
    // A zero, negative or NaN distance leaves just the eye's own cell. The count is not rescaled
    // by Create, so set the reach again when the cell size changes.
    m_reachCells = units > 0 ? MathCeilU(units / m_cellSize) : 0;
}

void CPartition::CollectVisible(const float eye[3], const u32* viewMask, const u32* reflectionMask) {
    ASSERTMSG(m_created, "this->IsCreated()");
    m_result.Truncate(0);
    // Without cells, m_dims - 1 below would wrap around.
    if (!std::isfinite(eye[0]) || !std::isfinite(eye[1]) || !m_cells.Count())
        return;
    // The eye's tile as the visibility grid takes it, and the window's corner in cells.
    const float ex = std::clamp(eye[0], m_rect.x0, m_rect.x1), ey = std::clamp(eye[1], m_rect.y0, m_rect.y1);
    const i64 tileX = (i64)std::floor((double)(ex - m_rect.x0) / MAP_TILE_UNITS);
    const i64 tileY = (i64)std::floor((double)(m_rect.y1 - ey) / MAP_TILE_UNITS);
    const i64 tilesPerCell = (i64)1 << (m_visLevel + MAP_VIS_TILES_PER_BIT_XY_LOG2);
    const i64 cellsPerChunk = MAP_VIS_CHUNK_TILES / tilesPerCell;
    auto corner = [&](i64 tile) {
        const i64 chunk = tile >= 0 ? tile / MAP_VIS_CHUNK_TILES : -((-tile + MAP_VIS_CHUNK_TILES - 1) / MAP_VIS_CHUNK_TILES);
        return (chunk - MAP_VIS_CAMERA_CHUNK) * cellsPerChunk;
    };
    // With 8-tile cells, a chunk has 4 cells a side; tile 500 is in chunk 15, so the corner is (15
    // - 12) * 4 = 12. Near the map's left edge the corner is negative.
    const i64 cornerX = corner(tileX), cornerY = corner(tileY);
    const i64 windowCells = MAP_VIS_WINDOW_CELLS >> m_visLevel, rowWords = (windowCells + 31) / 32;
    auto bit = [&](const u32* mask, i64 column, i64 row) -> u32 {
        const i64 x = column - cornerX, y = row - cornerY;
        if (!mask || x < 0 || y < 0 || x >= windowCells || y >= windowCells)
            return 0;
        // With the corner at 12, column 50 is x = 38: word 1 of its row, bit 6.
        return (mask[y * rowWords + x / 32] >> (x % 32)) & 1;
    };

    const i64 reach = m_reachCells;
    // An eye on the map's right or bottom edge gives an index one past the grid; the clamp puts it
    // in the last cell.
    const i64 column = std::clamp<i64>(tileX / tilesPerCell, 0, m_dims[0] - 1);
    const i64 row = std::clamp<i64>(tileY / tilesPerCell, 0, m_dims[1] - 1);
    const i64 r1 = std::min<i64>(row + reach, m_dims[1] - 1), c1 = std::min<i64>(column + reach, m_dims[0] - 1);
    for (i64 r = std::max<i64>(row - reach, 0); r <= r1; ++r) {
        for (i64 c = std::max<i64>(column - reach, 0); c <= c1; ++c) {
            Cell* cell = CellAt((u32)c, (u32)r);
            if (cell->tags.Empty())
                continue;
            const u32 marks = bit(viewMask, c, r) | bit(reflectionMask, c, r) << 1;
            if (!marks)
                continue;
            // Cells that are not collected keep marks from earlier calls, so read marks only
            // through m_result.
            cell->marks = marks;
            m_result.Add(cell);
        }
    }
}

void PartitionClear(CPartition* partition) {
    // Must come first: it needs the cells, the pooled tags and m_created still in place.
    partition->RemoveAll();
    partition->m_cells.Clear();
    partition->m_result.Clear();
    BlockPoolDestroy(&partition->m_tagPool, s_tagTag);
    partition->m_created = 0;
    partition->m_dims[0] = partition->m_dims[1] = 0;
    partition->m_fullCellRect = {0, 0, 0, 0};
}

PartitionCellRect CellRectToWindow(const PartitionCellRect& r, u32 originChunk, u32 level) {
    u32 shift = 4 - level;
    u32 mask = (1u << shift) - 1;
    auto start = [&](u32 min) -> u32 {
        // At level 2 with originChunk 15, start 50 is cell 2 of chunk 12, giving 2 + (12 - 15 +
        // 12) * 4 = 38. Start 5 gives 1 - 8 = -7, clamped to 0. The level must not exceed 4, or
        // the shift wraps.
        i64 value = (i64)(min & mask) + (((i64)(min >> shift) - (i64)originChunk + 12) << shift);
        return value < 0 ? 0u : (u32)value;
    };
    PartitionCellRect out;
    out.x0 = start(r.x0);
    out.y0 = start(r.y0);
    out.x1 = r.x1 - r.x0 + out.x0;
    out.y1 = r.y1 - r.y0 + out.y0;
    return out;
}
