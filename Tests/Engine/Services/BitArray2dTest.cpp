#include "Engine/Services/BitArray2d.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The rows of a chain in order, head first, by walking the links directly.
std::vector<BitArray2d*> Chain(BitArray2d* head) {
    std::vector<BitArray2d*> rows;
    for (BitArray2d* r = head; r; r = r->next)
        rows.push_back(r);
    return rows;
}

TEST(BitArray2d, NextBlockWalksTheChainHeadFirstThenRestarts) {
    for (u32 extra : {0u, 1u, 4u}) {
        BitArray2d head;
        head.words.SetCount(3);
        BitArray2dEnsureRows(&head, extra);
        const std::vector<BitArray2d*> rows = Chain(&head);
        ASSERT_EQ(rows.size(), extra + 1);
        BitArray2d* cursor = nullptr;
        // Two passes: after the end the cursor is null and the next call starts at the head.
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < rows.size(); ++i) {
                u32* words = BitArray2dNextBlock(&head, &cursor);
                EXPECT_EQ(words, rows[i]->words.Ptr()) << "rows " << rows.size() << " call " << i;
                EXPECT_NE(words, nullptr);
                EXPECT_EQ(cursor, rows[i]);
            }
            EXPECT_EQ(BitArray2dNextBlock(&head, &cursor), nullptr) << "rows " << rows.size();
            EXPECT_EQ(cursor, nullptr);
        }
    }
}

TEST(BitArray2d, RowWithoutWordsIsNotTheEnd) {
    // No rows yet: every block's word array is empty, so its pointer is null, but the walk goes
    // on while the cursor is set.
    BitArray2d head;
    BitArray2dEnsureRows(&head, 1);
    BitArray2d* cursor = nullptr;
    EXPECT_EQ(BitArray2dNextBlock(&head, &cursor), nullptr);
    EXPECT_EQ(cursor, &head);
    EXPECT_EQ(BitArray2dNextBlock(&head, &cursor), nullptr);
    EXPECT_EQ(cursor, head.next);
    EXPECT_EQ(BitArray2dNextBlock(&head, &cursor), nullptr);
    EXPECT_EQ(cursor, nullptr);
}

}  // namespace
