// What the texture file's reader, writer and bloat share: the per-format layout of a block,
// the two bit sets of a level, the run and symbol codes, and the block colours the coders
// compare. Private to ImgAtex*.cpp.
#pragma once

#include "Engine/Gr/Img/ImgAtex.h"

// How one block format is stored.
struct AtexFormat {
    u32 format;
    u32 code;         // the four characters at offset 4, as a little-endian word
    u32 blockBytes;   // 8 or 16
    bool alphaHalf;   // bytes 0-7 hold an alpha half
    bool colorHalf;   // the last 8 bytes hold a colour half
    u32 colorOffset;  // 8 when both halves exist, else 0
    u32 coders;       // the coder flags that apply to the format
};

// The layout of a compressed format, or null.
const AtexFormat* AtexFindFormat(u32 format);
// The layout of a file's format code, or null.
const AtexFormat* AtexFindCode(u32 code);

// Longest run of one code.
constexpr u32 ATEX_RUN_MAX = 18;

// A level's blocks in row-major order: ceil(w / 4) x ceil(h / 4).
inline u32 AtexBlockCount(const Coord2u& dims) {
    return ((dims.x + 3) >> 2) * ((dims.y + 3) >> 2);
}

inline bool AtexBitTest(const u32* set, u32 i) {
    return (set[i >> 5] >> (i & 31)) & 1;
}
inline void AtexBitSet(u32* set, u32 i) {
    set[i >> 5] |= 1u << (i & 31);
}
inline u32 AtexBitWords(u32 count) {
    return (count + 31) >> 5;
}

// Whether block column or row c of a 256 x 256 level is a terrain border.
inline bool AtexIsBorder(u32 c) {
    return (TERRAIN_BORDERS >> (c & 31)) & 1;
}
// Whether a level of this format and these dims takes the terrain borders.
inline bool AtexTerrainLevel(u32 format, const Coord2u& dims) {
    return (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3) && dims.x == TERRAIN_SIDE &&
           dims.y == TERRAIN_SIDE;
}
// Marks every border block of a 64 x 64-block level known in the set.
void AtexMarkBorders(u32* set);

// The colour of a colour half for one index: ARGB with alpha 255, or 0 for the transparent
// entry of a three-colour block.
u32 AtexBlockColor(u32 endpoints, u32 index);
// The alpha of an interpolated alpha half for one index.
u32 AtexBlockAlpha(u32 a0, u32 a1, u32 index);

// A colour half's four indices all equal: index words 0x00000000, 0x55555555, 0xAAAAAAAA and
// 0xFFFFFFFF.
inline bool AtexUniformIndices(u32 indices) {
    return indices == (indices & 3) * 0x55555555u;
}
// An explicit alpha half's sixteen 4-bit alphas all equal.
inline bool AtexUniformAlpha4(u64 half) {
    return half == (half & 0xF) * 0x1111111111111111ull;
}
// An interpolated alpha half's sixteen 3-bit indices all equal (bytes 2 to 7).
inline bool AtexUniformAlpha8(u64 half) {
    const u64 indices = half >> 16;
    return indices == (indices & 7) * 0x249249249249ull;
}
