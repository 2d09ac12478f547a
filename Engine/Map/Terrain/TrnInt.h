// The terrain's records: the object, its map grids, its chunks with their box maps and leaf
// chains, and the managers that later work fills in.
#pragma once

#include <cmath>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/BlockPool.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Math.h"
#include "Base/Services/Random.h"
#include "Base/Services/TiledGrid.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Map/Terrain/Terrain.h"

namespace ITerrain {

// ---- Map grids ---------------------------------------------------------------------------------

// A tiled grid of (w + 1) x (h + 1) values of 1 or 4 bytes: (w / 32) x (h / 32) interior tiles,
// then the last column packed 32 tile rows to a shared block (tile row ty's edge in column
// ty mod 32 of block ty / 32) and the last row 32 tiles to a shared block (tile tx's edge in row
// tx mod 32 of block tx / 32); one zeroed allocation.
struct CTiledGrid {
    TiledGrid grid;
    u8** tiles = nullptr;
    u8* block = nullptr;
    u32 valueBytes = 0;
};

struct ChunkRange {
    float low, high;  // smallest and largest height value of the chunk's 33 x 33 vertices
};

struct ShadowEntry {
    u32 count;   // run bytes
    u32 offset;  // of the runs in m_shadowData
};

struct CShadowStore {
    TrnCoord dims{};  // chunks
    TArray<ShadowEntry> entries;
    TArray<u8> blocks;  // 128 bytes per chunk: cells entirely in shadow
    TArray<u8> m_shadowData{256};
};

constexpr u32 SHADOW_BLOCK_BYTES = 128;

struct CMapMgr {
    TrnCoord dims{};  // cells
    CTiledGrid heights;
    TArray<ChunkRange> ranges;
    CTiledGrid tileIds;
    TArray<u32> tileTypes;
    TArray<u8> tileList;
    CTiledGrid intensity;
    CShadowStore shadows;
    TArray<u8> orientation;  // w x h / 4, row-major, cell x in bits 2 (x mod 4) and up
    u32 GetTileCount() const { return tileList.Count(); }
};

void MapMgrInit(CMapMgr* mgr, TrnCoord dims);
void MapMgrDestroy(CMapMgr* mgr);
// Loads from tile-major input of w x h values, then fills the last column and row.
bool MapMgrLoadHeights(CMapMgr* mgr, const u8* data, u64 bytes);
bool MapMgrLoadBytes(CMapMgr* mgr, CTiledGrid* grid, const u8* data, u64 bytes);
bool MapMgrLoadOrientation(CMapMgr* mgr, const u8* data, u64 bytes);
void MapMgrSetTiles(CMapMgr* mgr, u32 count, const u8* list, const u8* types);
// The store's entries from data ({u32 m, m run bytes, 128 mask bytes} per chunk); *used gets
// the bytes read.
bool MapMgrLoadShadows(CMapMgr* mgr, const u8* data, u64 bytes, u64* used);
void MapMgrWriteShadows(const CMapMgr& mgr, TArray<u8>* out);
void MapMgrDefaultShadows(CMapMgr* mgr);
// Each chunk's height range over the chunk rect (end exclusive).
void MapMgrUpdateRanges(CMapMgr* mgr, const TrnVertexRect& chunks);
float* GridFloat(const CTiledGrid& grid, u32 x, u32 y);
u8* GridByte(const CTiledGrid& grid, u32 x, u32 y);

// ---- Chunks --------------------------------------------------------------------------------------

enum : u32 {
    CHUNK_FLAG_CELL_MESH_NEW = 0x1,
    CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2,
    CHUNK_FLAG_AWAITING_MODELING = 0x4,
    CHUNK_FLAG_AWAITING_INSTALL = 0x8,
    CHUNK_FLAG_BUILT = 0x10,
    CHUNK_FLAG_BUILD_PENDING = 0x20,
    CHUNK_FLAG_LIGHTING = 0x40,
    CHUNK_FLAG_TEXTURING = 0x80,
    CHUNK_FLAG_DESTROYED = 0x100,
    CHUNK_FLAG_FIELDS_DIRTY = 0x200,
    CHUNK_FLAG_CELL_MODEL = 0x400,
    CHUNK_FLAG_NOTIFY_NEIGHBOURS = 0x800,
    CHUNK_FLAG_GEOMETRY_CHANGED = 0x1000,
    CHUNK_FLAG_CELL_MESH = 0x2000,
    CHUNK_FLAG_FULL_DETAIL = 0x4000,
    CHUNK_FLAG_PENDING_CELL_GEOSET = 0x8000,
    CHUNK_FLAG_PENDING_CELL_MATERIAL = 0x10000,
    CHUNK_FLAG_BUILD_QUEUED = 0x20000,
    CHUNK_FLAG_LIGHT_QUEUED = 0x40000,
    CHUNK_FLAG_PREDECIMATE_QUEUED = 0x80000,
    CHUNK_FLAG_TEXTURE_QUEUED = 0x100000,
    CHUNK_FLAGS_NEW = CHUNK_FLAG_NOTIFY_NEIGHBOURS | CHUNK_FLAG_FIELDS_DIRTY,
};

constexpr u32 CHUNK_BOXES = 341;          // boxes of sizes 32 down to 2; 341..1364 are single cells
constexpr u32 CHUNK_BOX_NODES = 1365;     // boxes and cells
constexpr u32 CHUNK_LEAVES_MAX = 1024;
constexpr u32 BOX_MAP_BYTES = 172;        // byte 0 the root, then one bit per box n >= 1 at bit n - 1
constexpr u32 BOX_BITS_BYTES = 684;       // the box map and the 512 triangle bytes
constexpr u32 CHAIN_INLINE = 4;
constexpr u32 CHAIN_BLOCK_VALUES = 16;
constexpr u32 PEAK_ERROR_BYTES = 1023;    // 341 u16 peaks, then 341 error bytes
constexpr u32 STACK_BYTES = 16376;        // one query scratch block
constexpr u32 STACK_BLOCKS = 4;

struct ChainBlock {
    u16 next;  // 0: none
    u16 values[CHAIN_BLOCK_VALUES];
};

class CChunkMgr;

// A list of u16 values: the first four inline, the rest in blocks of the terrain's chain pool.
struct CChain {
    CChunkMgr* m_allocator = nullptr;
    u16 first = 0, current = 0;
    u16 count = 0, read = 0;
    u16 values[CHAIN_INLINE] = {};
};

struct CChunkBox {
    u32 leafCount = 1;
    CChain chain;
    u8* m_boxMap = nullptr;  // BOX_BITS_BYTES
    u32 hash = 0;
};

// One split a chunk sends a neighbour: a box in the receiver's numbering whose corner the
// receiver must carry as a vertex. Nodes come from the pool shared by all chunks.
struct SplitNode {
    u32 box;
    SplitNode* next;
};

struct SplitList {
    u32 count;
    SplitNode* head;
};

enum : u32 {
    CHUNK_HANDLE_GEOSET,
    CHUNK_HANDLE_PENDING_GEOSET,
    CHUNK_HANDLE_MATERIAL,
    CHUNK_HANDLE_PENDING_MATERIAL,
    CHUNK_HANDLE_MODEL,
    CHUNK_HANDLE_PENDING_TEXTURE,
    CHUNK_HANDLE_SEAM_MODEL,
    CHUNK_HANDLES,
};

struct Chunk {
    TrnCoord coord{};
    float originX = 0, originY = 0;
    Chunk* neighbours[4] = {};  // left, right, top, bottom; null when missing or not built
    float distance = 0;
    float corners[4] = {};
    u8* m_errorField = nullptr;
    struct {
        u32 count, used;
        u16* indices;
    } m_indexBuffer{};
    u16* m_peakField = nullptr;
    float heightMax = 0, heightMin = 0;  // largest z (lowest ground), smallest z
    CChunkBox boxNew, boxPrev;
    CChunkBox* drawn = nullptr;
    u32 flags = 0;
    u32 level = ~0u, texLevel = ~0u;
    u32 triangles = 0;
    SplitList splits[4] = {};
    u8 incomingMask = 0, m_splitsToBeSent = 0;
    const void* handles[CHUNK_HANDLES] = {};
    TLink link;

