#include <gtest/gtest.h>

#include <random>
#include <unordered_set>
#include <vector>

#include "Base/Services/IdCache.h"

TEST(IdCache, SlotCountsAndRebuild) {
    struct Case {
        u32 reserve, slots;
    };
    for (const Case& c : {Case{3, 8}, Case{4, 8}, Case{5, 16}, Case{1, 2}, Case{100, 256}}) {
        IdCache set;
        IdCacheReserve(&set, c.reserve);
        EXPECT_EQ(set.m_slots.Count(), c.slots) << c.reserve;
        EXPECT_EQ(set.m_mask, c.slots - 1);
    }

    IdCache set;
    IdCacheReserve(&set, 4);
    const u32 six[] = {1, 9, 17, 2, 3, 9};  // one repeated
    IdCacheAddMany(&set, 6, six);           // (0 + 6) x 3 is not below 8 x 2: rebuilt
    EXPECT_EQ(set.m_slots.Count(), 16u);
    EXPECT_EQ(set.m_count, 5u);
    for (u32 id : six)
        EXPECT_TRUE(IdCacheContains(&set, id));
    EXPECT_FALSE(IdCacheContains(&set, 25));

    // Adding an id twice gives false the second time and leaves the count.
    EXPECT_TRUE(IdCacheAdd(&set, 40));
    EXPECT_FALSE(IdCacheAdd(&set, 40));
    EXPECT_EQ(set.m_count, 6u);
    EXPECT_FALSE(IdCacheAdd(&set, 0));

    // A reserve of a set that holds ids changes nothing; clear keeps the slot count.
    IdCacheReserve(&set, 1000);
    EXPECT_EQ(set.m_slots.Count(), 16u);
    IdCacheClear(&set);
    EXPECT_EQ(set.m_count, 0u);
    EXPECT_EQ(set.m_slots.Count(), 16u);
    EXPECT_FALSE(IdCacheContains(&set, 40));
}

TEST(IdCache, RandomAddsMatchStdSet) {
    IdCache set;
    IdCacheReserve(&set, 8);
    std::unordered_set<u32> model;
    std::mt19937 rng(21);
    for (int op = 0; op < 100000; ++op) {
        const u32 id = 1 + rng() % 40000;
        switch (rng() % 4) {
            case 0:
                ASSERT_EQ(IdCacheAdd(&set, id), model.insert(id).second);
                break;
            case 1: {
                u32 ids[5];
                for (u32& x : ids) {
                    x = 1 + rng() % 40000;
                    model.insert(x);
                }
                IdCacheAddMany(&set, 5, ids);
                break;
            }
            default:
                ASSERT_EQ(IdCacheContains(&set, id), model.count(id) != 0);
        }
        ASSERT_EQ(set.m_count, model.size());
        // Never more than two-thirds full.
        ASSERT_LT((u64)set.m_count * 3, (u64)set.m_slots.Count() * 2);
    }
}
