// Chunk records, their box maps and leaf chains, the chain pool, and the query scratch blocks.
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Services/Space.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

// ---- Chain pool ----------------------------------------------------------------------------------

namespace {

// Blocks are named by u16 indices, with 0 meaning none, so the last one handed out is 65534.
constexpr u32 CHAIN_POOL_LIMIT = (1u << 16) - 1;

// Takes the head of the free list, or grows the pool when the list is empty. The block comes back
// with next 0, so it ends a chain as it is; its values are left for the caller to fill.
u16 ChainAlloc(CChunkMgr* pool) {
    if (pool->m_freeHead) {
        const u16 block = pool->m_freeHead;
        pool->m_freeHead = pool->m_chunkBuffer[block].next;
        pool->m_chunkBuffer[block].next = 0;
        return block;
    }
    ASSERTMSG(pool->m_chunkBuffer.Count() < CHAIN_POOL_LIMIT, "m_chunkBuffer.Count() < (1 << 16) - 1");
    ChainBlock* block = pool->m_chunkBuffer.New();
    block->next = 0;
    return (u16)(pool->m_chunkBuffer.Count() - 1);
}

}  // namespace

void ITerrain::TrnChainFree(CChain* chain) {
    CChunkMgr* pool = chain->m_allocator;
    for (u16 block = chain->first; block;) {
        // Read before the link is overwritten by the free list's. Blocks go back in reverse:
        // freeing 3, 7 onto a list headed by 5 leaves 7, 3, 5.
        const u16 next = pool->m_chunkBuffer[block].next;
        pool->m_chunkBuffer[block].next = pool->m_freeHead;
        pool->m_freeHead = block;
        block = next;
    }
    chain->first = chain->current = 0;
    chain->count = chain->read = 0;
}

// Replaces the chain's contents: the first CHAIN_INLINE values sit in the chain itself, the rest
// in pool blocks. The old blocks are freed first, so they can be used again for the new values.
// The chain ends up rewound.
void ITerrain::TrnChainSet(CChain* chain, const u16* values, u32 count) {
    ASSERT(count <= CHUNK_LEAVES_MAX);
    TrnChainFree(chain);
    const u32 inlineCount = count < CHAIN_INLINE ? count : CHAIN_INLINE;
    for (u32 i = 0; i < inlineCount; ++i)
        chain->values[i] = values[i];
    u16 last = 0;
    for (u32 i = CHAIN_INLINE; i < count; i += CHAIN_BLOCK_VALUES) {
        const u16 block = ChainAlloc(chain->m_allocator);
        // The chain holds the first block, each later one hangs from its predecessor.
        if (last)
            chain->m_allocator->m_chunkBuffer[last].next = block;
        else
            chain->first = block;
        ChainBlock& b = chain->m_allocator->m_chunkBuffer[block];
        for (u32 j = 0; j < CHAIN_BLOCK_VALUES && i + j < count; ++j)
            b.values[j] = values[i + j];
        last = block;
    }
    chain->count = (u16)count;
    TrnChainRewind(chain);
}

// The current block is the one for values past the inline ones, so it starts at the first block
// even though inline values are read before it.
void ITerrain::TrnChainRewind(CChain* chain) {
    chain->read = 0;
    chain->current = chain->first;
}

// Walks forward with a cursor kept in the chain, so two walks over one chain can't overlap. At the
// end it returns false and leaves value alone.
bool ITerrain::TrnChainNext(CChain* chain, u16* value) {
    if (chain->read >= chain->count)
        return false;
    const u32 i = chain->read++;
    if (i < CHAIN_INLINE) {
        *value = chain->values[i];
        return true;
    }
    const u32 inBlock = (i - CHAIN_INLINE) % CHAIN_BLOCK_VALUES;
    // Moves on at the start of each block but the first, which the rewind already made current.
    // The step comes at i = CHAIN_INLINE + CHAIN_BLOCK_VALUES, then once every CHAIN_BLOCK_VALUES.
    if (inBlock == 0 && i > CHAIN_INLINE)
        chain->current = chain->m_allocator->m_chunkBuffer[chain->current].next;
    *value = chain->m_allocator->m_chunkBuffer[chain->current].values[inBlock];
    return true;
}

// ---- Box maps ------------------------------------------------------------------------------------

