// The art the builder's maps name for their water and shore, drawn here: the water's 32 bump
// frames (64 x 64 grey ripples around the neutral 0x80 that the frames' modulation leaves
// unchanged, tiling and looping over the 32 frames) and the shore's two surf strips (64 wide,
// 128 high, white foam fading across the strip). ATEX files in DXT1 and DXT5 with their full
// chains, which the road serves as the map asks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

// The archive numbers the maps name them by.
constexpr u32 CB_WATER_FRAME_FIRST_FILE = 0x5E200;
constexpr u32 CB_WATER_FRAME_COUNT = 32;
constexpr u32 CB_SHORE_TEXTURE_FIRST_FILE = 0x5E100;
constexpr u32 CB_SHORE_TEXTURE_COUNT = 2;

// The ARGB8888 pixels of bump frame f (64 x 64) and of shore texture s (64 x 128), rows from
// the top.
std::vector<u32> CbWaterFramePixels(u32 frame);
std::vector<u32> CbShoreTexturePixels(u32 texture);
// Every file by its id.
std::map<u32, std::string> CbWaterArtFiles();
