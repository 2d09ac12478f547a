/*
 * Turns the explored bit set into the fading data of the world map's layers. Both layers start
 * from the same steps: the bits around a cell become a nine-bit mask, and the mask becomes four
 * corner values. Tile geometry stores those values in its vertices, while the satellite path
 * interpolates them into DXT3 alpha blocks. The remaining functions turn a changed rectangle into
 * the tiles, texels and satellite regions to rebuild.
 */
#include "Kx/Ui/WorldMap/GmMapExplored.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

// Both 0 and 1 give 1, and 5 gives 8. The loop stops at the top bit, since one more shift would
// make p zero and never end.
u32 NextPowerOfTwo(u32 v) {
    u32 p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// A pixel or texel bound as an integer; a bound the owner computed out of all range (or not a
// number) is kept within reach of any world.
i64 Bound(f32 v) {
    // The clamp comes before the cast because converting a float beyond the integer's range is
    // undefined. NaN and the infinities give 0.
    return std::isfinite(v) ? (i64)std::clamp(v, -1e9f, 1e9f) : 0;
}

f32 Lerp(f32 a, f32 b, f32 t) {
    return a * (1 - t) + b * t;
}

}  // namespace

bool GmMapSatelliteSideValid(u32 size) {
    return size >= DXT_BLOCK_SIZE && std::has_single_bit(size);
}

// The result holds the client's own pointer and not a copy of the bits, so it is meant for use at
// once.
GmMapExplored GmMapExplored::Current() {
    const GmUiProcs& procs = GmProcs();
    GmMapExplored e;
    procs.charGetMapDims(&e.width, &e.height);
    e.bits = procs.charGetMapInfo(&e.words);
    return e;
}

bool GmMapExplored::Cell(i64 x, i64 y) const {
    if (Empty() || x < 0 || y < 0 || x >= (i64)width || y >= (i64)height)
        return false;
    // Computed in 64 bits so that large sides cannot wrap. With a width of 100, cell (5, 2) is bit
    // 205, found in word 6 at bit 13.
    const u64 bit = (u64)y * width + (u64)x;
    return bit / 32 < words && (bits[bit / 32] >> (bit % 32) & 1);
}

u32 GmMapExploredMask(const GmMapExplored& explored, i64 x, i64 y) {
    if (explored.Empty())
        return 0;
    u32 mask = 0;
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            if (explored.Cell(x - 1 + c, y - 1 + r))
                mask |= 1u << (3 * r + c);
    return mask;
}

// Each corner averages the four cells that meet there, so neighbouring cells compute the same
// value for a shared corner and the fade has no seams. A lone explored cell has mask 16 and gets
// 0.25 at all four corners.
GmMapCorners GmMapCornersOf(u32 w) {
    auto b = [w](u32 k) { return (f32)(w >> k & 1); };
    return {(b(0) + b(1) + b(3) + b(4)) / 4, (b(1) + b(2) + b(4) + b(5)) / 4, (b(3) + b(4) + b(6) + b(7)) / 4,
            (b(4) + b(5) + b(7) + b(8)) / 4};
}

void GmMapTileGeometry(f32 x0, f32 top, const GmMapExplored& explored, i64 firstX, i64 firstY,
                       std::vector<GmMapTileVertex>* vertices, std::vector<u16>* indices) {
    constexpr f32 N = (f32)GM_MAP_TILE_CELLS, S = (f32)GM_MAP_CELL;
    vertices->clear();
    indices->clear();
    vertices->reserve(GM_MAP_TILE_CELLS * GM_MAP_TILE_CELLS * 4);
    indices->reserve(GM_MAP_TILE_CELLS * GM_MAP_TILE_CELLS * 6);
    for (u32 i = 0; i < GM_MAP_TILE_CELLS; ++i) {
        for (u32 j = 0; j < GM_MAP_TILE_CELLS; ++j) {
            const GmMapCorners k = GmMapCornersOf(GmMapExploredMask(explored, firstX + j, firstY + i));
            const f32 x = x0 + S * (f32)j, y = -(top + S * (f32)i);
            const f32 u0 = (f32)j / N, u1 = (f32)(j + 1) / N, v0 = (f32)i / N, v1 = (f32)(i + 1) / N;
            // A tile has 16 x 16 x 4 = 1024 vertices, well within 16-bit indices.
            const u16 base = (u16)vertices->size();
            vertices->push_back({x, y, 0, u0, v0, k.tl, k.tl});
            vertices->push_back({x + S, y, 0, u1, v0, k.tr, k.tr});
            vertices->push_back({x, y - S, 0, u0, v1, k.bl, k.bl});
            vertices->push_back({x + S, y - S, 0, u1, v1, k.br, k.br});
            // The vertices were added as top left, top right, bottom left, bottom right; these six
            // indices make two triangles sharing the diagonal from 0 to 3.
            for (u16 d : {0, 3, 2, 0, 1, 3})
                indices->push_back((u16)(base + d));
        }
    }
}