namespace {

// Box n >= 1 exists when bit n - 1 of the bytes after the root's is set.
inline bool BitOf(const u8* map, u32 n) {
    // Boxes 1 to 8 are in byte 1; box 9 is bit 0 of byte 2. The root has no bit here, so n must
    // not be 0.
    return (map[1 + (n - 1) / 8] >> ((n - 1) % 8)) & 1;
}

}  // namespace

// A split sets all four children at once, so a full nibble means split. Box 3 has children 13 to
// 16, the high nibble of byte 2. Boxes from CHUNK_BOXES on are the finest and have no children.
bool ITerrain::TrnChunkBoxIsSplit(const CChunkBox& box, u32 index) {
    return index < CHUNK_BOXES && (box.m_boxMap[1 + index / 2] >> (4 * (index % 2)) & 0xF) == 0xF;
}

void ITerrain::TrnChunkBoxInit(CChunkBox* box, CChunkMgr* pool) {
    box->m_boxMap = (u8*)MEMALLOC(BOX_BITS_BYTES, 0);
    box->chain = {};
    // Must precede the clear, which frees the chain through its allocator.
    box->chain.m_allocator = pool;
    TrnChunkBoxClear(box);
}

// Back to a single leaf, the root, with an empty chain. The map itself must already be allocated.
void ITerrain::TrnChunkBoxClear(CChunkBox* box) {
    MemZero(box->m_boxMap, BOX_MAP_BYTES);
    box->m_boxMap[0] = 0xFF;
    box->leafCount = 1;
    box->hash = 0;
    TrnChainFree(&box->chain);
}

void ITerrain::TrnChunkBoxFree(CChunkBox* box) {
    TrnChainFree(&box->chain);
    MemFree(box->m_boxMap);
    box->m_boxMap = nullptr;
}

bool ITerrain::TrnChunkBoxExists(const CChunkBox& box, u32 index) {
    return index == 0 || (index < CHUNK_BOX_NODES && BitOf(box.m_boxMap, index));
}

// The box must exist and still be a leaf, as a second split would change the count and hash again.
void ITerrain::TrnChunkBoxSplit(CChunkBox* box, u32 index) {
    if (index > 0)
        ASSERTMSG(BitOf(box->m_boxMap, index), "m_boxMap[offset] & mask");
    ASSERTMSG(index < CHUNK_BOXES, "index < (MathRaise4(CHUNK_SIZE_LOG2) - 1) / 3");
    // Children 4n + 1 .. 4n + 4 are bits 4n .. 4n + 3: one nibble.
    box->m_boxMap[1 + index / 2] |= (u8)(0xF << (4 * (index % 2)));
    // One leaf gives way to four. The hash mixes in the new count, so it depends on the order of
    // splits: splitting box 0 adds 0 ^ 4 = 4, then box 1 adds (1 ^ 7) | 0x10000 = 0x10006, for
    // 0x1000A in all.
    box->leafCount += 3;
    box->hash += (index ^ box->leafCount) | (index << 16);
}

// Marks every box as existing, which makes the finest boxes the leaves. The chain is not rebuilt
// here.
void ITerrain::TrnChunkBoxSetFull(CChunkBox* box) {
    MemSet(box->m_boxMap, 0xFF, BOX_BITS_BYTES);
    box->leafCount = CHUNK_LEAVES_MAX;
    box->hash = 0xFFFFFFFF;
}

// Gives the box itself if it exists, split or not, and otherwise its nearest existing ancestor.
// With only the root split, box 23 leads to 5, which doesn't exist, and then to 1.
u32 ITerrain::TrnChunkBoxFindLeaf(const CChunkBox& box, u32 index) {
    // The root always exists: the walk up ends there at the latest.
    for (;;) {
        if (TrnChunkBoxExists(box, index))
            return index;
        index = (index - 1) / 4;
    }
}

// Replaces the chain with the numbers of the map's leaves. With the root and box 2 split it holds
// 1, 9, 10, 11, 12, 3, 4. It doesn't follow later splits by itself.
void ITerrain::TrnChunkBoxBuildChain(CChunkBox* box) {
    // A depth-first walk: children go on the stack in reverse so that they come off in number
    // order (the traversal order of the level of detail is not built yet).
    u16* stack = (u16*)SpaceAlloc(2730 * sizeof(u16), false);
    u16* leaves = (u16*)SpaceAlloc(CHUNK_LEAVES_MAX * sizeof(u16), false);
    u32 depth = 0, count = 0;
    stack[depth++] = 0;
    while (depth) {
        const u32 n = stack[--depth];
        if (TrnChunkBoxIsSplit(*box, n)) {
            for (u32 c = 4; c >= 1; --c)
                stack[depth++] = (u16)(4 * n + c);
        } else {
            ASSERT(count < CHUNK_LEAVES_MAX);
            leaves[count++] = (u16)n;
        }
    }
    // The chain takes copies, so the scratch arrays can go right after.
    TrnChainSet(&box->chain, leaves, count);
    SpaceFree(leaves);
    SpaceFree(stack);
}

