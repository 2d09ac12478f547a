// The character select screen's art, drawn here: the card chooser's card face (164307, which the
// card mesh maps over the whole card) and its rim band (164397, scrolled along the selected
// card's edge), the plain card picture of a free slot (164398), the selector's strip (200570,
// 1,024 x 256: its two ends of 502 texels keep their size, the middle stretches), the info
// panel's background (296984, 128 x 128), the pictures behind the portraits, one a region of
// the map table (the region's landscape, as the load screen draws it), and the store card's
// pictures, one an offer or a server flag (256 x 256; the wide one 512 x 512). One level each;
// pictures with transparent parts DXT5, the others DXT1.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

struct CbPregameArtFile {
    u32 fileId;
    u32 width, height;
};

const std::vector<CbPregameArtFile>& CbPregameArtFiles();
// The ARGB8888 pixels of a file's picture, row by row from the top; empty for another file.
std::vector<u32> CbPregameArtPixels(u32 fileId);
// Every file, by number.
std::map<u32, std::string> CbPregameArt();
