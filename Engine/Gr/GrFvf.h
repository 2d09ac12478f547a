// The vertex-format word: one flag bit per vertex field, the fields packed in ascending bit
// order, and the conversion of vertex arrays between formats. The word's constants and the
// size are constexpr so that services below the graphics core (the mesh reducer) can size
// vertices without linking it.
#pragma once

#include "Base/Rtl/Types.h"

struct CGrMatrix;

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

// The fields' widths in bytes.
constexpr u32 GR_FVF_POSITION_BYTES = 12;
constexpr u32 GR_FVF_TEXCOORD_BYTES = 8;

// fvf = GR_FVF_TEXCOORDS(texCount) | GR_FVF_POSITION, plus the normal when hasNormal, plus the
// group index when groupCount > 1; size its vertex size.
void GrFvfBuild(u32 hasNormal, u32 texCount, u32 groupCount, u32* fvf, u32* size);

// One component of a unit vector as a byte: -1 gives 0, 0 gives 0x80, +1 gives 0xFF.
u32 GrFvfPackComponent(float c);
// A vector as the packed word of a tangent frame: x in bits 16-23, y in 8-15, z in 0-7.
u32 GrFvfPackVector(float x, float y, float z);

// Converts count vertices of sourceFvf into dest from vertex index destFirst on. With
// transform set, or when the source's group index is dropped, every vertex is carried by
// transforms[g]: g is the low byte of its group word (0 without one), and transform 0 stands
// for a group at or beyond transformCount (which must then be at least 1). The buffers are the
// caller's, sized for count vertices of each format.
void ConvertFvf(void* dest, u32 destFirst, u32 destFvf, const void* source, u32 sourceFvf, u32 count,
                const CGrMatrix* transforms, u32 transformCount, u32 transform);
// The converter of a registered key, or null (diagnostics, benchmarks and tests).
using GrFvfConvertProc = void (*)(u8* dest, u8* destEnd, const u8* source, u32 count, const CGrMatrix* transforms,
                                  u32 transformCount);
GrFvfConvertProc GrFvfGetFastConverter(u32 destFvf, u32 sourceFvf, u32 transform);
// The per-field path that every conversion matches (tests and benchmarks): the vertices of
// sourceFvf into destFvf, the transform as ConvertFvf computes it.
void GrFvfConvertGeneric(u8* dest, u32 destFvf, const u8* source, u32 sourceFvf, u32 count,
                         const CGrMatrix* transforms, u32 transformCount, u32 transform);

// Transforms texture-coordinate set texCoord of count vertices from index first, in place.
void GrFvfTransformTexCoords(void* vertices, u32 first, u32 fvf, u32 texCoord, u32 count, const CGrMatrix& matrix);

// Back-end callbacks. Depths: out[i] = plane . (position, 1), the plane of the vertex's whole
// group word (plane 0 without one, or for a group at or beyond planeCount); planes are records
// of four floats.
void DdiFvfComputeDepths(float* out, const void* vertices, u32 fvf, u32 count, const float* planes, u32 planeCount);
// ConvertFvf (dest, 0, destFvf, source, sourceFvf, count, transforms, transformCount, 0).
void DdiFvfConvert(void* dest, u32 destFvf, const void* source, u32 sourceFvf, u32 count, const CGrMatrix* transforms,
                   u32 transformCount);
using DdiFvfComputeDepthsProc = decltype(&DdiFvfComputeDepths);
using DdiFvfConvertProc = decltype(&DdiFvfConvert);
