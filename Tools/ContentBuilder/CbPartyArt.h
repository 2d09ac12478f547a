// The party windows' art, drawn here: the agent commander button's two faces (unchecked and
// checked, 20 x 20 side by side in 64 x 32) and its highlight under the pointer (32 x 32); the
// formation's mode buttons (six 22 x 22 faces in 128 x 64), its invite button (faces 6 to 8 of
// 22 x 22 in 256 x 64) and their highlight; the player row's assist icons (four of 32 x 16 in
// 64 x 32). Each is an ATEX file in DXT5, one level, that the road serves as the windows ask.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

// The ARGB8888 pixels of a file's picture, row by row from the top; empty for another file.
std::vector<u32> CbPartyArtPixels(u32 fileId);
// Every file by its id.
std::map<u32, std::string> CbPartyArtFiles();
