/*
 * Exercises IdMgr, which maps small integer ids to object pointers, in both release modes: by
 * default a removed id can be handed out again at once, while a manager built with true parks it
 * until Recycle runs. Fixed sequences pin down the numbering and the reuse order, then a random
 * run compares the manager with a plain model after each step. The last test checks that using a
 * released or never issued id ends the process.
 */
#include "Base/Rtl/IdMgr.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

int g_objects[16];

TEST(IdMgr, IdsStartAtOneAndReuseLastInFirstOut) {
    IdMgr ids;
    EXPECT_EQ(ids.Get(0), nullptr);
    EXPECT_FALSE(ids.IsValid(0));
    EXPECT_EQ(ids.Add(&g_objects[0]), 1u);
    EXPECT_EQ(ids.Add(&g_objects[1]), 2u);
    EXPECT_EQ(ids.Add(&g_objects[2]), 3u);
    // Released ids form a stack: 1 then 3 go in, so the next adds take 3, then 1, then the fresh
    // id 4.
    ids.Remove(1);
    ids.Remove(3);
    EXPECT_FALSE(ids.IsValid(1));
    EXPECT_FALSE(ids.IsValid(99));
    EXPECT_EQ(ids.Add(&g_objects[3]), 3u);
    EXPECT_EQ(ids.Add(&g_objects[4]), 1u);
    EXPECT_EQ(ids.Add(&g_objects[5]), 4u);
    EXPECT_EQ(ids.Get(1), &g_objects[4]);
}

TEST(IdMgr, DeferredReuseWaitsForRecycle) {
    IdMgr ids(true);
    for (int i = 0; i < 4; ++i)
        ids.Add(&g_objects[i]);
    ids.Remove(2);
    ids.Remove(4);
    EXPECT_FALSE(ids.IsValid(2));
    EXPECT_EQ(ids.PendingCount(), 2u);
    EXPECT_EQ(ids.Add(&g_objects[5]), 5u);  // nothing reused within the update
    ids.Recycle();
    EXPECT_EQ(ids.PendingCount(), 0u);
    EXPECT_EQ(ids.Add(&g_objects[6]), 4u);  // last released first
    EXPECT_EQ(ids.Add(&g_objects[7]), 2u);
    EXPECT_EQ(ids.Add(&g_objects[8]), 6u);
}

TEST(IdMgr, RandomOperationsMatchAModel) {
    for (bool defer : {false, true}) {
        IdMgr ids(defer);
        std::map<u32, void*> live;
        std::vector<u32> freeIds, pending;
        std::mt19937 rng(7);
        for (int step = 0; step < 20000; ++step) {
            u32 op = rng() % 10;
            if (op < 5) {
                void* object = &g_objects[rng() % 16];
                // With nothing to reuse, the next id equals Count(), which starts at 1 because id
                // 0 is reserved. It has to be read before Add raises it.
                u32 expected = freeIds.empty() ? ids.Count() : freeIds.back();
                if (!freeIds.empty())
                    freeIds.pop_back();
                ASSERT_EQ(ids.Add(object), expected);
                live[expected] = object;
            } else if (op < 9 && !live.empty()) {
                auto it = live.begin();
                std::advance(it, rng() % live.size());
                ids.Remove(it->first);
                (defer ? pending : freeIds).push_back(it->first);
                live.erase(it);
            } else {
                // Also reached when a removal is drawn while nothing is live. Without deferral
                // pending is empty, so Recycle must change nothing.
                ids.Recycle();
                freeIds.insert(freeIds.end(), pending.begin(), pending.end());
                pending.clear();
            }
            // The range takes in the reserved id 0 and two ids past the end.
            for (u32 id = 0; id < ids.Count() + 2; ++id) {
                auto it = live.find(id);
                ASSERT_EQ(ids.IsValid(id), it != live.end());
                if (it != live.end()) {
                    ASSERT_EQ(ids.Get(id), it->second);
                }
            }
        }
    }
}

TEST(IdMgrDeathTest, ReleasedOrOutOfRangeIdsAssert) {
    IdMgr ids(true);
    u32 id = ids.Add(&g_objects[0]);
    ids.Remove(id);
    EXPECT_DEATH(ids.Get(id), "");
    EXPECT_DEATH(ids.Remove(id), "");
    EXPECT_DEATH(ids.Get(50), "");
}

}  // namespace
