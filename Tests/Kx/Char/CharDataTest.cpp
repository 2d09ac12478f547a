// Character arithmetic: appearance fields, attribute points, experience bounds, prices and the
// regenerating pools, against values worked out by hand from their rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Kx/Char/CharData.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Char/CharPool.h"
#include "Kx/Const/ConstSkill.h"

namespace CharDataTests {

TEST(CharData, AppearanceFields) {
    EXPECT_EQ(CharDataAppearanceUnpack(4, 0xC0000000), 3u);
    EXPECT_EQ(CharDataAppearancePack(6, 3), 1u);           // one bit wide
    EXPECT_EQ(CharDataAppearancePack(2, 0x3F), 0x3F000000u);
    EXPECT_EQ(CharDataAppearanceUnpack(0, 0x000F8000), 31u);
    EXPECT_EQ(CharDataAppearanceUnpack(7, 0x3E0), 31u);
}

// The character client's appearance record: the eight fields packed into one little-endian
// word and read back. The bytes are laid out by hand from the field table (slot: shift, bits):
// 0: 15, 5; 1: 10, 5; 2: 24, 6; 3: 20, 4; 4: 30, 2; 5: 1, 4; 6: 0, 1; 7: 5, 5.
TEST(CharData, AppearanceRecordByteForByte) {
    struct Row {
        u32 values[8];  // by slot, as given
        u8 bytes[4];
        u32 readBack[8];  // each value cut to its field
    };
    const Row rows[] = {
        // byte 0: slot 6 (1), slot 5 (1001b) in bits 1-4, slot 7's low bits (011b) in 5-7;
        // byte 1: slot 7's high bits (10b), slot 1 (01010b) in 10-14, slot 0's low bit;
        // byte 2: slot 0's high bits (1111b), slot 3 (0101b); byte 3: slot 2 (101010b), slot 4 (10b).
        {{0x1F, 0x0A, 0x2A, 0x5, 2, 0x9, 1, 0x13}, {0x73, 0xAA, 0x5F, 0xAA}, {0x1F, 0x0A, 0x2A, 0x5, 2, 0x9, 1, 0x13}},
        {{31, 31, 63, 15, 3, 15, 1, 31}, {0xFF, 0xFF, 0xFF, 0xFF}, {31, 31, 63, 15, 3, 15, 1, 31}},
        // Values wider than their fields keep their low bits only.
        {{0x21, 0, 0x40, 0x13, 7, 0x10, 3, 0}, {0x01, 0x80, 0x30, 0xC0}, {1, 0, 0, 3, 3, 0, 1, 0}},
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        u32 word = 0;
        for (u32 slot = 0; slot < 8; ++slot)
            word |= CharCliAppearancePack(slot, r.values[slot]);
        u8 bytes[4];
        memcpy(bytes, &word, 4);
        EXPECT_EQ(std::vector<u8>(bytes, bytes + 4), std::vector<u8>(r.bytes, r.bytes + 4)) << std::hex << word;
        u32 read;
        memcpy(&read, r.bytes, 4);
        for (u32 slot = 0; slot < 8; ++slot)
            EXPECT_EQ(CharCliAppearanceUnpack(slot, read), r.readBack[slot]) << "slot " << slot;
    }
}

// The store's skills of a chapter and profession: every skill of the table with both and the
// store's kind, in id order from the cursor on, then 0; other kinds, chapters and professions
// never come.
TEST(CharData, SkillsTheStoreOffers) {
    const u32 pairs[][2] = {{1, 1}, {2, 5}, {0, 0}, {5, 10}};  // {chapter, profession}
    for (const auto& pair : pairs) {
        std::vector<u32> want;
        for (u32 s = 1; s < SKILLS; ++s) {
            const ConstSkill* r = ConstSkillGet(s);
            if (r->chapter == pair[0] && r->profession == pair[1] && r->storeKind == 1)
                want.push_back(s);
        }
        EXPECT_FALSE(want.empty()) << pair[0] << "/" << pair[1];
        std::vector<u32> got;
        u32 cursor = 0, skill = 0;
        while (SkillEnumNext(pair[0], pair[1], &cursor, &skill)) {
            EXPECT_EQ(cursor, skill);
            got.push_back(skill);
        }
        EXPECT_EQ(got, want) << pair[0] << "/" << pair[1];
        EXPECT_EQ(SkillEnumNext(pair[0], pair[1], &cursor, &skill), 0u);  // stays at the end
    }
    u32 cursor = SKILLS - 1, skill = 7;
    EXPECT_EQ(SkillEnumNext(1, 1, &cursor, &skill), 0u);
    EXPECT_EQ(skill, 7u);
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
