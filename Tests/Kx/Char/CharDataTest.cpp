// Character arithmetic: appearance fields, attribute points, experience bounds, prices and the
// regenerating pools, against values worked out by hand from their rules.
#include <gtest/gtest.h>

#include "Kx/Char/CharData.h"
#include "Kx/Char/CharPool.h"

namespace CharDataTests {

TEST(CharData, AppearanceFields) {
    EXPECT_EQ(CharDataAppearanceUnpack(4, 0xC0000000), 3u);
    EXPECT_EQ(CharDataAppearancePack(6, 3), 1u);           // one bit wide
    EXPECT_EQ(CharDataAppearancePack(2, 0x3F), 0x3F000000u);
    EXPECT_EQ(CharDataAppearanceUnpack(0, 0x000F8000), 31u);
    EXPECT_EQ(CharDataAppearanceUnpack(7, 0x3E0), 31u);
}

TEST(CharData, AttributePoints) {
    EXPECT_EQ(CharDataAttribPointsGet(0), 0u);
    EXPECT_EQ(CharDataAttribPointsGet(8), 9u);
    EXPECT_EQ(CharDataAttribPointsNext(11), 20u);
    EXPECT_EQ(CharDataAttribPointsNext(12), 0xFFFFFFFFu);
}

// R(n) = 300n^2 + 1700n below 22 levels, 15000n - 147400 from there on.
TEST(CharData, ExperienceBounds) {
    struct Row {
        u32 experience;
        u64 start, term;
    };
    const Row rows[] = {
        {0, 0, 2000},
        {1999, 0, 2000},
        {2000, 2000, 4600},
        {4599, 2000, 4600},
        {182599, 168000, 182600},  // 21 levels: R(21) = 300 * 441 + 1700 * 21
        {182600, 182600, 197600},
        // The top of the range: e + 147,400 no longer fits 32 bits, nor does the term.
        {0xFFFFFFFFu, 4294952600ull, 4294967600ull},
    };
    for (const Row& r : rows) {
        u64 start = 1, term = 1;
        CharDataExperienceGetLevel(r.experience, &start, &term);
        EXPECT_EQ(start, r.start) << r.experience;
        EXPECT_EQ(term, r.term) << r.experience;
    }
}

TEST(CharData, Prices) {
    EXPECT_EQ(CharDataPriceByIndex(0), 50u);
    EXPECT_EQ(CharDataPriceByIndex(14), 475u);
    EXPECT_EQ(CharDataPriceByIndex(25), 1000u);
}

TEST(CharPool, RegeneratesWithinItsFloorAndMaximum) {
    CharPool p;
    p.value = 0.5f;
    p.rate = -0.1f;
    EXPECT_FLOAT_EQ(p.ValueAt(10000), 0.0f);  // never below 0
    p.value = -0.2f;
    EXPECT_FLOAT_EQ(p.ValueAt(10000), -0.2f);  // never further down
    p.value = 0.5f;
    p.rate = 0.1f;
    EXPECT_FLOAT_EQ(p.ValueAt(2000), 0.7f);
    EXPECT_FLOAT_EQ(p.ValueAt(60000), 1.0f);
}

TEST(CharPool, MaximumMovesTheValue) {
    CharPool p;
    p.value = 0.8f;
    EXPECT_EQ(p.SetMax(0, 1.5f, true), 1u);
    EXPECT_FLOAT_EQ(p.value, 1.3f);
    CharPool q;
    EXPECT_EQ(q.SetMax(0, 1.1f, true), 1u);
    EXPECT_FLOAT_EQ(q.value, 1.1f);
    EXPECT_EQ(q.SetMax(0, 1.1f, true), 0u);
    EXPECT_EQ(q.SetMax(0, 0.5f, true), 1u);
    EXPECT_FLOAT_EQ(q.value, 0.5f);
    EXPECT_EQ(q.SetRate(0, 0.0f), 0u);
    EXPECT_EQ(q.SetRate(0, 1.0f), 1u);
}

}  // namespace CharDataTests
