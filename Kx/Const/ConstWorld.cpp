/*
 * Finds world records and the file of a map tile. The three public tile lookups differ only in the
 * layer they pass to TileFile, which takes the grid size from the world's record and the file from
 * the layer's tile list.
 */
#include "Kx/Const/ConstWorld.h"

#include <iterator>

#include "Base/Rtl/Assert.h"

namespace {

#include "Kx/Const/ConstWorldData.inc"

static_assert(std::size(s_worldData) == WORLDS);
static_assert(std::size(s_worldTiles) == WORLD_MAP_WORLDS);

// The values index the second dimension of s_worldTiles, so their order must match the data.
enum Layer : u32 { LAYER_CHUNK, LAYER_PARCHMENT, LAYER_SATELLITE };

const u32* TileFile(u32 world, ConstWorldTile tile, Layer layer) {
    ASSERTMSG(world < WORLDS, "world < WORLDS");
    // The tile table is shorter than the world table, so this must precede its use.
    if (world >= WORLD_MAP_WORLDS)
        return nullptr;
    const ConstWorld& w = s_worldData[world];
    const u32 cx = layer == LAYER_CHUNK ? w.chunkCX : layer == LAYER_PARCHMENT ? w.parchmentCX : w.satelliteCX;
    const u32 cy = layer == LAYER_CHUNK ? w.chunkCY : layer == LAYER_PARCHMENT ? w.parchmentCY : w.satelliteCY;
    ASSERTMSG(tile.x < cx, "x < cx");
    ASSERTMSG(tile.y < cy, "y < cy");
    const ConstWorldTiles& files = s_worldTiles[world][layer];
    // Tiles are stored row by row: with cx 10, tile (3, 2) is entry 23.
    const u32 offset = tile.y * cx + tile.x;
    ASSERTMSG(offset < files.count, "offset < files.count");
    return files.files[offset];
}

}  // namespace

const ConstWorld* ConstWorldGet(u32 index) {
    ASSERTMSG(index < std::size(s_worldData), "index < arrsize(s_worldData)");
    return &s_worldData[index];
}

const u32* ConstWorldMapGetChunkFile(u32 world, ConstWorldTile tile) {
    return TileFile(world, tile, LAYER_CHUNK);
}

const u32* ConstWorldMapGetParchmentFile(u32 world, ConstWorldTile tile) {
    return TileFile(world, tile, LAYER_PARCHMENT);
}

const u32* ConstWorldMapGetSatelliteFile(u32 world, ConstWorldTile tile) {
    return TileFile(world, tile, LAYER_SATELLITE);
}
