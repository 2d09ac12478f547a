// The status HUD's art, drawn here: the status row's party flags (three 32 x 32 in 128 x 32),
// the status dots (four 16 x 16 in 32 x 32), the combo states (three 16 x 16 in 32 x 32), the
// Target frame's clear button (normal, hovered and pushed, 16 x 16 in 64 x 16), all to the sizes
// of the HUD's art table (Kx/Ui/Game/GmHudArt.h), and the weapon bar's background (two 64 x 64
// halves side by side: the slot's face and its lit rim). Each is an ATEX file in DXT5, one
// level, that the road serves as the HUD asks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Gr/Img/ImgFmt.h"

// The ARGB8888 pixels of a file's picture, row by row from the top, and its size; empty for
// another file.
std::vector<u32> CbHudArtPixels(u32 fileId, Coord2u* dims = nullptr);
// Every file by its id.
std::map<u32, std::string> CbHudArtFiles();
