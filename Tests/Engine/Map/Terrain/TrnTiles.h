// Tile textures for the terrain's tests: DXT3 images drawn block by block from a seed, written
// as texture files, prepared tile files put together from their parts, and terrains whose
// cells name such tiles through a test archive.
#pragma once

#include <string>
#include <vector>

#include "Engine/Map/Terrain/TrnInt.h"

namespace TrnTest {

// One image's levels of 16-byte blocks, level 0 first.
using TileLevels = std::vector<std::vector<u8>>;

// A DXT3 image of side x side with `levels` levels: every block random colours and indices and
// its alpha wholly opaque or (one block in three) wholly clear.
TileLevels TileBlocks(u32 seed, u32 side, u32 levels);
// The levels written as a texture file in the format ("attx" or "dds").
std::string TileFile(const TileLevels& levels, u32 format, u32 side, const char16_t* extension);
// The blocks of an image file: false when it does not read as the format, side and levels.
bool ReadTileFile(const std::string& file, u32 format, u32 side, u32 levels, TileLevels* out);
// A prepared tile file from its parts: the image, a chunk file (type, chunks) and the trailer
// (its offset the chunk file's unless given).
std::string PreparedTile(const std::string& image, u32 type, const std::vector<std::pair<u32, std::string>>& chunks,
                         i64 offset = -1);
// The tile's file as the terrain prepares it.
std::string Prepare(const std::string& raw);

}  // namespace TrnTest