    bool FlagTest(u32 flag) const { return (flags & flag) != 0; }
};

class CChunkMgr {
public:
    TArray<ChainBlock> m_chunkBuffer{65536};
    u16 m_freeHead = 0;
    Chunk** m_grid = nullptr;
    TrnCoord m_gridDims{};
    TList<Chunk> m_reuse{LINK_OFFSET(Chunk, link)};
};

void TrnChunkMgrInit(CChunkMgr* mgr, TrnCoord gridDims);
void TrnChunkMgrDestroy(CChunkMgr* mgr);
Chunk* TrnChunkAcquire(CChunkMgr* mgr, TrnCoord coord);
void TrnChunkRelease(CChunkMgr* mgr, TrnCoord coord);
Chunk* TrnChunkLookup(CChunkMgr* mgr, TrnCoord coord);
void TrnChunkSetCoord(Chunk* chunk, TrnCoord coord, const TrnRect& terrainRect);
void TrnChunkSetCorners(Chunk* chunk, const float heights[4]);
void TrnChunkSetGeoset(Chunk* chunk, const void* geoset);
void TrnChunkSetMaterial(Chunk* chunk, const void* material);
void TrnChunkSetPendingTexture(Chunk* chunk, const void* texture);
void TrnChunkFreeGraphics(Chunk* chunk);

// Visits the slots of a chunk rect row by row, x fastest.
class CChunkRectIter {
public:
    CChunkRectIter(CChunkMgr* mgr, const TrnVertexRect& rect);
    // The next slot (its chunk may be null); false past the rect.
    bool Next(Chunk** chunk, TrnCoord* coord);

private:
    CChunkMgr* m_mgr;
    TrnVertexRect m_rect;
    u32 m_x, m_y;
};

void TrnChunkBoxInit(CChunkBox* box, CChunkMgr* pool);
void TrnChunkBoxFree(CChunkBox* box);
void TrnChunkBoxClear(CChunkBox* box);  // unsplit, its chain emptied
void TrnChunkBoxSplit(CChunkBox* box, u32 index);
void TrnChunkBoxSetFull(CChunkBox* box);
bool TrnChunkBoxExists(const CChunkBox& box, u32 index);
u32 TrnChunkBoxFindLeaf(const CChunkBox& box, u32 index);
void TrnChunkBoxBuildChain(CChunkBox* box);
void TrnChunkBoxCopy(CChunkBox* box, CChunkBox* source);
void TrnChunkBoxMoveChain(CChunkBox* box, CChunkBox* source);
void TrnChainFree(CChain* chain);
void TrnChainSet(CChain* chain, const u16* values, u32 count);
// Starts reading the chain over; the next value, false at its end.
void TrnChainRewind(CChain* chain);
bool TrnChainNext(CChain* chain, u16* value);

void* TrnStackAcquire(u32 index);
void* TrnStackGet(u32 index);
void TrnStackRelease(u32 index);

// ---- Level of detail: the shape of a chunk ----------------------------------------------------------
//
// Boxes: box 0 is the whole chunk; the children of box n are 4n + 1 .. 4n + 4 (top-left,
// top-right, bottom-left, bottom-right). Boxes 341..1364 are single cells. A leaf box is drawn
// by its triangle tree: nodes 0 and 1 are the roots (the box's halves either side of the
// diagonal from its top-right to its bottom-left corner), the children of node t are 2t + 2 and
// 2t + 3, and a box of size s has 4 s^2 - 2 nodes, the last 2 s^2 of them its half-cells. Node
// corners are given in a frame of 32 units a side and scale to the box. Grid points inside a
// chunk run 0..32 in x and y, y = 0 on the chunk's top edge.

enum : u32 {
    DIR_LEFT,
    DIR_RIGHT,
    DIR_TOP,
    DIR_BOTTOM,
    DIRECTIONS,
};

constexpr u32 CHUNK_SIZE_LOG2 = 5;
constexpr u32 CHUNK_GRID = 33;  // grid points a side
constexpr u32 CHUNK_VERTICES = CHUNK_GRID * CHUNK_GRID;
constexpr u32 TRI_NODES = 4094;          // of a box of size 32
constexpr u32 BOX_ACROSS_CHUNK = 0x8000;  // a neighbour box that lies in the adjacent chunk
constexpr u32 TRI_HYP_INSIDE = 0xFF;     // a hypotenuse that lies inside its box

struct TriNode {
    u8 apex[2], base1[2], base2[2];  // (x, y) in the 32-unit frame
};

struct LodTables {
    u8 boxX[CHUNK_BOX_NODES], boxY[CHUNK_BOX_NODES], boxSize[CHUNK_BOX_NODES];
    u16 boxBitOffset[CHUNK_BOX_NODES];  // of the box's tree in the triangle bits
    u8 boxEdgeMask[CHUNK_BOX_NODES];    // bit d: the box touches the chunk's edge in direction d
    u16 boxNeighbour[DIRECTIONS][CHUNK_BOX_NODES];  // the same-size box across each edge
    TriNode tri[TRI_NODES];
    u8 triBorder[TRI_NODES];   // 1: an edge of the node lies on its box's border
    u8 triHypSide[TRI_NODES];  // the border direction the hypotenuse lies on, or TRI_HYP_INSIDE
    u16 triMate[TRI_NODES];    // the node sharing the hypotenuse (across the border: the mirrored
                               // node of the adjacent box)
    // The node whose hypotenuse is edge d of box g and whose apex is g's centre, g numbered
    // relative to the tree's own box (0: the box itself).
    u16 triQuarter[CHUNK_BOXES][DIRECTIONS];
    u16 vertexMap[CHUNK_VERTICES];  // grid point (x, y) at 33 y + x -> vertex number
};

const LodTables& TrnLodTables();

// The box of the given size whose top-left corner is grid point (x, y) of the chunk.
u32 TrnBoxAt(u32 x, u32 y, u32 size);
inline u32 TrnTriDepth(u32 node) {
    return MathHighBitPos(node + 2) - 1;
}
inline u32 TrnTriNodeCount(u32 size) {
    return 4 * size * size - 2;
}
inline u32 TrnTriSplittable(u32 size) {
    return 2 * size * size - 2;
}
bool TrnChunkBoxIsSplit(const CChunkBox& box, u32 index);

// Walks a box tree depth first from box 0, the first child first. `split(b)` says whether box b
// is split; `visit(b, isSplit)` answers whether a split box is descended (its answer for a
// leaf is not used).
template <class Split, class Visit>
void TrnWalkBoxes(Split&& split, Visit&& visit) {
    u16 stack[4 * CHUNK_SIZE_LOG2 + 1];
    u32 depth = 0;
    stack[depth++] = 0;
    while (depth) {
        const u32 box = stack[--depth];
        const bool isSplit = split(box);
        if (visit(box, isSplit) && isSplit)
            for (u32 c = 4; c >= 1; --c)
                stack[depth++] = (u16)(4 * box + c);
    }
}

// Whether a node of a leaf box's triangle tree is split: both its children's bits are set.
inline bool TrnTriIsSplit(const CChunkBox& map, u32 box, u32 node) {
    const LodTables& lod = TrnLodTables();
    if (node >= TrnTriSplittable(lod.boxSize[box]))
        return false;
    const u8* bits = map.m_boxMap + BOX_MAP_BYTES;
    const u32 first = lod.boxBitOffset[box] + 2 * node + 2, second = first + 1;
    return (bits[first >> 3] >> (first & 7) & 1) && (bits[second >> 3] >> (second & 7) & 1);
}

// Walks a leaf box's triangle tree depth first from its roots, the first child first:
// `visit(node, isSplit)` answers whether a split node is descended.
template <class Visit>
void TrnWalkTriangles(const CChunkBox& map, u32 box, Visit&& visit) {
    u16 stack[4 * CHUNK_SIZE_LOG2 + 4];
    u32 depth = 0;
    stack[depth++] = 1;
    stack[depth++] = 0;
    while (depth) {
        const u32 node = stack[--depth];
        const bool isSplit = TrnTriIsSplit(map, box, node);
        if (visit(node, isSplit) && isSplit) {
            stack[depth++] = (u16)(2 * node + 3);
            stack[depth++] = (u16)(2 * node + 2);
        }
    }
}

// Corner k (0 the apex, 1 and 2 the base) of a node of box b's tree, in the chunk's grid points.
inline void TrnTriCorner(u32 box, u32 node, u32 k, u32 out[2]) {
    const LodTables& lod = TrnLodTables();
    const TriNode& n = lod.tri[node];
    const u8* c = k == 0 ? n.apex : k == 1 ? n.base1 : n.base2;
    const u32 scale = 32 / lod.boxSize[box];
    out[0] = lod.boxX[box] + c[0] / scale;
    out[1] = lod.boxY[box] + c[1] / scale;
}

// ---- Chunk geometry -----------------------------------------------------------------------------------

constexpr u32 GRID_VERTEX_FLOATS = 8;    // position, normal, one texture pair
constexpr u32 CELL_VERTEX_FLOATS = 14;   // position, normal, four texture pairs
constexpr u32 CELL_VERTICES = 4096;
constexpr u32 CELL_INDICES = 6144;
constexpr u32 GRID_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
constexpr u32 CELL_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(4);

// ---- Task queues and the update state -------------------------------------------------------------------

enum : u32 {
    TASK_BUILD,
    TASK_PREDECIMATE,
    TASK_DECIMATE,
    TASK_LIGHT,
    TASK_TEXTURE,
    TASKS,
    TASK_NONE = TASKS,
};

struct Task {
    u32 key;
    TLink link;
};

struct ChunkTask : Task {
    u32 x, y;
};

struct BuildTask : ChunkTask {
    u32 phase;
};

struct PredecimateTask : ChunkTask {};

struct DecimateTask : Task {
    u32 phase;
};

struct LightTask : ChunkTask {};

struct TextureTask : ChunkTask {
    u32 phase;
    u32 step;  // the texture manager's
};

// Takes the cost from the step's budget; false, the budget as it was, when too little is left.
inline bool TrnCharge(i32* budget, u32 cost) {
    if (*budget < (i32)cost)
        return false;
    *budget -= (i32)cost;
    return true;
}

struct TaskQueue {
    TList<Task> tasks{LINK_OFFSET(Task, link)};
    u32 count = 0;
    u32 headKey = 0;
};

struct CTaskMgr {
    TaskQueue m_queue[TASKS];
    CBlockPool pools[TASKS];
    u32 activeKey = 0;
    u32 m_activeTask = TASK_NONE;
    u32 total = 0;
};

// Queues a task of the kind at the queue's tail; `chunk` is null for the decimate task only.
Task* TrnTaskQueue(CTaskMgr* mgr, u32 kind, u32 key, const TrnCoord* chunk);
// The key of the work to do next, choosing the kind when none is chosen; 0 without tasks.
u32 TrnTaskActiveKey(CTaskMgr* mgr);
Task* TrnTaskHead(const CTaskMgr& mgr, u32 kind);
void TrnTaskRemoveHead(CTaskMgr* mgr, u32 kind);
// Removes every task of the kind's queue that works on the chunk.
void TrnTaskRemoveChunk(CTaskMgr* mgr, u32 kind, TrnCoord chunk);
void TrnTaskMgrDestroy(CTaskMgr* mgr);

enum : u32 {
    UPDATE_NEAR = 0x1,      // a chunk next to the focus waits for its per-cell mesh
    UPDATE_DISABLED = 0x2,
    UPDATE_RESCAN = 0x4,    // the active rect's levels must be evaluated again
    UPDATE_NO_WORK = 0x8,   // the last update ran no step
};

struct TrnCell {
    i32 x, y;
};

struct SendEntry {
    u32 x, y, direction;
};

enum : u32 {
    DECIMATE_POS_MODELS,
    DECIMATE_POS_SENDS,
    DECIMATE_POS_TRIANGULATE,
    DECIMATE_POSITIONS,
};

struct CUpdate {
    u32 lastKey = 0;
    TrnVertexRect activeRect{};  // chunks, end exclusive
    u32 keyCounter = 0;
    u32 boost = 3, budgetBase = 3;  // thousands of cost units
    TrnCoord scratchChunk{~0u, ~0u};  // the chunk gridVertices holds
    float focus[3] = {-50000.0f, 50000.0f, 0.0f};
    float eye[3] = {};
    TrnCell focusChunk{INT32_MIN, INT32_MIN};
    TrnCell focusCell{INT32_MIN, INT32_MIN};  // of 1,536 units
    u32 flags = 0;
    u32 decimatePos[DECIMATE_POSITIONS] = {};
    TArray<TrnCoord> installs{32};
    TArray<TrnCoord> models{32};
    TArray<SendEntry> sends{21};
    TArray<TrnCoord> triangulate{32};
    float gridVertices[CHUNK_VERTICES * GRID_VERTEX_FLOATS];
    float* cellVertices = nullptr;  // CELL_VERTICES of CELL_VERTEX_FLOATS, or null
    u32 viewRange = 8;              // chunks
};

// ---- Tile textures --------------------------------------------------------------------------------------
//
// A high tile is a DXT3 256 x 256 texture with all 9 levels; its quadrants are numbered 0
// top-left, 1 top-right, 2 bottom-left, 3 bottom-right. A piece choice picks a quadrant
// (bit 0 its column, bit 1 its row), turned half a turn with PIECE_ROTATED. A low tile is a DXT3
// 128 x 128 texture of 4 levels holding the 16 pieces made from the high tile's 64 x 64 level,
// its blocks stored piece by piece: per level, the 16 pieces in order, each row by row.

constexpr u32 HTILE_SIDE = 256;
constexpr u32 HTILE_LEVELS = 9;
constexpr u32 LTILE_SIDE = 128;
constexpr u32 TILE_LEVELS = 4;  // of a low tile
constexpr u32 TILE_PIECES = 16;
constexpr u32 PIECE_ROTATED = 0x8000;
constexpr u32 MAP_TILE_MAX_COUNT = 63;
constexpr u32 TILE_TRAILER_BYTES = 12;
constexpr u32 TILE_TRAILER_MAGIC = 0x41545458;
constexpr u32 TILE_CHUNK_FILE_TYPE = 7;
constexpr u32 TILE_CHUNK_LOW = 1;
constexpr u32 TILE_CHUNK_COLOUR = 2;
constexpr u16 TILE_SOLID_COLOUR = 0xFFFF;       // the substitute's colour
constexpr u16 TILE_SOLID_SLOT_COLOUR = 0x8410;  // the atlas's clear slot's grey

// Each piece's one or two choices (0 after the first: none).
extern const u16 TILE_PIECE_SPECS[TILE_PIECES][2];
// The base layer's piece for each variant: the plain quadrant v.
constexpr u8 TILE_BASE_PIECE[4] = {12, 2, 5, 8};

struct TrnTile {
    u8** low = nullptr;        // the low tile (its key must stay the second word: name)
    char16_t* name = nullptr;  // the cache's key
    CHashLink hashLink;
    u8** high = nullptr;  // the high tile until the atlas holds it
    float u = 0, v = 0;   // the tile's atlas slot
    u16 colour = TILE_SOLID_COLOUR;
};

// The atlas of every tile of the map at full size, one 256 x 256 slot each; slot 0 the solid
// slot, grey and wholly transparent.
struct TrnTileAtlas {
    HGrTexture texture = nullptr;
    float next[2] = {};  // the next free slot's (u, v)
    TrnCoord m_advTilePos{};
    float last[2] = {};  // the last slot filled
    TrnCoord m_tileDims{};
    float slot[2] = {};          // a slot's size
    float texel[2] = {};         // a texel's size
    float solid[2] = {};         // the solid slot's centre
    float quadExtent[2] = {};    // a quadrant less 8.5 texels at each side
    float quadOrigin[4][2] = {};
};

// One layer of a cell: a tile (an index of the tile array, or TILE_NONE) and a piece number (the
// low path) or a piece choice (the per-cell mesh).
constexpr u32 TILE_NONE = ~0u;
constexpr u32 CELL_LAYERS = 3;
struct CellLayer {
    u32 tile, piece;
};

// ---- Light maps -------------------------------------------------------------------------------------------

constexpr u32 SHADOW_ROW_BYTES = 34;
constexpr u32 SHADOW_ROWS = 272;
constexpr u32 LIGHT_MAP_SIDE = 256;      // texels of a chunk's light map at level 0
constexpr u32 COLOUR_TEXTURE_SIDE = 1024;  // and of its colour texture

// The texture task's phases.
enum : u32 {
    TEXTURE_PHASE_CODES,
    TEXTURE_PHASE_SHADOW,
    TEXTURE_PHASE_LIGHT,
    TEXTURE_PHASE_BLEND,
    TEXTURE_PHASE_MIP,
    TEXTURE_PHASE_FINISH,
};

struct CTexMgr {
    u32 m_displayMode = 0;
    u32 altMaterials = 0;
    const void* m_overlayTexture = nullptr;
    u32 quality = 2;
    u32 layerFlags = 0x180;
    float ambient = 0.55f, diffuse = 0.7f;
    u32 shadowColour = 0;
    float sunAngle = 0.6981317f;
    float lightDir[3] = {};
    TArray<u16> tileColours;
    THashTable<TrnTile> tileCache{LINK_OFFSET(TrnTile, hashLink)};
    TArray<TrnTile*> tiles;  // by tile id, in the map's order
    TrnTileAtlas atlas;
    CParkMiller random{};
    TrnCoord codesChunk{~0u, ~0u};
    u8 cellCodes[TRN_CHUNK_CELLS * TRN_CHUNK_CELLS];
    u8 shadowMask[SHADOW_ROWS * SHADOW_ROW_BYTES];
    u8 lightValues[LIGHT_MAP_SIDE * LIGHT_MAP_SIDE];  // the light map being built, a byte a texel
    u8** m_lightMap = nullptr;     // DXT5, waiting for the chunk's finish
    u8** m_loResBuffer = nullptr;  // DXT1, the chunk's colour texture being composed
    u32 materialTests[3] = {1, 1, 1};  // the program and stage kinds: 1 untested, 2 working, 0 failed
    HGrMaterialProgram programs[4] = {};  // made on first use, in the order of the built-in data
    HGrTexture black = nullptr;
    float shinyNormalScale = 1.0f, shinyHeight = 0, shinyScale = 0, shinyStrength = 0;
    TArray<char16_t> shinyName;  // empty: none
};

// The layers of a cell from its corners' tile ids (top-left, top-right, bottom-left,
// bottom-right), its code and variant: the base layer and each group of higher corners, a piece
// for each (the low path) or a layer for each of the group's piece choices (the per-cell
// mesh); the first three. Draws the manager's next random number. Answers the layer count.
u32 TrnTexBuildLayers(CTexMgr* tex, const CTerrain* terrain, const u32 tileIds[4], u32 code, u32 variant,
                      bool specs, CellLayer layers[CELL_LAYERS]);

}  // namespace ITerrain

