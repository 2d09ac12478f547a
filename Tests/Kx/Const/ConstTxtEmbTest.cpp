// Embedded texts: the variant follows the code-page class and the language together.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Base/Os/Linux/OsSysInfo.h"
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

// The system's code page and locale pick the variant: a Western code page with a Japanese
// locale gets English.
TEST(ConstTxtEmb, CodePageAndLocale) {
    EXPECT_EQ(ConstTxtEmbVariant(OsGetLanguageFromCodePageOf(1252), OsGetLanguageFromLocale("ja_JP.UTF-8")), 0u);
    EXPECT_EQ(ConstTxtEmbVariant(OsGetLanguageFromCodePageOf(932), OsGetLanguageFromLocale("ja_JP.UTF-8")), 8u);
    EXPECT_EQ(ConstTxtEmbVariant(OsGetLanguageFromCodePageOf(1251), OsGetLanguageFromLocale("ru_RU.UTF-8")), 10u);
    // UTF-8 holds every variant; those the plain windows' font cannot draw stay English.
    const u32 utf8[] = {0, 0, 2, 3, 4, 5, 0, 0, 0, 9, 10};
    for (u32 language = 0; language < TEXTEMB_LANGUAGES; ++language)
        EXPECT_EQ(ConstTxtEmbVariantUtf8(language), utf8[language]) << language;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsUtf8(const char* text) {
    const unsigned char* p = (const unsigned char*)text;
    while (*p) {
        u32 c = *p++, extra = 0, min = 0;
        if (c < 0x80)
            continue;
        if ((c & 0xE0) == 0xC0)
            extra = 1, min = 0x80, c &= 0x1F;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, min = 0x800, c &= 0x0F;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, min = 0x10000, c &= 0x07;
        else
            return false;
        for (u32 i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (*p & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
    }
    return true;
}

// The printf specifiers of a text in order, and its number of accelerator marks.
std::string Specifiers(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p)
        if (*p == '%' && p[1])
            out += p[1], ++p;
    return out;
}
u32 Accelerators(const char* text) {
    u32 n = 0;
    for (const char* p = text; *p; ++p)
        n += *p == '&';
    return n;
}

TEST(ConstTxtEmb, EveryTextInEveryLanguage) {
    for (u32 variant = 0; variant < TEXTEMB_LANGUAGES; ++variant) {
        for (u32 id = 0; id < TEXTEMBS; ++id) {
            const char* english = ConstTxtEmbGetVariant(id, 0);
            const char* text = ConstTxtEmbGetVariant(id, variant);
            ASSERT_NE(text, nullptr) << variant << " " << id;
            EXPECT_GT(strlen(text), 0u) << variant << " " << id;
            EXPECT_TRUE(IsUtf8(text)) << variant << " " << id;
            EXPECT_EQ(Specifiers(text), Specifiers(english)) << variant << " " << id;
            EXPECT_EQ(Accelerators(text), Accelerators(english)) << variant << " " << id;
            if (variant) {
                EXPECT_TRUE(id == 35 || id == 38 || id == 39 || id == 27 || id == 52 || strcmp(text, english) ||
                            strlen(text) <= 3)
                    << "not worded: " << variant << " " << id;
            }
        }
    }
    EXPECT_STREQ(ConstTxtEmbGetVariant(34, 2), "Annuler");
    EXPECT_STREQ(ConstTxtEmbGetVariant(53, 10), "Да");
    EXPECT_STREQ(ConstTxtEmbGetVariant(34, 11), ConstTxtEmbGetVariant(34, 0));  // no such variant: English
}

}  // namespace
