// Area partition: a map rectangle cut into square cells; every object placed in it is tagged
// in the cells its bounding rectangle covers. The partition owns no object: each object embeds
// one CPartition::Entry per partition it is in, and each cell membership is a pooled tag linked
// into both the object's entry and the cell.
//
// Cell columns count from the map's left edge x0 rightward; rows from its top edge y1 (the
// largest y) downward. Cell rects are half-open, in cells.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/BlockPool.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"

// Map tiles are 96 units; a cell is chunkTilesXy tiles on a side.
constexpr u32 MAP_TILE_UNITS = 96;
constexpr u32 MAP_VIS_TILES_PER_BIT_XY_LOG2 = 1;
constexpr u32 MAP_VIS_TILES_PER_BIT_XY = 1u << MAP_VIS_TILES_PER_BIT_XY_LOG2;
constexpr u32 MAP_VIS_MIP_LEVELS = 5;
constexpr u32 PARTITION_MAX_DIM = 256;  // columns and rows must stay below this
// The map's visibility window: cells of 2 tiles at level 0, this many a side, its corner the
// camera's chunk (of 32 tiles) less 12 chunks in x and y.
constexpr u32 MAP_VIS_WINDOW_CELLS = 400;
constexpr u32 MAP_VIS_CHUNK_TILES = 32;
constexpr u32 MAP_VIS_CAMERA_CHUNK = 12;

struct PartitionRect {
    float x0, y0, x1, y1;
};

// Half-open cell rect (x0 <= column < x1, y0 <= row < y1); empty when x0 >= x1 or y0 >= y1.
struct PartitionCellRect {
    u32 x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool operator==(const PartitionCellRect&) const = default;
};

struct IPartition {
    struct Tag {
        void* object;
        u8 column;
        u8 row;
        TLink objectLink;  // in the object's entry
        TLink cellLink;    // in the cell
    };
};

class CPartition {
public:
    // Kept by each object at the partition's entry offset; constructed by the object's owner.
    struct Entry {
        TList<IPartition::Tag> tags{LINK_OFFSET(IPartition::Tag, objectLink)};
        u8 cellRect[4] = {0, 0, 0, 0};  // x0, y0, x1, y1; all 0 when in no cell
        u32 stamps[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    };

    struct Cell {
        TList<IPartition::Tag> tags{LINK_OFFSET(IPartition::Tag, cellLink)};
        PartitionRect rect;  // the cell's world rectangle
        u32 marks = 0;       // the collection of visible cells: bit 0 the view, bit 1 the reflection
    };

    CPartition() = default;
    ~CPartition();
    CPartition(const CPartition&) = delete;
    CPartition& operator=(const CPartition&) = delete;

    // Sets up the grid; removes every object first when already created. chunkTilesXy is a
    // power of two from 2 to 32; the map must be below 256 cells on a side.
    void Create(const PartitionRect& rect, u32 chunkTilesXy);
    void RemoveAll();
    // The cells a world rectangle touches, clipped to the grid; all 0 when it misses the map.
    PartitionCellRect GetCellRect(const PartitionRect& worldRect) const;
    // Fills m_result with the non-empty cells of cellRect, row by row from the top.
    void Query(const PartitionCellRect& cellRect);
    // Places or moves an object so that it is tagged in exactly the cells of worldRect.
    void Update(void* object, const PartitionRect& worldRect);
    void InsertCircle(void* object, float cx, float cy, float radius);
    void Remove(void* object);
    // How far around the eye visible cells are collected: the distance in world units, kept as
    // whole cells (rounded up). Needs the grid (Create).
    void SetReach(float units);
    u32 ReachCells() const { return m_reachCells; }
    // Fills m_result with the non-empty cells within the reach of the eye (clamped to the map)
    // whose bit is set in either mask, row by row from the top, and marks each: bit 0 when the
    // view mask has it, bit 1 when the reflection mask has it. The masks are the visibility
    // window's bit grids (rows top down, 32 cells a word) at the level whose cell is this
    // partition's cell, laid around the eye; a null mask has no bit set. A non-finite eye
    // collects nothing.
    void CollectVisible(const float eye[3], const u32* viewMask, const u32* reflectionMask);
    // The level of the visibility masks whose cell is this partition's cell.
    u32 VisLevel() const { return m_visLevel; }

    Entry* EntryOf(void* object) const { return (Entry*)((u8*)object + m_entryOffset); }
    Cell* CellAt(u32 column, u32 row) { return &m_cells[row * m_dims[0] + column]; }

    u32 m_created = 0;
    u32 m_dims[2] = {0, 0};  // columns, rows
    float m_invCellSize = 0;
    PartitionCellRect m_fullCellRect = {0, 0, 0, 0};
    PartitionRect m_rect = {0, 0, 0, 0};
    TArray<Cell> m_cells;
    CBlockPool m_tagPool;
    u32 m_entryOffset = 0;  // where each object keeps its Entry for this partition
    TArray<Cell*> m_result{64};
    u32 m_queryStamp = 0;  // collectors increment it once per collection

private:
    float m_cellSize = 0;
    u32 m_reachCells = 0;
    u32 m_visLevel = 0;
    bool CellRectOf(const PartitionRect& worldRect, PartitionCellRect* out) const;
    void TagCells(void* object, Entry* entry, const PartitionCellRect& r);
    void FreeTag(IPartition::Tag* tag);
};

// Whether a partition can be created over the rect with cells of chunkTilesXy tiles (a power of
// two from 2 to 32; fewer than 256 cells a side, the rect finite).
bool PartitionFits(const PartitionRect& rect, u32 chunkTilesXy);

// Frees the cells and the tag pool; the partition is uncreated again.
void PartitionClear(CPartition* partition);

// Re-expresses a rect of level cells (a chunk holds 2^(4 - level) per side) relative to the
// chunk 12 before originChunk; starts below 0 are clamped to 0, width and height kept.
PartitionCellRect CellRectToWindow(const PartitionCellRect& r, u32 originChunk, u32 level);
