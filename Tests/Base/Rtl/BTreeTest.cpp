/*
 * Runs CBTree through inserts, removals, finds and walks, and holds the outcome against two
 * references: the shape rules checked node by node in CheckTree, and a std::multiset that receives
 * the same keys. A fixed case pins down the first split of the root, and a long random run, once
 * for each key range, covers deeper trees. The last test changes a tree under a live iterator,
 * which ends the process, so that part runs in a child.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "Base/Rtl/BTree.h"
#include "Tests/Support/TestSupport.h"

namespace {

// Only key takes part in the order. serial tells records with equal keys apart, so a test can see
// that Insert gave back the copy of the very record it was passed.
struct Rec {
    u32 key;
    u32 serial;
};

// Compares instead of subtracting, because the keys are unsigned: 1 - 0xFFFFFFFF wraps to 2 and
// would put 1 after the larger key.
int CompareKeys(const void* a, const void* b, void*) {
    u32 x = ((const Rec*)a)->key, y = ((const Rec*)b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Checks the shape (8 to 16 records in every node but the root, all leaves at one depth) and
// the order; gives the record count.
u32 CheckNode(const BTreeNode* node, bool isRoot, int depth, int* leafDepth, const Rec* lo, const Rec* hi) {
    // The root may fall below the minimum but still needs one record, since CheckTree has already
    // returned for a tree without a root.
    EXPECT_GE(node->count, isRoot ? 1u : BTREE_MIN_RECORDS);
    EXPECT_LE(node->count, BTREE_MAX_RECORDS);
    u32 total = node->count;
    for (u32 i = 0; i < node->count; ++i) {
        const Rec* r = (const Rec*)node->rec[i];
        // lo and hi are the parent records on either side of this subtree, null where there is no
        // bound. Equality passes, as equal keys may lie on both sides of a separator.
        if (lo) {
            EXPECT_LE(lo->key, r->key);
        }
        if (hi) {
            EXPECT_LE(r->key, hi->key);
        }
        if (i) {
            EXPECT_LE(((const Rec*)node->rec[i - 1])->key, r->key);
        }
    }
    // A null first child marks a leaf. The first leaf reached replaces the -1 in leafDepth, and
    // later leaves must match it.
    if (!node->child[0]) {
        if (*leafDepth < 0)
            *leafDepth = depth;
        EXPECT_EQ(depth, *leafDepth);
        return total;
    }
    // A node of n records has n + 1 children. Child i lies between records i - 1 and i, and the
    // two outer children inherit the bounds of this node.
    for (u32 i = 0; i <= node->count; ++i) {
        EXPECT_NE(node->child[i], nullptr);
        total += CheckNode(node->child[i], false, depth + 1, leafDepth, i ? (const Rec*)node->rec[i - 1] : lo,
                           i < node->count ? (const Rec*)node->rec[i] : hi);
    }
    return total;
}

u32 CheckTree(const CBTree& tree) {
    if (!tree.m_root)
        return 0;
    int leafDepth = -1;
    return CheckNode(tree.m_root, true, 0, &leafDepth, nullptr, nullptr);
}

}  // namespace

// Sixteen records fill the root, so the next one splits it: keys 0 to 70 go left, 80 moves up
// alone, 90 to 160 go right, which is 8 + 1 + 8.
TEST(BTree, SeventeenthRecordSplitsTheRoot) {
    CBTree tree(CompareKeys, sizeof(Rec));
    for (u32 i = 0; i < 17; ++i) {
        Rec r{i * 10, i};
        tree.Insert(&r);
    }
    ASSERT_NE(tree.m_root, nullptr);
    EXPECT_EQ(tree.m_root->count, 1u);
    EXPECT_EQ(((Rec*)tree.m_root->rec[0])->key, 80u);
    EXPECT_EQ(tree.m_root->child[0]->count, 8u);
    EXPECT_EQ(tree.m_root->child[1]->count, 8u);
    EXPECT_EQ(CheckTree(tree), 17u);

    for (u32 i = 0; i < 17; ++i) {
        Rec key{i * 10, 0};
        EXPECT_TRUE(tree.Remove(&key));
    }
    EXPECT_EQ(tree.m_root, nullptr);
    EXPECT_EQ(tree.Count(), 0u);
    Rec missing{5, 0};
    EXPECT_FALSE(tree.Remove(&missing));
}

class BTreeRandom : public ::testing::TestWithParam<u32> {};

// The model holds bare keys, so the test does not depend on which of several equal records Remove
// takes. The fixed seed repeats the same operations on each run.
TEST_P(BTreeRandom, OperationsMatchStdMultiset) {
    const u32 keyRange = GetParam();
    CBTree tree(CompareKeys, sizeof(Rec));
    std::multiset<u32> model;
    std::mt19937 rng(77);
    u32 serial = 0;
    for (int op = 0; op < 100000; ++op) {
        // Phases of growth and of shrinking exercise splits, borrows and merges at every level.
        const bool growing = (op / 20000) % 2 == 0;
        // Out of ten draws, growth gives 6 inserts, 2 removals and 2 finds; shrinking gives 3, 5
        // and 2. The fifth and last phase grows, so the walk below has a filled tree.
        const u32 r = rng() % 10;
        const u32 key = rng() % keyRange;
        if (r < (growing ? 6u : 3u)) {
            Rec rec{key, serial++};
            Rec* copy = (Rec*)tree.Insert(&rec);
            EXPECT_EQ(copy->serial, rec.serial);
            model.insert(key);
        } else if (r < 8) {
            Rec k{key, 0};
            bool removed = tree.Remove(&k);
            // Erases through the iterator, because erasing by key would drop all equal keys while
            // Remove takes one record.
            auto it = model.find(key);
            ASSERT_EQ(removed, it != model.end());
            if (removed)
                model.erase(it);
        } else {
            Rec k{key, 0};
            Rec* found = (Rec*)tree.Find(&k);
            ASSERT_EQ(found != nullptr, model.count(key) != 0);
            if (found) {
                EXPECT_EQ(found->key, key);
            }
        }
        if (op % 2000 == 0) {
            ASSERT_EQ(CheckTree(tree), model.size());
        }
    }
    ASSERT_EQ(tree.Count(), model.size());

    // The iterator walks from the largest downward.
    std::vector<u32> walked;
    {
        CBTreeIterator it(&tree);
        EXPECT_EQ(tree.m_iterators, 1u);
        while (Rec* r = (Rec*)it.Next())
            walked.push_back(r->key);
        // The iterator is still in scope here: the null from Next ended its hold on the tree, not
        // its destructor.
        EXPECT_EQ(tree.m_iterators, 0u);
    }
    EXPECT_EQ(walked, std::vector<u32>(model.rbegin(), model.rend()));

    // A find with a different procedure and user value.
    u32 want = *model.begin();
    // This procedure takes the sought key from user, which is why Find can be given a null key. It
    // must order records as CompareKeys does, or the descent would take wrong turns.
    auto byUser = [](const void* key, const void* rec, void* user) -> int {
        (void)key;
        u32 k = *(u32*)user, x = ((const Rec*)rec)->key;
        return k < x ? -1 : k > x ? 1 : 0;
    };
    Rec* found = (Rec*)tree.Find(nullptr, byUser, &want);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key, want);

    while (!model.empty()) {
        Rec k{*model.begin(), 0};
        ASSERT_TRUE(tree.Remove(&k));
        model.erase(model.begin());
    }
    EXPECT_EQ(tree.m_root, nullptr);
}

// Mostly distinct keys, and a few keys held many times over.
INSTANTIATE_TEST_SUITE_P(KeyRanges, BTreeRandom, ::testing::Values(5000u, 20u));

TEST(BTree, ChangesWhileIteratingAreFatal) {
    auto r = TestSupport::RunChild([] {
        CBTree tree(CompareKeys, sizeof(Rec));
        Rec rec{1, 1};
        tree.Insert(&rec);
        // One Next returns the only record but not yet the closing null, so the iterator still
        // counts in m_iterators and the Insert after it fails the check.
        CBTreeIterator it(&tree);
        it.Next();
        tree.Insert(&rec);
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("!m_iterators"), std::string::npos) << r.output;

    // Clearing after the iterator was reset is fine; clear leaves nothing held.
    CBTree tree(CompareKeys, sizeof(Rec));
    for (u32 i = 0; i < 1000; ++i) {
        Rec rec{i % 37, i};
        tree.Insert(&rec);
    }
    CBTreeIterator it(&tree);
    it.Next();
    it.Reset();
    tree.Clear();
    EXPECT_EQ(tree.m_root, nullptr);
    EXPECT_EQ(tree.Count(), 0u);
}
