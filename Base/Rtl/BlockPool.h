// Pools of fixed-size blocks. Blocks come from chunks that stay allocated until the pool is
// destroyed; a freed block goes back onto the pool's free list and is handed out again first.
#pragma once

#include "Base/Rtl/Types.h"

class CBlockPool {
public:
    CBlockPool() = default;
    ~CBlockPool();
    CBlockPool(const CBlockPool&) = delete;
    CBlockPool& operator=(const CBlockPool&) = delete;

    void* Alloc(u32 blockBytes, const char* tag);
    void Free(void* block);
    void Destroy();

    void* m_freeList = nullptr;   // first free block; each free block's first word links the next
    void* m_chunkList = nullptr;  // last chunk allocated; each chunk's first word links the previous
    u32 m_chunkBlocks = 0;        // blocks in the last chunk allocated
    u32 m_blockStride = 0;        // bytes between blocks: the block size kept pointer-aligned
};

// A block of blockBytes (at least one pointer wide; every call on a pool uses the same size).
void* BlockPoolAlloc(CBlockPool* pool, u32 blockBytes, const char* tag);
// Gives a block back; blockBytes, when given, must be the pool's block size.
void BlockPoolFree(CBlockPool* pool, void* block, u32 blockBytes = 0);
// Frees every chunk: the pool is empty again.
void BlockPoolDestroy(CBlockPool* pool, const char* tag = nullptr);
