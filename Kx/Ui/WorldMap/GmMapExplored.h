// The explored area on the world map: the character client's bit set (one bit a cell of 32 x
// 32 world-map pixels, row-major, cell (x, y) at bit y * width + x), the 3 x 3 neighbourhood
// of a cell, the corner values that fade unexplored ground out, and what the map's layers
// build of them: a tile's 16 x 16 grid of faded cells, and the DXT3 alpha of the satellite
// overview, one 4 x 4 block a cell (8 world-map pixels a texel).
//
// The sides and the words come from the server and need not agree: every read is bounded by
// both, and a cell outside either is unexplored. Event thread only.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"

constexpr u32 GM_MAP_CELL = 32;            // world-map pixels a cell
constexpr u32 GM_MAP_TILE_CELLS = 16;      // cells a tile side
constexpr u32 DXT_BLOCK_SIZE = 4;          // texels a DXT block side, one cell on the satellite
constexpr u32 GM_MAP_DXT3_BLOCK_BYTES = 16;  // 8 bytes of alpha, then 8 of colour

struct GmMapExplored {
    const u32* bits = nullptr;
    u32 words = 0;
    u32 width = 0, height = 0;  // cells

    // The character client's current bits.
    static GmMapExplored Current();
    bool Empty() const { return !bits || !words; }
    bool Cell(i64 x, i64 y) const;
};

// Bit k = 3 r + c set when cell (x - 1 + c, y - 1 + r) is explored; 0 for an empty set.
u32 GmMapExploredMask(const GmMapExplored& explored, i64 x, i64 y);

// The explored value at a cell's corners: the quarter sums of the four cells around each.
struct GmMapCorners {
    f32 tl, tr, bl, br;
};
GmMapCorners GmMapCornersOf(u32 mask);

// A tile's vertices {x, y, z, u, v, a, a} (two coordinate sets, the second the explored value)
// and indices: 16 x 16 cells from the tile's top-left corner at world-map pixel (x0, top) and
// from cell `first`, built at (x, -y).
struct GmMapTileVertex {
    f32 x, y, z, u, v, a0, a1;
};
void GmMapTileGeometry(f32 x0, f32 top, const GmMapExplored& explored, i64 firstX, i64 firstY,
                       std::vector<GmMapTileVertex>* vertices, std::vector<u16>* indices);

// The 64 alpha bits of cell (x, y)'s block: texel (row k, column m) at bit 4 (4 k + m), the
// value interpolated between the corners, floored to 0..15.
u64 GmMapBlockAlpha(const GmMapExplored& explored, i64 x, i64 y);

// One region of the satellite to write: in satellite cell (column, row) at texel (x, y) of
// the whole satellite area, width x height texels (powers of two, 4..size).
struct GmMapSatelliteRegion {
    u32 column, row;
    u32 x, y, width, height;
};
// Whether satellite images of size texels a side can be made: a power of two, whole blocks.
bool GmMapSatelliteSideValid(u32 size);
// The regions an update of texels (x0, y0) .. (x1, y1) writes over a satellite of cx x cy
// images of size texels; none when the images cannot be made.
std::vector<GmMapSatelliteRegion> GmMapSatelliteRegions(u32 size, u32 cx, u32 cy, u32 x0, u32 y0, u32 x1, u32 y1);
// Whether the satellite fits the explored area: the satellite is 4 texels a cell across and
// its images can be made. The alpha pass waits otherwise.
bool GmMapSatelliteFits(u32 size, u32 cx, const GmMapExplored& explored);
// What an explored change over a rectangle of world-map pixels rebuilds: the tiles within 128
// pixels (upper bounds exclusive), and the satellite texels within 16 (s pixels a texel).
struct GmMapRange {
    i64 x0, y0, x1, y1;
    bool operator==(const GmMapRange&) const = default;
};
GmMapRange GmMapExploredTiles(const f32 rect[4]);
GmMapRange GmMapExploredTexels(const f32 rect[4], f32 s);
// The DXT3 image of a region (its blocks' alpha written, colour halves left 0).
std::vector<u8> GmMapSatelliteAlphaImage(const GmMapExplored& explored, const GmMapSatelliteRegion& region);
