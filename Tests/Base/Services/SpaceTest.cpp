#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Base/Services/Space.h"
#include "Tests/Support/TestSupport.h"

namespace {

// Gives back every kept block so that each test starts from an empty space.
class Space : public ::testing::Test {
protected:
    void SetUp() override {
        u32 blocks, freeBlocks;
        SpaceGetCounts(&blocks, &freeBlocks);
        ASSERT_EQ(blocks, freeBlocks);  // nothing in use
        baseBlocks = blocks;
    }
    u32 baseBlocks = 0;
};

}  // namespace

TEST_F(Space, KeptBlocksAreReusedLargestFirst) {
    u8* big = (u8*)SpaceAlloc(4096, false);
    SpaceFree(big);
    // A smaller request takes the kept block as it is.
    u8* again = (u8*)SpaceAlloc(1024, true);
    EXPECT_EQ(again, big);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(again[i], 0);
    // A request above 64 KiB never takes a kept block.
    u8* huge = (u8*)SpaceAlloc(100 * 1024, false);
    SpaceFree(again);
    u8* huge2 = (u8*)SpaceAlloc(100 * 1024, false);
    EXPECT_NE(huge2, again);
    SpaceFree(huge);
    SpaceFree(huge2);

    u32 blocks, freeBlocks;
    // 64 KiB exactly is kept; one byte more is destroyed on free.
    void* keep = SpaceAlloc(65536, false);
    void* drop = SpaceAlloc(65537, false);
    SpaceGetCounts(&blocks, &freeBlocks);
    const u32 inUse = blocks - freeBlocks;
    EXPECT_EQ(inUse, 2u);
    SpaceFree(keep);
    SpaceFree(drop);
    u32 after, afterFree;
    SpaceGetCounts(&after, &afterFree);
    EXPECT_EQ(after, blocks - 1);
    EXPECT_EQ(afterFree, after);

    // The largest kept block comes first; one that is too small grows.
    void* a = SpaceAlloc(100, false);
    void* b = SpaceAlloc(200, false);
    void* c = SpaceAlloc(300, false);
    SpaceFree(a);
    SpaceFree(b);
    SpaceFree(c);
    std::vector<void*> taken;
    for (int i = 0; i < 3; ++i)
        taken.push_back(SpaceAlloc(50, false));
    EXPECT_EQ(taken[0], keep);                        // 65,536 bytes: the largest
    u8* grown = (u8*)SpaceAlloc(70000 - 5000, true);  // larger than every kept block left
    for (int i = 0; i < 65000; i += 997)
        ASSERT_EQ(grown[i], 0);
    SpaceFree(grown);
    for (void* p : taken)
        SpaceFree(p);
}

// Each thread keeps several blocks alive, filled with a pattern of its own that it checks
// before freeing them: a block handed to two threads, or zeroing that misses, shows here.
TEST_F(Space, ThreadsShareTheSpace) {
    constexpr int THREADS = 4, ROUNDS = 2000, LIVE = 8;
    // The low two bits name the thread, so that no two threads ever write the same bytes.
    static constexpr auto Pattern = [](u8 fill, u32 k, int t) { return (u8)(((fill + k) << 2) | (u32)t); };
    std::atomic<u32> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &bad] {
            struct Block {
                u8* p = nullptr;
                u32 bytes = 0;
                u8 fill = 0;
            } live[LIVE];
            auto check = [&](const Block& b) {
                for (u32 k = 0; k < b.bytes; ++k)
                    if (b.p[k] != Pattern(b.fill, k, t)) {
                        ++bad;
                        return;
                    }
            };
            for (int i = 0; i < ROUNDS; ++i) {
                Block& b = live[i % LIVE];
                if (b.p) {
                    check(b);
                    SpaceFree(b.p);
                }
                b.bytes = 16 + (u32)((i * 7919 + t * 31) % 20000);
                const bool zero = i % 2 == 0;
                b.p = (u8*)SpaceAlloc(b.bytes, zero);
                if (zero)
                    for (u32 k = 0; k < b.bytes; ++k)
                        bad += b.p[k] != 0;
                b.fill = (u8)i;
                for (u32 k = 0; k < b.bytes; ++k)
                    b.p[k] = Pattern(b.fill, k, t);
            }
            for (Block& b : live) {
                check(b);
                SpaceFree(b.p);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0u);
}

TEST_F(Space, MisuseIsFatal) {
    struct Case {
        const char* text;
        void (*body)();
    };
    const Case cases[] = {
        {"bytes > 0", [] { SpaceAlloc(0, false); }},
        {"space",
         [] {
             int x;
             SpaceFree(&x);
         }},
        {"!priority->IsLinked()",
         [] {
             void* p = SpaceAlloc(10, false);
             SpaceFree(p);
             SpaceFree(p);
         }},
    };
    for (const Case& c : cases) {
        auto r = TestSupport::RunChild(c.body);
        EXPECT_EQ(r.exitCode, 1) << c.text;
        EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
    }
    // A block still in use at exit is fatal.
    auto r = TestSupport::RunChild([] {
        SpaceAlloc(10, false);
        exit(0);
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("spaceReleased"), std::string::npos) << r.output;
}

TEST(MemCopyWords, CopiesForwards) {
    u32 words[6] = {1, 2, 3, 4, 5, 6};
    MemCopyWords(words + 1, words, 4);  // forwards: the first word spreads
    EXPECT_EQ(std::vector<u32>(words, words + 6), (std::vector<u32>{1, 1, 1, 1, 1, 6}));
}