u64 GmMapBlockAlpha(const GmMapExplored& explored, i64 x, i64 y) {
    const u32 w = GmMapExploredMask(explored, x, y);
    if (!w)
        return 0;
    const GmMapCorners c = GmMapCornersOf(w);
    u64 alpha = 0;
    for (u32 k = 0; k < 4; ++k) {
        const f32 left = Lerp(c.tl, c.bl, (f32)k / 4), right = Lerp(c.tr, c.br, (f32)k / 4);
        for (u32 m = 0; m < 4; ++m) {
            // Steps run from 0 to 3 quarters, because the far corner belongs to the next block's
            // first texel. From 0 on the left to 1 on the right a row gets 0, 3, 7, 11.
            const f32 value = left + (right - left) * (f32)m / 4;
            const u64 nibble = (u64)std::clamp((i32)std::floor(value * 15), 0, 15);
            alpha |= nibble << (4 * (4 * k + m));
        }
    }
    return alpha;
}

// Cuts the changed area at image borders and rounds each piece up to a power of two. With size
// 256, texels 250 to 270 start at 248 and give widths of 8 in column 0 and 16 in column 1.
std::vector<GmMapSatelliteRegion> GmMapSatelliteRegions(u32 size, u32 cx, u32 cy, u32 x0, u32 y0, u32 x1, u32 y1) {
    std::vector<GmMapSatelliteRegion> regions;
    if (!GmMapSatelliteSideValid(size))
        return regions;
    x0 -= x0 % DXT_BLOCK_SIZE;
    y0 -= y0 % DXT_BLOCK_SIZE;
    const u64 areaW = (u64)size * cx, areaH = (u64)size * cy;
    for (u32 r = 0; r < cy; ++r) {
        for (u32 c = 0; c < cx; ++c) {
            const u64 cellX0 = (u64)c * size, cellY0 = (u64)r * size;
            const u64 ox = std::max<u64>(x0, cellX0), oy = std::max<u64>(y0, cellY0);
            const u64 ex = std::min<u64>(x1, cellX0 + size), ey = std::min<u64>(y1, cellY0 + size);
            if (ox >= ex || oy >= ey)
                continue;
            const u32 w = std::clamp(NextPowerOfTwo((u32)(ex - ox)), DXT_BLOCK_SIZE, size);
            const u32 h = std::clamp(NextPowerOfTwo((u32)(ey - oy)), DXT_BLOCK_SIZE, size);
            GmMapSatelliteRegion region{c, r, (u32)ox, (u32)oy, w, h};
            // Rounding up can pass the outer edge of the whole area, so the region moves back: 200
            // to 256 in a single image of 256 grows to 64 wide and starts at 192.
            if (region.x + (u64)w > areaW)
                region.x = (u32)(areaW - w);
            if (region.y + (u64)h > areaH)
                region.y = (u32)(areaH - h);
            regions.push_back(region);
        }
    }
    return regions;
}

bool GmMapSatelliteFits(u32 size, u32 cx, const GmMapExplored& explored) {
    return explored.width && GmMapSatelliteSideValid(size) && (u64)size * cx == (u64)explored.width * DXT_BLOCK_SIZE;
}

std::vector<u8> GmMapSatelliteAlphaImage(const GmMapExplored& explored, const GmMapSatelliteRegion& region) {
    const u32 bw = region.width / DXT_BLOCK_SIZE, bh = region.height / DXT_BLOCK_SIZE;
    std::vector<u8> image((size_t)bw * bh * GM_MAP_DXT3_BLOCK_BYTES, 0);
    const i64 cellX = region.x / DXT_BLOCK_SIZE, cellY = region.y / DXT_BLOCK_SIZE;
    for (u32 by = 0; by < bh; ++by) {
        for (u32 bx = 0; bx < bw; ++bx) {
            const u64 alpha = GmMapBlockAlpha(explored, cellX + bx, cellY + by);
            u8* block = image.data() + ((size_t)by * bw + bx) * GM_MAP_DXT3_BLOCK_BYTES;
            // Lowest byte first, as DXT3 stores its alpha; the other 8 bytes of the block keep the
            // zeros from the allocation.
            for (u32 i = 0; i < 8; ++i)
                block[i] = (u8)(alpha >> (8 * i));
        }
    }
    return image;
}

// A change from 600 to 700 widens to 472 to 828 and covers tiles 0 and 1, with 2 as the exclusive
// end. Lower bounds may be negative here.
GmMapRange GmMapExploredTiles(const f32 rect[4]) {
    constexpr f32 MARGIN = 128, TILE = 512;
    return {Bound(std::floor((rect[0] - MARGIN) / TILE)), Bound(std::floor((rect[1] - MARGIN) / TILE)),
            Bound(std::ceil((rect[2] + MARGIN) / TILE)), Bound(std::ceil((rect[3] + MARGIN) / TILE))};
}

// With 8 pixels a texel, 800 to 1600 becomes texels 84 to 216. Only the lower bounds are limited,
// at 0; GmMapSatelliteRegions cuts the upper ones to its images.
GmMapRange GmMapExploredTexels(const f32 rect[4], f32 s) {
    constexpr f32 MARGIN = 16;
    return {Bound(std::floor(std::max(0.0f, rect[0] / s - MARGIN))), Bound(std::floor(std::max(0.0f, rect[1] / s - MARGIN))),
            Bound(std::ceil(rect[2] / s + MARGIN)), Bound(std::ceil(rect[3] / s + MARGIN))};
}
