// The art of the texts over agents, drawn here: the five glyph sheets of the damage and healing
// numbers (128 x 128, a 4 x 4 grid of 32-pixel cells: the digits 0 to 9 in cells 0 to 9, the
// negative sign in cell 10 and the positive sign in cell 11, row by row from the top left; each
// sheet in its own colour with a dark outline), the speech bubble (64 x 64: a rounded dark
// panel with a light rim whose bottom 10 rows hold its lower edge and, in the middle eighth, the
// tail pointing down), the name's status marker (32 x 32), the name's framed panel (32 x 32, sliced in
// thirds) and the party label's icon (16 x 16, white, tinted by the label). Each is an ATEX file of one level
// in DXT5.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

struct CbAgentTextArtFile {
    u32 fileId;
    u32 width, height;
};
extern const CbAgentTextArtFile CB_AGENT_TEXT_ART_FILES[9];

// Each glyph sheet's colour, in the order of AT_NUMBER_SHEET_FILES.
extern const u32 CB_AGENT_TEXT_SHEET_COLORS[5];

// The ARGB8888 pixels of a file's picture, row by row from the top; empty for another file.
std::vector<u32> CbAgentTextArtPixels(u32 fileId);
// The file itself; empty for another file.
std::string CbAgentTextArt(u32 fileId);
// Every file of the table by its id.
std::map<u32, std::string> CbAgentTextArtFiles();
