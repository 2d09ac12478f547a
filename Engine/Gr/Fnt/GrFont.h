// Bitmap fonts: a font is a cell size and a list of character ranges, each one glyph file of
// the content (or the built-in default font's bytes), loaded on the first lookup of one of its
// characters and dropped again after five minutes without use. Text is laid out with a kerning
// computed from the glyph bitmaps themselves, measured, and built into text models.
// Texts are UTF-16; a zero character ends a text before its given length. Render thread only.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"

DECLARE_HANDLE(HGrFont);

constexpr u32 GR_FONT_KEY = HandleKey("grfo");

// Text flags.
enum : u32 {
    GR_FONT_BOLD = 0x1,            // one more pixel of spacing; pixels widened to the right
    GR_FONT_MNEMONIC = 0x2,        // an underscore underlines the next character; "__" shows one
    GR_FONT_INVERT = 0x4,          // coverage inverted
    GR_FONT_OUTLINE = 0x8,         // dark halo from the 3 x 3 neighbourhood
    GR_FONT_SHADOW = 0x10,         // dark shadow one pixel right and down
    GR_FONT_SHADOW_UP_LEFT = 0x20, // dark shadow one pixel left and up
    GR_FONT_SOFT_SHADOW = 0x40,    // dark halo from the 5 x 5 neighbourhood
    GR_FONT_STRIKE = 0x80,         // a line through the middle row
    GR_FONT_UNDERLINE = 0x100,     // a line along the last row under the whole text
};

// A font without ranges. autoMetrics != 0 derives the grey levels, spacing and space width from
// the glyphs; 0 fixes the levels (black 0, edge, normal and bright 255) and derives the spacing
// and space width. cellDims: the widest glyph and the line height, in font pixels.
HGrFont GrFontCreate(int autoMetrics, const u32 cellDims[2]);
// The built-in font: cell 18 x 21, characters 33 to 126.
HGrFont GrFontCreateDefault();
// Appends the range firstChar..termChar - 1 read from fileName (a path or an archive file
// name) on first use. Refused, logged, when termChar <= firstChar.
void GrFontAddRange(HGrFont font, u16 firstChar, u16 termChar, const char16_t* fileName);
// The cell width and height; {0, 0} for a null font.
void GrFontGetCellSize(u32 out[2], HGrFont font);
// How many characters of the text fit into maxWidth (chars) and how wide it is (width), for a
// text height of `height` output units; either out may be null, not both.
void GrFontMeasureText(HGrFont font, const char16_t* text, u32 length, float maxWidth, float height, u32 flags,
                       u32* chars, float* width);
// A model of the text's quads: pos is the lower left corner (y grows upward) and its depth,
// height the row's height in output units, clip {x0, y0, x1, y1} the rectangle outside which
// nothing is drawn, color an ARGB colour. Null when the font, text or height is bad.
HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, u32 length, float height, const float pos[3],
                          const float clip[4], const u32* color, u32 flags);
// Drops the glyphs of every loaded range unused for more than 300,000 ms (they load again when
// next used).
void GrFontPurgeRanges();
// The end of a frame: the frame time ranges are stamped with, the sheet counter and the watch on
// callers that rebuild text every frame.
void GrFontEndFrame();
