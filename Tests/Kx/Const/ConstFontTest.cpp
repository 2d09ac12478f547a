// The interface's fonts and text styles as the frame fonts take them: every registry slot filled
// exactly once with a line height (the registry refuses a height of 0 and a slot filled twice),
// the larger size steps never smaller, the glyph files' character ranges, and styles that
// name a slot of the base row.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <tuple>

#include "Kx/Const/ConstFont.h"

TEST(ConstFont, EverySlotOnceWithAHeight) {
    std::set<std::tuple<u32, u32, u32>> slots;
    u32 styles = 0;
    for (u32 i = 0; i < CONST_FONTS; ++i) {
        const ConstFont& f = *ConstFontGet(i);
        EXPECT_TRUE(slots.insert({f.fontSet, f.sizeStep, f.style}).second) << "font " << i << " fills a slot twice";
        EXPECT_NE(f.extents[1], 0u) << i;
        EXPECT_NE(f.extents[0], 0u) << i;
        if (f.fontSet == 0 && f.sizeStep == 0)
            styles = std::max(styles, f.style + 1);
        // Our content has no glyph files: a font that named one would name a file nothing serves.
        for (const u32* file : f.files)
            EXPECT_EQ(file, nullptr) << i;
    }
    // Every row (set, step) has the same styles 0 .. styles - 1, and a step never draws smaller.
    EXPECT_EQ(slots.size(), (size_t)CONST_FONTS);
    for (u32 i = 0; i < CONST_FONTS; ++i) {
        const ConstFont& f = *ConstFontGet(i);
        EXPECT_LT(f.style, styles) << i;
        if (f.sizeStep == 0)
            continue;
        for (u32 j = 0; j < CONST_FONTS; ++j) {
            const ConstFont& g = *ConstFontGet(j);
            if (g.fontSet == f.fontSet && g.style == f.style && g.sizeStep + 1 == f.sizeStep) {
                EXPECT_GE(f.extents[1], g.extents[1]) << i;
            }
        }
    }
}

TEST(ConstFont, GlyphRanges) {
    const ConstGlyphRange want[] = {{33, 127}, {161, 255}, {256, 384}, {913, 1120}};
    const ConstGlyphRange* got = ConstFontGetGlyphRanges();
    ASSERT_EQ(std::size(want), (size_t)CONST_FONT_GLYPH_RANGES);
    for (u32 i = 0; i < CONST_FONT_GLYPH_RANGES; ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << i;
        EXPECT_EQ(got[i].last, want[i].last) << i;
    }
}

TEST(ConstFont, TextStylesNameARegisteredSlot) {
    u32 baseStyles = 0;
    for (u32 i = 0; i < CONST_FONTS; ++i)
        if (ConstFontGet(i)->fontSet == 0 && ConstFontGet(i)->sizeStep == 0)
            ++baseStyles;
    for (u32 i = 0; i < CONST_TEXT_STYLES; ++i) {
        const ConstTxtStyle& s = *ConstTxtStyleGet(i);
        EXPECT_EQ(s.index, i);
        EXPECT_LT(s.font, baseStyles) << i;
        EXPECT_LE(s.red | s.green | s.blue, 0xFFu) << i;
        // One of bold, outline, soft shadow and shadow at most with the font's own flags: the
        // layout keeps only the first.
        u32 fontFlags = 0;
        for (u32 f = 0; f < CONST_FONTS; ++f)
            if (ConstFontGet(f)->fontSet == 0 && ConstFontGet(f)->sizeStep == 0 && ConstFontGet(f)->style == s.font)
                fontFlags = ConstFontGet(f)->flags;
        EXPECT_LE(__builtin_popcount((s.flags | fontFlags) & (0x01 | 0x08 | 0x40 | 0x10)), 1) << i;
    }
}