struct CTerrain {
    u32 type = TERRAIN_TYPE_CLIENT;
    TrnCoord dims{};
    TrnCoord chunkDims{};
    u32 mapFlags = 0;
    TrnRect rect{};
    ITerrain::CMapMgr mapMgr;
    u32 debug = 0;
    ITerrain::CChunkMgr chunkMgr;
    ITerrain::CTaskMgr taskMgr;
    ITerrain::CTexMgr texMgr;
    ITerrain::CUpdate update;
};

// Makes the object with its grids and managers for the dims (no content yet).
CTerrain* TrnAlloc(TrnCoord dims, const TrnRect& rect, u32 mapFlags);

// ---- Texture manager (the values the data sets) ------------------------------------------------------

void TrnTexInit(ITerrain::CTexMgr* tex);
void TrnTexDestroy(ITerrain::CTexMgr* tex);
void TrnTexSetAmbient(ITerrain::CTexMgr* tex, CTerrain* terrain, float factor);
void TrnTexSetDiffuse(ITerrain::CTexMgr* tex, CTerrain* terrain, float factor);
void TrnTexSetSunAngle(ITerrain::CTexMgr* tex, CTerrain* terrain, float angle);
void TrnTexSetShadowColor(ITerrain::CTexMgr* tex, CTerrain* terrain, u16 rgb565);
void TrnTexSetShadowColorRgb(ITerrain::CTexMgr* tex, CTerrain* terrain, const u8 bgr[3]);
void TrnTexSetAltMaterials(ITerrain::CTexMgr* tex, CTerrain* terrain, u32 flag);
void TrnTexSetQuality(ITerrain::CTexMgr* tex, u32 quality);
void TrnTexSetShiny(ITerrain::CTexMgr* tex, const char16_t* name, float strength, float scale, float normalScale,
                    float height);
