// The load screen's art, drawn here: the top image (205453, 1,024 x 128) that spans the top of
// the screen, the banner (205455, 1,024 x 256: the end piece from u = 0 to 0.75, its last
// column stretched across the middle) and the region pictures shown while a map loads, one per
// art kind of the map table and a default (512 x 256 landscapes, opaque, which the screen
// stretches over the window). The top image and
// the banner are DXT5, the landscapes DXT1; each file has one level.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

struct CbLoadArtFile {
    u32 fileId;
    u32 width, height;
};

// The top image, the banner, then the default region picture and those of art kinds 1..26.
const std::vector<CbLoadArtFile>& CbLoadArtFiles();

// The ARGB8888 pixels of a file's picture, row by row from the top; empty for another file.
std::vector<u32> CbLoadArtPixels(u32 fileId);
// The file itself; empty for another file.
std::string CbLoadArt(u32 fileId);
// The landscape of region picture n (0 the default, 1..26 the art kinds) drawn at a size: what
// the pictures of other screens that show a region draw too.
std::vector<u32> CbLoadArtRegionPixels(u32 n, u32 width, u32 height);
