// Character constants: appearance choices merged into one numbering and split back, the
// weekly rotations and the small lookups.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Base/Rtl/Time.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Tests/Kx/Const/ConstTestUtil.h"

namespace {

constexpr u32 FIELDS[] = {CHAR_FIELD_A, CHAR_FIELD_B, CHAR_FIELD_C};

TEST(ConstChar, EveryChoiceSplitsBackToTheFirstPairOfItsIndex) {
    for (u32 field : FIELDS) {
        for (u32 p = 1; p < CHAR_PROFESSIONS; ++p) {
            for (u32 sex = 0; sex < 2; ++sex) {
                std::set<u32> merged;
                std::map<u32, std::pair<u32, u32>> first;  // merged -> (local, chapter) met first
                for (u32 chapter = 0; chapter < 3; ++chapter) {
                    const u32 count = ConstCharGetAppearanceCount(field, chapter, p, sex);
                    for (u32 local = 0; local < count; ++local) {
                        const u32 m = ConstCharMergeChoice(field, local, chapter, p, sex);
                        merged.insert(m);
                        first.emplace(m, std::make_pair(local, chapter));
                    }
                }
                EXPECT_EQ(merged.size(), ConstCharGetFieldTotal(field, p, sex)) << field << " " << p << " " << sex;
                for (const auto& [m, pair] : first) {
                    u32 local = 99, chapter = 99;
                    ConstCharSplitChoice(field, m, p, sex, &local, &chapter);
                    if (p <= 6) {
                        EXPECT_EQ(local, pair.first) << field << " " << p << " " << m;
                        EXPECT_EQ(chapter, pair.second) << field << " " << p << " " << m;
                    } else {
                        // One chapter only: every index is its own choice there.
                        EXPECT_EQ(local, m);
                        EXPECT_EQ(chapter, p <= 8 ? 1u : 2u);
                    }
                }
            }
        }
    }
}

TEST(ConstChar, ChoicesOfTheDescription) {
    u32 local = 99, chapter = 99;
    // Field 1 of profession 1: merged 9 is (1, chapter 2); (chapter 1, local 0) is 5.
    ConstCharSplitChoice(CHAR_FIELD_A, 9, 1, 0, &local, &chapter);
    EXPECT_EQ(local, 1u);
    EXPECT_EQ(chapter, 2u);
    EXPECT_EQ(ConstCharMergeChoice(CHAR_FIELD_A, 0, 1, 1, 0), 5u);
    // Field 2 of profession 3, sex 0: chapters 1 and 2 offer look 0 again.
    EXPECT_EQ(ConstCharMergeChoice(CHAR_FIELD_B, 0, 1, 3, 0), 0u);
    EXPECT_EQ(ConstCharMergeChoice(CHAR_FIELD_B, 0, 2, 3, 0), 0u);
    ConstCharSplitChoice(CHAR_FIELD_B, 0, 3, 0, &local, &chapter);
    EXPECT_EQ(local, 0u);
    EXPECT_EQ(chapter, 0u);
    // Field 7 of profession 5: (chapter 2, local 7) is 6, first offered as (0, chapter 1).
    EXPECT_EQ(ConstCharMergeChoice(CHAR_FIELD_C, 7, 2, 5, 0), 6u);
    ConstCharSplitChoice(CHAR_FIELD_C, 6, 5, 0, &local, &chapter);
    EXPECT_EQ(local, 0u);
    EXPECT_EQ(chapter, 1u);
    // Field 0, chapter 2, sex 1, profession 9 offers 9 choices; fields 3 to 6 none.
    EXPECT_EQ(ConstCharGetAppearanceCount(0, 2, 9, 1), 9u);
    for (u32 field = 3; field <= 6; ++field)
        EXPECT_EQ(ConstCharGetAppearanceCount(field, 1, 4, 0), 0u);
    // Chapter 0 numbers as it stands.
    EXPECT_EQ(ConstCharMergeChoice(CHAR_FIELD_A, 6, 0, 4, 0), 6u);
}

TEST(ConstChar, SplitOfIndexesOutsideTheChoices) {
    struct Case {
        u32 field, merged, profession, sex, local, chapter;
    } cases[] = {
        {CHAR_FIELD_A, 32, 1, 0, 0, 0},      // 32 and above read as 0
        {CHAR_FIELD_A, 0xFFFF, 2, 0, 0, 0},
        {CHAR_FIELD_A, 24, 1, 0, 24, 77},    // at the total: the chapter is left as it was
        {CHAR_FIELD_B, 31, 4, 1, 10, 2},     // profession 4, sex 1 has 32 indexes
        {CHAR_FIELD_C, 5, 7, 0, 5, 1},
        {CHAR_FIELD_C, 40, 9, 0, 0, 2},
    };
    for (const Case& c : cases) {
        u32 local = 99, chapter = 77;
        ConstCharSplitChoice(c.field, c.merged, c.profession, c.sex, &local, &chapter);
        EXPECT_EQ(local, c.local) << c.field << " " << c.merged;
        EXPECT_EQ(chapter, c.chapter) << c.field << " " << c.merged;
    }
}

TEST(ConstChar, WeeklyRotationsTurnOnMondayAt1500Utc) {
    // 2001-06-04 15:00 UTC is 222,660 minutes after 2001-01-01.
    struct Case {
        u32 minutes;
        u32 a, b;
    } cases[] = {
        {222660, 12, 28},              // week 0
        {222659, 128, 30},             // a minute earlier: week -1
        {222660 + 10080, 130, 9},      // week 1
        {222660 + 10080 * 9, 12, 92},  // week 9: A has come round
        {222660 + 10080 * 6 - 1, 129, 30},
    };
    for (const Case& c : cases) {
        const i32 week = ConstCharGetWeek(c.minutes);
        EXPECT_EQ(ConstCharGetWeeklyAOf(week), c.a) << c.minutes;
        EXPECT_EQ(ConstCharGetWeeklyBOf(week), c.b) << c.minutes;
    }
    EXPECT_EQ(ConstCharGetWeeklyA(), ConstCharGetWeeklyAOf(ConstCharGetWeek(TimeGetMinutes())));
}

TEST(ConstChar, SmallLookups) {
    EXPECT_TRUE(ConstCharIsNoneTag(0x6E6F6E63));  // "cnon"
    EXPECT_TRUE(ConstCharIsNoneTag(0x6E6F6E6E));  // "nnon"
    EXPECT_FALSE(ConstCharIsNoneTag(0x636E6F6E));
    EXPECT_FALSE(ConstCharIsNoneTag(0));
    EXPECT_EQ(ConstCharGetSlotId(0), 28u);
    EXPECT_EQ(ConstCharGetSlotId(7), 35u);
    const u32 chapters[] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
    for (u32 p = 0; p < CHAR_PROFESSIONS; ++p)
        EXPECT_EQ(ConstCharGetProfessionChapter(p), chapters[p]);
    EXPECT_NE(ConstCharGetDamageName(13), ConstCharGetDamageNameB(13));
}

TEST(ConstCharDeathTest, Bounds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ConstCharGetAppearanceCount(8, 0, 1, 0), "appearance < CHAR_APPEARANCES");
    EXPECT_DEATH(ConstCharGetAppearanceCount(0, 3, 1, 0), "chapter < 3");
    EXPECT_DEATH(ConstCharGetAppearanceCount(0, 0, 0, 0), "profession");
    EXPECT_DEATH(ConstCharGetAppearanceCount(0, 0, 11, 0), "profession < CHAR_PROFESSIONS");
    EXPECT_DEATH(ConstCharGetAppearanceCount(0, 0, 1, 2), "sex <= 1");
}

}  // namespace
