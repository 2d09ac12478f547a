// The NPC dialogue's art, drawn here: the answer lines' icons (large ones, 32 x 32 each in
// 256 x 128, and small ones, 16 x 16 each in 128 x 64; each icon's normal image at an even index
// and its lit image after it, row by row from the top left) and the lines' backgrounds in thirds
// (32 x 32, plain and lit). Each is an ATEX file in DXT5, one level.
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/Types.h"

// Every file by its id.
std::map<u32, std::string> CbNpcDialogArtFiles();
