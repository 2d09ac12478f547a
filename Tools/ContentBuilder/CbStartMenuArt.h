// The start menu's art (the table of Kx/Ui/Game/GmStartMenu.h), drawn here: the bar's four faces
// (128 x 32 each, stacked in 128 x 128: an orb and a band that fades out past the bar), the
// popup's panel (64 x 64, drawn in three slices each way, clear below its body), the icon sheet (eighteen icons of four
// 24 x 24 cells, ten cells a row in 256 x 256: a badge with the item's emblem, normal, lit,
// pressed, pressed and lit) and the hover and drop cursors (32 x 32). Each is an ATEX file in
// DXT5, one level.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

// The ARGB8888 pixels of a file's picture, row by row from the top; empty for another file.
std::vector<u32> CbStartMenuArtPixels(u32 fileId);
// The file itself; empty for another file.
std::string CbStartMenuArt(u32 fileId);
// Every file of the table by its id: content the client asks for once the game view stands.
std::map<u32, std::string> CbStartMenuArtFiles();
