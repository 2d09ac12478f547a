// The worlds and the tiles of their map layers (chunk, parchment and satellite images).
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 WORLDS = 9;
constexpr u32 WORLD_MAP_WORLDS = 7;  // worlds 7 and 8 have no map tiles
constexpr u32 WORLD_TILE_SIZE = 512;

struct ConstWorld {
    u32 kind;
    u32 chunkCX, chunkCY;
    u32 parchmentCX, parchmentCY;
    u32 tileSize;
    u32 satelliteCX, satelliteCY;
    i32 x, y;
    u32 width, height;
};

// A layer's tiles: `count` references to file ids, null for no tile.
struct ConstWorldTiles {
    u32 count;
    const u32* const* files;
};

struct ConstWorldTile {
    u32 x, y;
};

const ConstWorld* ConstWorldGet(u32 index);
// The file id reference of a tile, null for none (always for worlds 7 and 8).
const u32* ConstWorldMapGetChunkFile(u32 world, ConstWorldTile tile);
const u32* ConstWorldMapGetParchmentFile(u32 world, ConstWorldTile tile);
const u32* ConstWorldMapGetSatelliteFile(u32 world, ConstWorldTile tile);
