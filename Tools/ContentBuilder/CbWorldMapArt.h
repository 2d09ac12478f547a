// The world map's art, drawn here: for worlds 0 to 2 every detailed tile (512 x 512, DXT1), the
// parchment images (512 x 512, DXT1) and, where the world's satellite images can be textures,
// the satellite images (DXT1), all three of one landscape per world (sea, coast, lowland and
// hills from layered value noise over world-map pixels) in the layer's own manner: the tiles
// detailed with a faint grid, the parchment in sepia, the satellite flat. Beside them the
// explored ramp (256 x 4: white, alpha rising with the explored value), the clouds (two layers
// and the far layer's shadow, 256 x 256), the paper's grain (256 x 256; the view darkens by it), the trail's dot (16 x 16), the quest
// markers (64 x 32: the destination's star on the left, the rim arrow on the right) and the two
// factions' frontier strips (64 x 64: the faction's colour fading across the strip), the travel
// panel's tabard plate (32 x 32) and the location tags' image sheets (an emblem in each image). Each is an ATEX file of one level.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

constexpr u32 CB_WORLD_MAP_ART_WORLDS = 3;

// Every file by its archive number.
std::map<u32, std::string> CbWorldMapArtFiles();
// A layer's picture of one cell of a world (ARGB8888, rows from the top): layer 0 a tile, 1 a
// parchment image, 2 a satellite image, of side texels.
std::vector<u32> CbWorldMapPicture(u32 world, u32 layer, u32 x, u32 y, u32 side);