void ITerrain::TrnChunkBoxMoveChain(CChunkBox* box, CChunkBox* source) {
    ASSERTMSG(source != box, "rhs != this");
    // Block indices mean something only within their own pool.
    ASSERTMSG(source->chain.m_allocator == box->chain.m_allocator, "rhs->m_allocator == m_allocator");
    TrnChainFree(&box->chain);
    box->chain = source->chain;
    TrnChainRewind(&box->chain);
    // The blocks now belong to box; if source kept them, both would return them to the free list.
    source->chain.first = source->chain.current = 0;
    source->chain.count = source->chain.read = 0;
}

// Map, count and hash are copied but the chain is moved, so source is left with its boxes and an
// empty chain.
void ITerrain::TrnChunkBoxCopy(CChunkBox* box, CChunkBox* source) {
    box->leafCount = source->leafCount;
    MemCopy(box->m_boxMap, source->m_boxMap, BOX_BITS_BYTES);
    box->hash = source->hash;
    TrnChunkBoxMoveChain(box, source);
}

// ---- Chunks --------------------------------------------------------------------------------------

namespace {

// Brings a new or reused chunk to the same starting state. Both boxes must have been initialised,
// since clearing them writes to their maps.
void ChunkReset(Chunk* chunk) {
    chunk->coord = {};
    chunk->originX = chunk->originY = 0;
    chunk->distance = 0;
    for (Chunk*& n : chunk->neighbours)
        n = nullptr;
    for (float& c : chunk->corners)
        c = 0;
    chunk->m_indexBuffer.count = chunk->m_indexBuffer.used = 0;
    chunk->heightMax = chunk->heightMin = 0;
    TrnSplitListsClear(chunk);
    // One allocation holds both arrays, the error bytes right behind the CHUNK_BOXES peak values,
    // so only m_peakField is ever freed. A reused chunk keeps it, old contents included.
    if (!chunk->m_peakField) {
        ASSERTMSG(!chunk->m_errorField, "!m_errorField");
        chunk->m_peakField = (u16*)MEMALLOC(PEAK_ERROR_BYTES, 0);
        chunk->m_errorField = (u8*)chunk->m_peakField + CHUNK_BOXES * sizeof(u16);
    }
    TrnChunkBoxClear(&chunk->boxNew);
    TrnChunkBoxClear(&chunk->boxPrev);
    chunk->drawn = &chunk->boxNew;
    chunk->flags = CHUNK_FLAGS_NEW;
    chunk->level = chunk->texLevel = ~0u;
    chunk->triangles = 0;
    chunk->incomingMask = chunk->m_splitsToBeSent = 0;
    // Nulled without closing: a reused chunk had its handles closed by TrnChunkFreeGraphics on
    // release.
    for (const void*& h : chunk->handles)
        h = nullptr;
}

void ChunkDelete(Chunk* chunk) {
    TrnChunkFreeGraphics(chunk);
    TrnSplitListsClear(chunk);
    // Balances the owners added when TrnChunkAcquire allocated the chunk.
    TrnSplitPoolRemoveOwners(DIRECTIONS);
    ASSERTMSG(chunk->m_peakField, "m_peakField");
    MemFree(chunk->m_peakField);
    // Takes the chunk off the reuse list, which lets the loop in TrnChunkMgrDestroy reach its end.
    chunk->link.Unlink();
    TrnChunkBoxFree(&chunk->boxNew);
    TrnChunkBoxFree(&chunk->boxPrev);
    MemFree(chunk->m_indexBuffer.indices);
    delete chunk;
}

// Returns the grid entry by reference, row by row, so that callers can fill or empty it.
Chunk*& Slot(CChunkMgr* mgr, TrnCoord coord) {
    ASSERTMSG(coord.x < mgr->m_gridDims.x, "coord.x < m_gridDims.x");
    ASSERTMSG(coord.y < mgr->m_gridDims.y, "coord.y < m_gridDims.y");
    return mgr->m_grid[coord.y * mgr->m_gridDims.x + coord.x];
}

// The slot holds its own duplicate, closed when it is replaced or the graphics are freed. A null
// handle just empties the slot.
void SwapHandle(const void** slot, const void* handle) {
    HandleCloseSafe(*slot);
    *slot = handle ? HandleDuplicate(handle) : nullptr;
}

}  // namespace

