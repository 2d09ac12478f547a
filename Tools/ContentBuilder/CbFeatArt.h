// The feat board's art, drawn here: the lines' medals (gold, silver and bronze, 32 x 32 each in
// 128 x 32) and the tooltip's (the same three and a plain ribbon for the other ranks, 64 x 96
// each in 256 x 128). Each is an ATEX file in DXT5, one level.
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/Types.h"

// Every file by its id.
std::map<u32, std::string> CbFeatArtFiles();
