/*
 * Checks what callers may rely on from the allocator: zero filling, resizing in place, the size
 * limit, global new and the reports on failure. Requests that end the process run in a child, and
 * the parent judges them by exit code, output and the files left in a temporary folder. The other
 * cases call the allocator directly in the test process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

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
    // The usable size may be larger than the request, so only a lower bound holds.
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
    // Only the first 64 bytes were ever written; the rest of the grown block has no defined
    // contents.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(block[i], 0x5A);
    MemFree(block);
}

TEST(ExeHeap, RequestsOfMaxAllocAreFatal) {
    TestSupport::TempDir dir;  // the children's log folder
    // The limit itself is already refused, because the asserted condition is a strict "less than".
    for (size_t bytes : {(size_t)MAX_ALLOC, (size_t)MAX_ALLOC + 1}) {
        auto r = TestSupport::RunChild([&] {
            setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
            MEMALLOC(bytes, 0);
        });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find("bytes < MAX_ALLOC"), std::string::npos) << r.output;
        // Allocated before the child starts, so the child resizes its own copy and the parent
        // still has to free this one.
        void* block = MEMALLOC(16, 0);
        r = TestSupport::RunChild([&] {
            setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
            MEMREALLOC(block, bytes, 0);
        });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find("bytes < MAX_ALLOC"), std::string::npos) << r.output;
        MemFree(block);
    }
}

TEST(ExeHeap, GlobalNewGoesThroughTheAllocator) {
    int* p = new int[100]();
    // An array of int carries no length prefix, so p is the very address operator new[] returned
    // and MemSize can be asked about it.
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

TEST(ExeHeap, OutOfMemoryIsFatalWithTheCallersPlaceAndWritesNoHeapReport) {
    TestSupport::TempDir dir;
    auto r = TestSupport::RunChild([&] {
        setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
        // A heap report written to the working directory would land in the temporary folder, where
        // the checks below look for it.
        if (chdir(dir.Path().c_str()) == 0)
            MemOutOfMemory("Some/Caller.cpp", 77);
    });
    EXPECT_EQ(r.exitCode, 1);
    const std::string log = TestSupport::ReadFile(dir.Path() + "/Thornvale/Halverd.log");
    EXPECT_NE(log.find("Assertion: Out of memory\r\nSome/Caller.cpp(77)\r\n"), std::string::npos) << log;
    // The back end over the C library's heap records no blocks: no heap reports.
    EXPECT_EQ(TestSupport::ReadFile(dir.File("MemErr.log")), "");
    // Reading an empty string does not tell an empty file from an absent one; access does.
    EXPECT_EQ(access(dir.File("MemErr.log").c_str(), F_OK), -1);
    EXPECT_EQ(access(dir.File("MemLeak.log").c_str(), F_OK), -1);
}
