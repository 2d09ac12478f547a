// The vertex-format word: one flag bit per vertex field, the fields packed in ascending bit
// order. Header-only and constexpr so that services below the graphics core (the mesh
// reducer) can size vertices without linking it.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 GR_FVF_POSITION = 0x1;        // 3 x f32
constexpr u32 GR_FVF_GROUP = 0x2;           // u32
constexpr u32 GR_FVF_NORMAL = 0x4;          // 3 x f32
constexpr u32 GR_FVF_DIFFUSE = 0x8;         // u32
constexpr u32 GR_FVF_TANGENT = 0x10;        // 3 x f32
constexpr u32 GR_FVF_BITANGENT = 0x20;      // 3 x f32
constexpr u32 GR_FVF_TANGENT_FRAME = 0x40;  // 3 x u32, packed normal, tangent, bitangent
constexpr u32 GR_FVF_TEXCOORD_MASK = 0xFF00;

// The bits of n contiguous texture-coordinate sets from set 0 (n = 0 to 8).
constexpr u32 GR_FVF_TEXCOORDS(u32 n) {
    return ((1u << n) - 1u) << 8;
}

// Index of the highest texture-coordinate set present, plus one.
constexpr u32 GR_FVF_TEXCOORD_COUNT(u32 fvf) {
    u32 bits = (fvf & GR_FVF_TEXCOORD_MASK) >> 8;
    u32 n = 0;
    while (bits) {
        ++n;
        bits >>= 1;
    }
    return n;
}

// Vertex size in bytes: the sum of the widths of the present fields.
constexpr u32 GrFvfGetSize(u32 fvf) {
    constexpr u8 t1[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
    constexpr u8 t2[8] = {0, 12, 12, 24, 12, 24, 24, 36};
    constexpr u8 t3[16] = {0, 8, 8, 16, 8, 16, 16, 24, 8, 16, 16, 24, 16, 24, 24, 32};
    return (u32)t1[fvf & 0xF] + t2[(fvf >> 4) & 7] + t3[(fvf >> 8) & 0xF] + t3[(fvf >> 12) & 0xF];
}

static_assert(GrFvfGetSize(0x141) == 32);
static_assert(GrFvfGetSize(0xF37) == 84);
static_assert(GrFvfGetSize(0x109) == 24);
