// The interface's fonts and text styles. A font record fills one slot of the frame fonts'
// registry (font set, size step, style) with its drawing flags, its cell {widest glyph, line
// height} and up to 13 glyph files, each for one character range; a text style names a font
// slot, drawing flags and a colour.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 CONST_FONTS = 120;
constexpr u32 CONST_FONT_FILES = 13;
constexpr u32 CONST_FONT_GLYPH_RANGES = 4;
constexpr u32 CONST_TEXT_STYLES = 15;

struct ConstFont {
    u32 fontSet;
    u32 sizeStep;
    u32 style;
    u32 flags;
    u32 extents[2];                     // widest glyph, line height (pixels)
    const u32* files[CONST_FONT_FILES];  // glyph file ids; null: no file in that place
};

struct ConstGlyphRange {
    u32 first, last;  // UTF-16 code units, inclusive
};

struct ConstTxtStyle {
    u32 index;
    u32 flags;   // text drawing flags (GR_FONT_*)
    u32 effect;  // reserved, 0
    u32 red, green, blue;
    u32 font;  // the style's font slot
};
static_assert(sizeof(ConstTxtStyle) == 7 * sizeof(u32));

const ConstFont* ConstFontGet(u32 index);
// The character ranges of a font's glyph files, CONST_FONT_GLYPH_RANGES of them; file n of a
// font covers range n.
const ConstGlyphRange* ConstFontGetGlyphRanges();
const ConstTxtStyle* ConstTxtStyleGet(u32 index);