// names: count names, each ended by 0, back to back.
void TrnTexSetTiles(ITerrain::CTexMgr* tex, CTerrain* terrain, u32 count, const char16_t* names);

// Intensity bytes of a w x h vertex grid (heights: floats at any alignment, chunk-major, as
// decoded) under light travelling along lightDir (y 0), appended in the same order.
void TrnTexComputeIntensity(TrnCoord dims, const float lightDir[3], const void* heights, TArray<u8>* out);
// One vertex's intensity from its height and its neighbours' (up, left, right, down).
u8 TrnVertexIntensity(float h, float up, float left, float right, float down, const float lightDir[3]);

// Texture task work. Cell codes of the chunk's cells (held for one chunk at a time); phases 1 to
// 4 charge their cost and set the task's next phase; phase 5 gives the chunk its pending
// material. Each answers false, without work, when the budget left is too small.
void TrnTexComputeCellCodes(ITerrain::CTexMgr* tex, const CTerrain* terrain, TrnCoord chunk);
bool TrnTexShadowPhase(ITerrain::CTexMgr* tex, CTerrain* terrain, ITerrain::TextureTask* task, i32* budget);
bool TrnTexLightPhase(ITerrain::CTexMgr* tex, CTerrain* terrain, ITerrain::TextureTask* task, i32* budget);
bool TrnTexBlendPhase(ITerrain::CTexMgr* tex, CTerrain* terrain, ITerrain::TextureTask* task, i32* budget);
bool TrnTexMipPhase(ITerrain::CTexMgr* tex, CTerrain* terrain, ITerrain::TextureTask* task, i32* budget);
bool TrnTexFinishHigh(ITerrain::CTexMgr* tex, CTerrain* terrain, ITerrain::TextureTask* task, i32* budget);
bool TrnTexFinishLow(ITerrain::CTexMgr* tex, CTerrain* terrain, ITerrain::TextureTask* task, i32* budget);
// Lights the vertex rect (the light task).
void TrnTexLightRect(ITerrain::CTexMgr* tex, CTerrain* terrain, const TrnVertexRect& rect);
// Drops the images of an abandoned texture task.
void TrnTexFreeImages(ITerrain::CTexMgr* tex);
// Releases the programs and the black texture of the materials.
void TrnTexMaterialsDestroy(ITerrain::CTexMgr* tex);