void ITerrain::TrnChunkMgrInit(CChunkMgr* mgr, TrnCoord gridDims) {
    mgr->m_gridDims = gridDims;
    // Zeroed, because a null entry is what marks a place without a chunk.
    mgr->m_grid = (Chunk**)MEMALLOC(sizeof(Chunk*) * gridDims.x * gridDims.y, MEM_FLAG_ZERO);
    mgr->m_chunkBuffer.SetCount(1);  // block 0: none
    mgr->m_chunkBuffer[0].next = 0;
    mgr->m_freeHead = 0;
}

// Deletes the chunks in the grid and those waiting for reuse. The pool is cleared last, since
// deleting a chunk still returns its chain blocks to it.
void ITerrain::TrnChunkMgrDestroy(CChunkMgr* mgr) {
    for (u32 i = 0; i < mgr->m_gridDims.x * mgr->m_gridDims.y; ++i)
        if (Chunk* chunk = mgr->m_grid[i])
            ChunkDelete(chunk);
    while (Chunk* chunk = mgr->m_reuse.Head())
        ChunkDelete(chunk);
    MemFree(mgr->m_grid);
    mgr->m_grid = nullptr;
    mgr->m_chunkBuffer.Clear();
}

// A chunk already at coord is returned as it stands, with no reset. Otherwise the longest released
// one is taken, or a new one made. Its own coord is still zero then; TrnChunkSetCoord places it.
Chunk* ITerrain::TrnChunkAcquire(CChunkMgr* mgr, TrnCoord coord) {
    Chunk*& slot = Slot(mgr, coord);
    if (slot)
        return slot;
    Chunk* chunk = mgr->m_reuse.Head();
    if (chunk) {
        ASSERTMSG(chunk->FlagTest(CHUNK_FLAG_DESTROYED), "chunk->FlagTest(CHUNK_FLAG_DESTROYED)");
        mgr->m_reuse.Unlink(chunk);
    } else {
        chunk = new Chunk;
        // Done once in a chunk's life: a reused chunk still has its maps and its split owners.
        TrnChunkBoxInit(&chunk->boxNew, mgr);
        TrnChunkBoxInit(&chunk->boxPrev, mgr);
        TrnSplitPoolAddOwners(DIRECTIONS);
    }
    ChunkReset(chunk);
    slot = chunk;
    return chunk;
}

// There must be a chunk at coord. Its graphics go at once, which also sets the flag
// TrnChunkAcquire checks for; the record, maps and peak field stay for reuse.
void ITerrain::TrnChunkRelease(CChunkMgr* mgr, TrnCoord coord) {
    Chunk*& slot = Slot(mgr, coord);
    Chunk* chunk = slot;
    ASSERTMSG(chunk, "chunk");
    TrnChunkFreeGraphics(chunk);
    mgr->m_reuse.LinkTail(chunk);
    slot = nullptr;
}

// Null when no chunk is there; the coordinate must lie inside the grid.
Chunk* ITerrain::TrnChunkLookup(CChunkMgr* mgr, TrnCoord coord) {
    return Slot(mgr, coord);
}

