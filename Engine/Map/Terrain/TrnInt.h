// The terrain's records: the object, its map grids, its chunks with their box maps and leaf
// chains, and the managers that later work fills in.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Services/Random.h"
#include "Base/Services/TiledGrid.h"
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

struct SplitList {
    u32 count;
    void* head;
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
    Chunk* neighbours[4] = {};  // left, right, top, bottom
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

// ---- Managers filled in by later work ---------------------------------------------------------------

struct CTaskMgr {
    u32 activeKey = 0;
    u32 m_activeTask = 5;  // none
    u32 total = 0;
};

struct CUpdate {
    u32 lastKey = 0;
    TrnVertexRect activeRect{};
    u32 keyCounter = 0;
    u32 boost = 3, budgetBase = 3;
    TrnCoord scratchChunk{~0u, ~0u};
    float focus[3] = {-50000.0f, 50000.0f, 0.0f};
    float eye[3] = {};
    TrnCoord focusChunk{0x80000000u, 0x80000000u};
    TrnCoord focusCell{0x80000000u, 0x80000000u};
    u32 flags = 0;
    u32 viewRange = 8;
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
    TArray<char16_t> tileNames;  // the names given, each ended by 0
    u32 tileCount = 0;
    CParkMiller random{};
    TrnCoord codesChunk{~0u, ~0u};
    u32 materialTests[3] = {1, 1, 1};
    float shinyNormalScale = 1.0f, shinyHeight = 0, shinyScale = 0, shinyStrength = 0;
    TArray<char16_t> shinyName;  // empty: none
};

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

// Stand-ins for work not built yet, run by the terrain's destroy.
void TrnLodShutdown();
void TrnGeomQueryFreeScratch();
void TrnLineQueryFreeScratch();
