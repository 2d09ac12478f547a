// Embedded texts: the variant follows the code-page class and the language together.
#include <gtest/gtest.h>

#include <cstring>

#include "Kx/Const/ConstTxtEmb.h"

namespace {

TEST(ConstTxtEmb, VariantOfClassAndLanguage) {
    struct Case {
        u32 cls, language, want;
    } cases[] = {
        {1, 8, 0},   // Western code page, Japanese user: English
        {5, 8, 8},   // Japanese code page and user
        {1, 2, 2},   // French on the Western code page
        {1, 5, 5},   // Spanish
        {1, 1, 0},   // Korean user on the Western code page
        {2, 1, 1},   // Korean
        {3, 6, 6},   // Traditional Chinese
        {3, 7, 0},   // Simplified user on the Traditional code page
        {4, 7, 7},   // Simplified Chinese
        {6, 9, 9},   // Polish
        {7, 10, 10}, // Russian
        {0, 3, 0},   // UTF-8 has no class: English
    };
    for (const Case& k : cases)
        EXPECT_EQ(ConstTxtEmbVariant(k.cls, k.language), k.want) << k.cls << " " << k.language;
}

TEST(ConstTxtEmb, TextsTheWindowsUse) {
    EXPECT_STREQ(ConstTxtEmbGet(52), "Thornvale");
    EXPECT_STREQ(ConstTxtEmbGet(53), "Yes");
    EXPECT_STREQ(ConstTxtEmbGet(54), "No");
    EXPECT_STREQ(ConstTxtEmbGet(55), "OK");
    EXPECT_STREQ(ConstTxtEmbGet(56), "Do you want to continue?");
    EXPECT_STREQ(ConstTxtEmbGet(14), "Connecting to Halverd");
    EXPECT_STREQ(ConstTxtEmbGet(31), "Invalid folder name");
    EXPECT_STREQ(ConstTxtEmbGet(51), "Sho&w details >>");
    for (u32 i = 0; i < TEXTEMBS; ++i)
        EXPECT_GT(strlen(ConstTxtEmbGet(i)), 0u) << i;
    EXPECT_DEATH(ConstTxtEmbGet(TEXTEMBS), "");
}

}  // namespace
