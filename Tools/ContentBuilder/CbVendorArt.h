// The vendor window's art (the table of Kx/Ui/Items/Vendor/VnArt.h), drawn here: the profession
// filter buttons' sheet (a badge with each profession's emblem in its own colour, normal and held
// down), their check mark (a tick in the lower right corner), the hover highlight (a lit rim) and
// the bag select buttons' sheet (a pack, a pouch, a sack, a satchel and a breastplate for the
// equipment, each unchecked, unchecked held down or disabled, checked and checked held down).
// Each is an ATEX file in DXT5, one level, that the road serves as the window asks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

// The ARGB8888 pixels of a file's picture, row by row from the top; empty for another file.
std::vector<u32> CbVendorArtPixels(u32 fileId);
// Every file of the table by its id.
std::map<u32, std::string> CbVendorArtFiles();
