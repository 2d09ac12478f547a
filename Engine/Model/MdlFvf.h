// The model vertex format: a u32 of field bits in model files, and its graphics vertex format.
//
// Model bits: 0x1 position, 0x2 group index, 0x4 normal, 0x8 diffuse, 0x10 << i texture
// coordinate set i (i < 8), 0x1000 tangent, 0x2000 bitangent. Interleaved vertices lay their
// fields out in graphics-format order.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 MDL_FVF_POSITION = 0x1;
constexpr u32 MDL_FVF_GROUP = 0x2;
constexpr u32 MDL_FVF_NORMAL = 0x4;
constexpr u32 MDL_FVF_DIFFUSE = 0x8;
constexpr u32 MDL_FVF_TEXCOORD0 = 0x10;
constexpr u32 MDL_FVF_TEXCOORD_MASK = 0xFF0;
constexpr u32 MDL_FVF_TANGENT = 0x1000;
constexpr u32 MDL_FVF_BITANGENT = 0x2000;

// The graphics vertex format (GR_FVF_ flags) of a model vertex format; higher bits are dropped.
u32 MdlFvfToGrFvf(u32 modelFormat);

// The model vertex format of an expanded geoset: position and normal always, texCoordSets
// sets, tangents and bitangents as given, a group index when asked or when groups > 1.
u32 MdlFvfForGeoset(u32 texCoordSets, bool tangents, bool bitangents, bool groupFlag, u32 groupCount);

// True when every texture-coordinate pair of the two interleaved vertices agrees within 1/256.
// The format must hold at least one set.
bool MdlFvfTexcoordsEqual(u32 grFvf, u32 stride, const void* vertexA, const void* vertexB);

// The byte offset of a field (one GR_FVF_ bit, or the bit of texture set i via texSet) inside
// an interleaved vertex of grFvf.
u32 MdlFvfFieldOffset(u32 grFvf, u32 field);
u32 MdlFvfTexcoordOffset(u32 grFvf, u32 set);
