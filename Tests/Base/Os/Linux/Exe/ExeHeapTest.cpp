#include <gtest/gtest.h>

#include <cstring>

#include "Base/Rtl/Mem.h"
#include "Tests/Support/TestSupport.h"

TEST(ExeHeap, ZeroFillOnAllocAndOnReallocOfNull) {
    u8* a = (u8*)MEMALLOC(1000, MEM_FLAG_ZERO);
    u8* b = (u8*)MEMREALLOC(nullptr, 1000, MEM_FLAG_ZERO);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(a[i], 0);
        ASSERT_EQ(b[i], 0);
    }
    EXPECT_GE(MemSize(a), 1000u);
    MemFree(a);
    MemFree(b);
    MemFree(nullptr);
}

TEST(ExeHeap, InPlaceResizeNeverMoves) {
    u8* block = (u8*)MEMALLOC(64, 0);
    std::memset(block, 0x5A, 64);
    const size_t usable = MemSize(block);
    // Within the usable size the block stays where it is.
    EXPECT_EQ(MEMREALLOC(block, usable, MEM_FLAG_IN_PLACE), block);
    // Beyond it the answer is null and the block keeps its place and contents.
    EXPECT_EQ(MEMREALLOC(block, usable + 4096, MEM_FLAG_IN_PLACE), nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(block[i], 0x5A);
    // A moving resize keeps the contents.
    block = (u8*)MEMREALLOC(block, 1 << 20, 0);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(block[i], 0x5A);
    MemFree(block);
}

TEST(ExeHeap, RequestsOfMaxAllocAreFatal) {
    for (size_t bytes : {(size_t)MAX_ALLOC, (size_t)MAX_ALLOC + 1}) {
        auto r = TestSupport::RunChild([bytes] { MEMALLOC(bytes, 0); });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find("bytes < MAX_ALLOC"), std::string::npos) << r.output;
        void* block = MEMALLOC(16, 0);
        r = TestSupport::RunChild([block, bytes] { MEMREALLOC(block, bytes, 0); });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find("bytes < MAX_ALLOC"), std::string::npos) << r.output;
        MemFree(block);
    }
}

TEST(ExeHeap, GlobalNewGoesThroughTheAllocator) {
    int* p = new int[100]();
    EXPECT_GE(MemSize(p), 100 * sizeof(int));
    delete[] p;
}

TEST(ExeHeap, MemoryStatusIsFilled) {
    MemStatus status;
    MemGetStatus(&status);
    EXPECT_GT(status.totalPhysMb, 0u);
    EXPECT_LE(status.availPhysMb, status.totalPhysMb);
    EXPECT_LE(status.memoryLoad, 100u);
}