// ---- Tile textures ---------------------------------------------------------------------------------------

// Loads the tile from its file (null: none; `writable`: a file prepared here is written back);
// false when the solid white substitute was used.
bool TrnTexTileLoad(ITerrain::TrnTile* tile, HFile file, bool writable);
void TrnTexAtlasCreate(ITerrain::TrnTileAtlas* atlas, u32 count);
void TrnTexAtlasAddTile(ITerrain::TrnTileAtlas* atlas, ITerrain::TrnTile* tile);
void TrnTexTilesDestroy(ITerrain::CTexMgr* tex);
// The three atlas coordinate sets of a cell of the per-cell mesh into its four vertices (corner
// order, CELL_VERTEX_FLOATS each; layer k at floats 6 + 2k).
void TrnTexCellLayers(ITerrain::CTexMgr* tex, const CTerrain* terrain, const u32 tileIds[4], u32 code, u32 variant,
                      float* vertices);
// Every cell's layers of the chunk's per-cell mesh, cells row by row.
void TrnTexCellMeshLayers(ITerrain::CTexMgr* tex, const CTerrain* terrain, TrnCoord chunk, float* vertices);

namespace ITerrain {

// ---- Chunk geometry ---------------------------------------------------------------------------------

// The heights of the chunk's 33 x 33 grid points, row by row.
void TrnChunkHeights(const CTerrain* terrain, TrnCoord chunk, float heights[CHUNK_VERTICES]);
// The chunk's 33 x 33 grid vertices in vertex-number order into the update state's scratch
// (nothing when it holds them already).
void TrnBuildGridVertices(CTerrain* terrain, TrnCoord chunk);
// The chunk's per-cell mesh into a new scratch of the update state (replacing any held).
void TrnBuildCellVertices(CTerrain* terrain, TrnCoord chunk);
// Each box's highest vertex, and the chunk's height range.
void TrnBuildPeakField(const CTerrain* terrain, Chunk* chunk);
// Two triangles per cell of the per-cell mesh: CELL_INDICES values.
void TrnFillQuadIndices(u16* indices);

// ---- Level of detail -----------------------------------------------------------------------------------

// The chunk's detail level from the viewer: 0 nothing to do, 1 the chunk must be built,
// predecimated and textured again, 2 only textured again.
u32 TrnChunkUpdateLevel(Chunk* chunk, const CTerrain* terrain, const float viewer[3]);
float TrnLodMetric(const float viewer[3], const float point[3]);
void TrnChunkComputeErrorField(const CTerrain* terrain, Chunk* chunk);
// Box selection; a changed chunk (and the neighbours it affects) joins the triangulate list.
void TrnChunkPredecimate(Chunk* chunk, const float viewer[3], TArray<TrnCoord>* triangulate);
// Triangulates the chunk's new box map afresh; neighbours that lose splits they had join the
// triangulate list, and the splits the chunk makes for its neighbours are queued to be sent.
void TrnChunkTriangulate(Chunk* chunk, TrnCoord gridDims, TArray<TrnCoord>* triangulate, TArray<SendEntry>* sends);
// Asks the neighbours that hold splits for the chunk to send them again.
void TrnChunkRequestSplits(Chunk* chunk, TArray<SendEntry>* sends);
// Applies the sender's splits toward `direction` to the receiver there.
void TrnChunkSendSplits(Chunk* sender, TrnCoord gridDims, Chunk* receiver, u32 direction, TArray<SendEntry>* sends);
void TrnChunkBuildIndices(Chunk* chunk);
void TrnChunkInstall(Chunk* chunk, CTerrain* terrain);
// The chunk's seam model while the terrain's seam view is on (built when missing), else null
// (freed).
const void* TrnChunkDebugSeams(Chunk* chunk, CTerrain* terrain);
// Gives the nodes of the chunk's four outgoing lists back to the pool.
void TrnSplitListsClear(Chunk* chunk);
// Owners of split lists: a chunk record adds four; when none is left the pool is freed.
void TrnSplitPoolAddOwners(u32 count);
void TrnSplitPoolRemoveOwners(u32 count);
// Split-node blocks the pool holds (tests).
u32 TrnSplitPoolBlockCount();

// ---- The update ---------------------------------------------------------------------------------------

// One step of work: budgetBase thousand units, or the update's own budget when 0. Answers the
// units charged.
u32 TrnUpdateStep(CTerrain* terrain, u32 budgetBase);
// Works the queues until the chunk's first pass of work is done (queries call it first).
void TrnCompleteChunk(CTerrain* terrain, Chunk* chunk, u32 budgetBase);
// Flags: bit 0 the fields must be computed again, bit 1 light too.
void TrnQueueRect(CTerrain* terrain, const TrnVertexRect& chunks, u32 flags);
// Flags: bit 0 rebuild per-cell chunks, bit 1 relight.
void TrnRequeueRect(CTerrain* terrain, const TrnVertexRect& chunks, u32 flags);
void TrnReleaseRect(CTerrain* terrain, const TrnVertexRect& chunks);

}  // namespace ITerrain

