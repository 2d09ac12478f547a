#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Base/Rtl/BlockPool.h"

TEST(BlockPool, ChunkGrowth) {
    struct Case {
        u32 blockBytes;
        std::vector<u32> chunks;
    };
    const Case cases[] = {
        {16, {16, 32, 64, 128, 256, 512, 1024, 2048, 2048, 2048}},
        {1000, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512}},
        {84, {3, 6, 12, 24, 48, 96, 192, 384, 512, 512}},
    };
    for (const Case& c : cases) {
        CBlockPool pool;
        std::vector<void*> blocks;
        for (u32 expected : c.chunks) {
            u32 before = pool.m_chunkBlocks;
            // Use up what is free, then one more block opens the next chunk.
            while (pool.m_freeList)
                blocks.push_back(BlockPoolAlloc(&pool, c.blockBytes, "Test"));
            blocks.push_back(BlockPoolAlloc(&pool, c.blockBytes, "Test"));
            EXPECT_EQ(pool.m_chunkBlocks, expected) << c.blockBytes << " after " << before;
        }
        // Blocks are distinct and pointer-aligned.
        EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
        for (void* b : blocks)
            EXPECT_EQ((uintptr_t)b % sizeof(void*), 0u);
        BlockPoolDestroy(&pool, "Test");
        EXPECT_EQ(pool.m_chunkBlocks, 0u);
        EXPECT_EQ(pool.m_chunkList, nullptr);
        EXPECT_EQ(pool.m_freeList, nullptr);
    }
}

TEST(BlockPool, ReuseOrder) {
    CBlockPool pool;
    // A fresh chunk hands out its last block first, then downward.
    u8* first = (u8*)pool.Alloc(32, "Test");
    u8* second = (u8*)pool.Alloc(32, "Test");
    EXPECT_EQ(second + 32, first);
    // Freed blocks come back last-in first-out, before any untouched block.
    void* a = pool.Alloc(32, "Test");
    void* b = pool.Alloc(32, "Test");
    void* c = pool.Alloc(32, "Test");
    BlockPoolFree(&pool, b, 32);
    pool.Free(a);
    pool.Free(c);
    EXPECT_EQ(pool.Alloc(32, "Test"), c);
    EXPECT_EQ(pool.Alloc(32, "Test"), a);
    EXPECT_EQ(pool.Alloc(32, "Test"), b);
    EXPECT_EQ(pool.Alloc(32, "Test"), (u8*)c - 32);
}
