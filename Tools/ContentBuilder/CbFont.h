// Glyph files of the fonts: the encoder of coverage bitmaps into glyph records, and the built-in
// font's glyphs, drawn from our own stroke outlines (cell 18 x 21: capitals and digits 15 rows
// from row 2, lower case 11 rows from row 6, descenders down to the cell's last row). The
// program compiles the built-in glyphs in from Engine/Gr/GrFontDefaultData.inc, which
// "thv-content default-font" writes and a test compares with the generator's output.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

// One glyph as coverage bytes (width x height, rows top first) and its top row in the cell.
struct CbGlyph {
    u32 top = 0;
    u32 width = 1;
    u32 height = 1;
    std::vector<u8> pixels;  // each one of the 16 grey levels
};

// Appends the glyph's record (grey-index coding) to out.
void CbFontEncodeGlyph(const CbGlyph& glyph, std::vector<u8>* out);
// A range file: the glyphs' records back to back, the first character's first.
std::vector<u8> CbFontEncodeRange(const std::vector<CbGlyph>& glyphs);
// The built-in font's 94 glyphs (characters 33 to 126), drawn from their strokes.
std::vector<CbGlyph> CbFontDefaultGlyphs();
// The text of Engine/Gr/GrFontDefaultData.inc for the encoded glyphs.
std::string CbFontDefaultSource(const std::vector<u8>& bytes);
constexpr const char* CB_FONT_DEFAULT_PATH = "Engine/Gr/Fnt/GrFontDefaultData.inc";