void ITerrain::TrnChunkSetCoord(Chunk* chunk, TrnCoord coord, const TrnRect& rect) {
    ASSERTMSG(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    chunk->coord = coord;
    // World x grows with the column from the left edge, y falls with the row from y1: chunk (2, 1)
    // starts at x0 + 2 sizes, y1 - 1 size.
    chunk->originX = rect.x0 + (float)TRN_CHUNK_WORLD_SIZE * coord.x;
    chunk->originY = rect.y1 - (float)TRN_CHUNK_WORLD_SIZE * coord.y;
}

void ITerrain::TrnChunkSetCorners(Chunk* chunk, const float heights[4]) {
    for (u32 i = 0; i < 4; ++i)
        chunk->corners[i] = heights[i];
}

void ITerrain::TrnChunkSetGeoset(Chunk* chunk, const void* geoset) {
    ASSERTMSG(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    SwapHandle(&chunk->handles[CHUNK_HANDLE_PENDING_GEOSET], geoset);
    // Records which kind of mesh this geoset was made for, so a later change of
    // CHUNK_FLAG_CELL_MESH doesn't alter it.
    chunk->flags = (chunk->flags & ~CHUNK_FLAG_PENDING_CELL_GEOSET) |
                   (chunk->FlagTest(CHUNK_FLAG_CELL_MESH) ? (u32)CHUNK_FLAG_PENDING_CELL_GEOSET : 0u);
}

void ITerrain::TrnChunkSetMaterial(Chunk* chunk, const void* material) {
    ASSERTMSG(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    SwapHandle(&chunk->handles[CHUNK_HANDLE_PENDING_MATERIAL], material);
    // As for the geoset, the pending material keeps the mesh kind of the moment it was set.
    chunk->flags = (chunk->flags & ~CHUNK_FLAG_PENDING_CELL_MATERIAL) |
                   (chunk->FlagTest(CHUNK_FLAG_CELL_MESH) ? (u32)CHUNK_FLAG_PENDING_CELL_MATERIAL : 0u);
}

void ITerrain::TrnChunkSetPendingTexture(Chunk* chunk, const void* texture) {
    ASSERTMSG(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    SwapHandle(&chunk->handles[CHUNK_HANDLE_PENDING_TEXTURE], texture);
}

// A released chunk passes through here again when it is deleted, so the handles are nulled and the
// index buffer emptied to keep them from being freed twice. Only the boxes' chains go; their maps
// stay.
void ITerrain::TrnChunkFreeGraphics(Chunk* chunk) {
    for (const void*& h : chunk->handles) {
        HandleCloseSafe(h);
        h = nullptr;
    }
    MemFree(chunk->m_indexBuffer.indices);
    chunk->m_indexBuffer = {};
    TrnChainFree(&chunk->boxNew.chain);
    TrnChainFree(&chunk->boxPrev.chain);
    chunk->flags |= CHUNK_FLAG_DESTROYED;
}

// The rectangle excludes x1 and y1.
CChunkRectIter::CChunkRectIter(CChunkMgr* mgr, const TrnVertexRect& rect) : m_mgr(mgr), m_rect(rect) {
    ASSERTMSG(rect.x1 <= mgr->m_gridDims.x && rect.y1 <= mgr->m_gridDims.y,
              "rect.x1 <= m_mgr->m_gridDims.x && rect.y1 <= m_mgr->m_gridDims.y");
    ASSERTMSG(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "rect.x1 >= rect.x0 && rect.y1 >= rect.y0");
    m_x = rect.x0;
    // With no columns the walk starts at the end row, so the first Next returns false instead of
    // reading a cell.
    m_y = rect.x0 < rect.x1 ? rect.y0 : rect.y1;
}

// Goes row by row: x 1 to 3 and y 0 to 2 give (1, 0), (2, 0), (1, 1), (2, 1). The chunk is null
// where the grid has none.
bool CChunkRectIter::Next(Chunk** chunk, TrnCoord* coord) {
    ASSERTMSG(m_mgr, "m_mgr");
    if (m_y >= m_rect.y1)
        return false;
    *coord = {m_x, m_y};
    *chunk = m_mgr->m_grid[m_y * m_mgr->m_gridDims.x + m_x];
    if (++m_x >= m_rect.x1)
        m_x = m_rect.x0, ++m_y;
    return true;
}

// ---- Query scratch -------------------------------------------------------------------------------

namespace {

// Non-null while acquired. Each index has one holder at a time, who must release it before it can
// be acquired again.
void* s_stack[STACK_BLOCKS];

}  // namespace

void* ITerrain::TrnStackAcquire(u32 index) {
    ASSERTMSG(index < arrsize(s_stack), "index < arrsize(s_stack)");
    ASSERTMSG(!s_stack[index], "!s_stack[index]");
    s_stack[index] = SpaceAlloc(STACK_BYTES, false);
    return s_stack[index];
}

// Gives the block to code that didn't acquire it itself; it must be held at that moment.
void* ITerrain::TrnStackGet(u32 index) {
    ASSERTMSG(index < arrsize(s_stack), "index < arrsize(s_stack)");
    ASSERTMSG(s_stack[index], "s_stack[index]");
    return s_stack[index];
}

void ITerrain::TrnStackRelease(u32 index) {
    ASSERTMSG(index < arrsize(s_stack), "index < arrsize(s_stack)");
    ASSERTMSG(s_stack[index], "s_stack[index]");
    SpaceFree(s_stack[index]);
    // Nulled so that the index can be acquired again.
    s_stack[index] = nullptr;
}
