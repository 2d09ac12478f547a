/*
 * Hands out equal-sized blocks from a free list threaded through the unused blocks themselves, so
 * the only overhead is one pointer per chunk. When the list runs empty, allocation gets a new
 * chunk and threads all its blocks. Freed blocks go back to the head of the list, and chunks are
 * released only when the whole pool is destroyed. There is no locking here, so threads sharing a
 * pool must serialize their calls.
 */
#include "Base/Rtl/BlockPool.h"

#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

constexpr u32 CHUNK_HEADER = sizeof(void*);

void*& NextOf(void* p) {
    return *static_cast<void**>(p);
}

}  // namespace

CBlockPool::~CBlockPool() {
    Destroy();
}

void* CBlockPool::Alloc(u32 blockBytes, const char* tag) {
    return BlockPoolAlloc(this, blockBytes, tag);
}

void CBlockPool::Free(void* block) {
    BlockPoolFree(this, block);
}

void CBlockPool::Destroy() {
    BlockPoolDestroy(this);
}

void* BlockPoolAlloc(CBlockPool* pool, u32 blockBytes, const char* tag) {
    ASSERT(blockBytes >= sizeof(void*));
    // Blocks stay aligned for the pointer that links them while free (and for the records
    // that callers keep in them).
    const u32 stride = (blockBytes + (u32)sizeof(void*) - 1) & ~((u32)sizeof(void*) - 1);
    ASSERT(!pool->m_blockStride || pool->m_blockStride == stride);
    pool->m_blockStride = stride;

    if (!pool->m_freeList) {
        // Each chunk doubles the block count of the last one within these bounds: 16-byte blocks
        // come 16, 32, 64 and so on up to 2048 per chunk.
        const u32 least = std::max(256 / blockBytes, 1u);
        const u32 most = std::max(32768 / blockBytes, 512u);
        const u32 blocks = std::min(std::max(2 * pool->m_chunkBlocks, least), most);
        u8* chunk = (u8*)MemAlloc(CHUNK_HEADER + (size_t)blocks * stride, 0, tag, 0);
        NextOf(chunk) = pool->m_chunkList;
        pool->m_chunkList = chunk;
        pool->m_chunkBlocks = blocks;
        // Pushed from the first to the last: the last block is handed out first.
        u8* block = chunk + CHUNK_HEADER;
        for (u32 i = 0; i < blocks; ++i, block += stride) {
            NextOf(block) = pool->m_freeList;
            pool->m_freeList = block;
        }
    }
    void* block = pool->m_freeList;
    pool->m_freeList = NextOf(block);
    return block;
}

void BlockPoolFree(CBlockPool* pool, void* block, u32 blockBytes) {
    ASSERT(block);
    ASSERT(!blockBytes ||
           pool->m_blockStride == ((blockBytes + (u32)sizeof(void*) - 1) & ~((u32)sizeof(void*) - 1)));
    NextOf(block) = pool->m_freeList;
    pool->m_freeList = block;
}

void BlockPoolDestroy(CBlockPool* pool, const char*) {
    for (void* chunk = pool->m_chunkList; chunk;) {
        // The link lies inside the chunk, so it must be read before the chunk is freed.
        void* prev = NextOf(chunk);
        MemFree(chunk);
        chunk = prev;
    }
    pool->m_chunkList = nullptr;
    pool->m_freeList = nullptr;
    pool->m_chunkBlocks = 0;
    // A zero stride lets the next allocation choose another block size.
    pool->m_blockStride = 0;
}
