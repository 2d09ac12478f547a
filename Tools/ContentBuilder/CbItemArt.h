// The item windows' art (the table of Kx/Ui/Items/ItemUiArt.h), drawn here: the slot backgrounds
// (a dark well in a bronze rim, with a faint outline of what goes in it: a helm, a tunic,
// gloves, greaves, boots, a sword, a shield, a hood, a robe, a pack, a sack or a pouch, a cape
// and a cape with a crest; the open bag's rim lit, the plain and filled slots a bare well), the
// coins (a silver-white platinum piece and a gold one) and the drag cursors (the arrow with a
// green tick where a drop is taken, a crosshair, a kit's hammer over an item, plain or with
// sparks, a pale drop that the dye's colour tints, and a hand tool). Each is an ATEX file in
// DXT5, one level, that the road serves as the windows ask; art whose sides are not powers of
// two (the slot backgrounds' 260 x 256) is stretched to the next in its file, as textures load
// only at such sizes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Gr/Img/ImgFmt.h"

// The ARGB8888 pixels of a file's picture, row by row from the top; empty for another file.
std::vector<u32> CbItemArtPixels(u32 fileId);
// The size of a file's texture: the art's, each side rounded up to a power of two.
Coord2u CbItemArtFileDims(u32 fileId);
// Every file of the table by its id.
std::map<u32, std::string> CbItemArtFiles();
