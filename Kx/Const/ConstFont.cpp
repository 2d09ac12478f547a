#include "Kx/Const/ConstFont.h"

#include <array>
#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Fnt/GrFont.h"

namespace {

// Eight font sets (one per group of languages), three size steps (the interface text sizes),
// five styles. The content carries no glyph files of its own yet, so every slot draws with the
// built-in glyphs scaled to its line height.
constexpr u32 FONT_SETS = 8;
constexpr u32 SIZE_STEPS = 3;
constexpr u32 STYLES = 5;
static_assert(FONT_SETS * SIZE_STEPS * STYLES == CONST_FONTS);

// Line heights by style (normal, small, emphasised, large, title) at the first size step; each
// step above adds a sixth of the height, rounded. The fonts carry no drawing flags: bold,
// shadows and outlines are the text styles' (the layout keeps one of them only).
constexpr u32 STYLE_HEIGHT[STYLES] = {14, 12, 15, 18, 24};

constexpr std::array<ConstFont, CONST_FONTS> MakeFonts() {
    std::array<ConstFont, CONST_FONTS> fonts{};
    u32 i = 0;
    for (u32 set = 0; set < FONT_SETS; ++set)
        for (u32 step = 0; step < SIZE_STEPS; ++step)
            for (u32 style = 0; style < STYLES; ++style) {
                const u32 height = STYLE_HEIGHT[style] + (STYLE_HEIGHT[style] * step + 3) / 6;
                // The built-in cell is 18 x 21: the widest glyph in proportion.
                fonts[i++] = ConstFont{set, step, style, 0, {(height * 18 + 20) / 21, height}, {}};
            }
    return fonts;
}

constexpr std::array<ConstFont, CONST_FONTS> s_font = MakeFonts();

constexpr ConstGlyphRange s_glyphRange[CONST_FONT_GLYPH_RANGES] = {
    {33, 127}, {161, 255}, {256, 384}, {913, 1120}};

// Colours of the interface: light text, greys, golds for headings, and the warning red.
constexpr ConstTxtStyle s_textStyle[] = {
    {0, 0, 0, 0xE6, 0xE1, 0xD2, 0},                // body text
    {1, 0, 0, 0xB4, 0xB0, 0xA5, 1},                // small print
    {2, GR_FONT_SHADOW, 0, 0xFF, 0xFF, 0xFF, 2},   // emphasised
    {3, GR_FONT_SHADOW, 0, 0xF0, 0xD2, 0x8C, 3},   // headings
    {4, GR_FONT_SHADOW, 0, 0xF0, 0xD2, 0x8C, 4},   // titles
    {5, GR_FONT_SHADOW, 0, 0xE6, 0xE1, 0xD2, 0},   // body text over pictures
    {6, 0, 0, 0x8C, 0x8A, 0x82, 0},                // disabled
    {7, 0, 0, 0xFF, 0x5A, 0x46, 0},                // warnings
    {8, 0, 0, 0xC8, 0xC3, 0xB4, 1},                // labels
    {9, 0, 0, 0xE6, 0xE1, 0xD2, 0},                // marked-up text
    {10, GR_FONT_SHADOW, 0, 0xFF, 0xFF, 0xFF, 0},  // buttons
    {11, 0, 0, 0x96, 0xC8, 0xFF, 0},               // links
    {12, GR_FONT_SHADOW, 0, 0xFF, 0xFF, 0xFF, 3},  // large light text
    {13, GR_FONT_OUTLINE, 0, 0xFF, 0xFF, 0xFF, 2}, // names over the world
    {14, 0, 0, 0xA0, 0xE6, 0x8C, 0},               // confirmations
};
static_assert(std::size(s_textStyle) == CONST_TEXT_STYLES);

}  // namespace

const ConstFont* ConstFontGet(u32 index) {
    ASSERTMSG(index < std::size(s_font), "index < arrsize(s_font)");
    return &s_font[index];
}

const ConstGlyphRange* ConstFontGetGlyphRanges() {
    return s_glyphRange;
}

const ConstTxtStyle* ConstTxtStyleGet(u32 index) {
    ASSERTMSG(index < std::size(s_textStyle), "index < arrsize(s_textStyle)");
    return &s_textStyle[index];
}
