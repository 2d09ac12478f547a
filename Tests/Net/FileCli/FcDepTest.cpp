/*
 * Checks how a dependency table is parsed from little-endian words and how a list of bases is
 * expanded into file ids. Load fills table state that lives outside the test object, and the tests
 * then look bases up or send them through Expand, so a load has to come first. The fixture frees
 * that state after each test, which keeps one table from reaching the next test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Net/FileCli/FcDep.h"

namespace {

// Packs each word as four little-endian bytes. A table opens with a 0 word; each entry is then a
// file id, its base, the bases it needs and a closing 0, so {0, 7, 9, 0} maps base 9 to file 7
// with no dependencies.
std::vector<u8> Table(std::initializer_list<u32> words) {
    std::vector<u8> b(words.size() * 4);
    u32 i = 0;
    for (u32 w : words)
        StoreLe32(&b[4 * i++], w);
    return b;
}

u32 Load(const std::vector<u8>& t) {
    return FcLoadDependencies((u32)t.size(), t.data());
}

// Pairs go in with file id 0 and expansion fills the ids in. It may also add pairs or drop unknown
// bases, so the result can differ from the input in length and order.
std::vector<u32> Expand(std::vector<u32> bases, bool withoutDeps = false) {
    TArray<FcFilePair> pairs;
    for (u32 b : bases)
        pairs.Add(FcFilePair{0, b});
    FcDepCache cache;
    FcDepExpand(&pairs, &cache, withoutDeps);
    FcDepFreeCache(&cache);
    std::vector<u32> out;
    for (const FcFilePair& p : pairs)
        out.push_back(p.fileId);
    return out;
}

class FcDepTest : public ::testing::Test {
protected:
    void TearDown() override { FcDepFreeAll(); }
};

TEST_F(FcDepTest, ParseResults) {
    struct Case {
        std::vector<u8> table;
        u32 code;
        u32 loaded;
    };
    std::vector<u8> odd = Table({0, 7, 9, 0});
    odd.push_back(0);
    const Case cases[] = {
        {Table({0}), FC_DEP_OK, 0},
        {Table({0, 7, 9, 0}), FC_DEP_OK, 1},
        {{0, 0, 0}, FC_DEP_SHORT, 0},
        {Table({0, 7}), FC_DEP_SHORT, 0},
        {odd, FC_DEP_SHORT, 1},
        {Table({1}), FC_DEP_BAD_HEADER, 0},
        {Table({0, 0, 9, 0}), FC_DEP_ZERO_FILE, 0},
        {Table({0, 7, 0, 0}), FC_DEP_ZERO_BASE, 0},
        {Table({0, 7, 9}), FC_DEP_LIST_PAST_END, 0},
        {Table({0, 7, 9, 0, 8, 10, 9}), FC_DEP_LIST_PAST_END, 1},
        {Table({0, 7, 9, 0, 8, 9, 0}), FC_DEP_DUPLICATE, 1},
    };
    // Nothing is freed between cases, so the counts also show that a load replaces the earlier
    // table even when it fails: the 3-byte case must give 0 right after a case that loaded 1.
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, Load(c.table)) << testing::PrintToString(c.table);
        EXPECT_EQ(c.loaded, FcDepCount()) << testing::PrintToString(c.table);
        TArray<FcFilePair> pairs;
        // Reading pairs accepts a repeated base, which only loading reports as a duplicate.
        EXPECT_EQ(c.code == FC_DEP_DUPLICATE ? FC_DEP_OK : c.code,
                  FcDepReadPairs((u32)c.table.size(), c.table.data(), &pairs));
    }
    ASSERT_EQ(FC_DEP_OK, Load(Table({0, 7, 9, 0})));
    EXPECT_EQ(7u, FcDepGetFileId(9));
    EXPECT_EQ(0u, FcDepGetFileId(7));
}

TEST_F(FcDepTest, ExpansionPutsDependenciesFirstAndEachBaseOnce) {
    // A=1 (file 101) needs B, D; B=2 needs C; C=3; D=4 needs C.
    ASSERT_EQ(FC_DEP_OK, Load(Table({0, 101, 1, 2, 4, 0, 102, 2, 3, 0, 103, 3, 0, 104, 4, 3, 0})));
    // The dependencies of one entry come out in the reverse of their list order.
    EXPECT_EQ((std::vector<u32>{103, 104, 102, 101}), Expand({1}));
    // Base 3 is both requested and needed by 2, yet its file comes out once and ahead of 102 in
    // either input order.
    EXPECT_EQ((std::vector<u32>{103, 102}), Expand({2, 3}));
    EXPECT_EQ((std::vector<u32>{103, 102}), Expand({3, 2}));
    EXPECT_EQ((std::vector<u32>{101, 102}), Expand({1, 2}, true));
    EXPECT_EQ((std::vector<u32>{}), Expand({77}));
    EXPECT_EQ((std::vector<u32>{103}), Expand({77, 3, 77}));
}

TEST_F(FcDepTest, MissingDependencyIsSkippedAndCyclesEnd) {
    // 1 needs 2 and the missing 9; 2 needs 3; 3 needs 1 (a cycle); 5 needs itself.
    ASSERT_EQ(FC_DEP_OK, Load(Table({0, 11, 1, 2, 9, 0, 12, 2, 3, 0, 13, 3, 1, 0, 15, 5, 5, 0})));
    // The walk 1, 2, 3 arrives back at 1, which must not be entered again, so 3 completes first
    // and the ids come out as 13, 12, 11.
    EXPECT_EQ((std::vector<u32>{13, 12, 11}), Expand({1}));
    EXPECT_EQ((std::vector<u32>{15}), Expand({5}));
}

TEST_F(FcDepTest, ExpansionOfALongChainStaysLinear) {
    // 20,000 bases, each needing every earlier one's predecessor chain through its neighbour
    // and the first base: quadratic work would show as a time-out.
    std::vector<u32> words = {0};
    const u32 n = 20000;
    for (u32 b = 1; b <= n; ++b) {
        words.push_back(0x10000 + b);
        words.push_back(b);
        // Base 1 has no predecessor, and b - 1 would write a 0 that closes its list early.
        if (b > 1)
            words.push_back(b - 1);
        if (b > 2)
            words.push_back(1);
        words.push_back(0);
    }
    std::vector<u8> t(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        StoreLe32(&t[4 * i], words[i]);
    ASSERT_EQ(FC_DEP_OK, Load(t));
    std::vector<u32> all;
    // Descending input makes the first base pull in the whole chain; the other 19,999 must then be
    // recognised as already placed.
    for (u32 b = n; b >= 1; --b)
        all.push_back(b);
    std::vector<u32> out = Expand(all);
    ASSERT_EQ(n, out.size());
    for (u32 i = 0; i < n; ++i)
        EXPECT_EQ(0x10001 + i, out[i]);
}

}  // namespace