// ---- Queries -------------------------------------------------------------------------------------------

inline void TrnCheckClient(const CTerrain* terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}
// The upward normal (0, 0, -1), the answer of a query that misses (nothing for null).
inline void TrnUpNormal(float normal[3]) {
    if (normal)
        normal[0] = 0, normal[1] = 0, normal[2] = -1;
}
inline bool TrnFinite(const MathCircle& c) {
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.radius);
}
// What the queries give TrnCompleteChunk.
constexpr u32 QUERY_BUDGET_BASE = 3;
// Grid vertex (gx, gy) of the terrain in world coordinates, z its height.
MathVec3 TrnGridPoint(const CTerrain* terrain, u32 gx, u32 gy);
// Whether the triangle (vertices relative to a disc's centre, z the height) meets the disc of
// radius r: a vertex inside, an edge crossing the rim, or the centre inside. With `altitude`,
// lowers it to the highest ground of the triangle's part under the disc.
bool TrnTriangleUnderDisc(const MathVec3 v[3], float r, float* altitude);
// Whether the point lies inside the triangle or on its edges (either winding).
bool TrnPointInTriangle2(const MathVec3 v[3], float x, float y);

// Run by the terrain's destroy: the split-node pool and the queries' scratch.
void TrnLodShutdown();
void TrnDecalFree();
void TrnLineScratchFree();
