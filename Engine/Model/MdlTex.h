// Model textures: the mip-level view (each mip level of a compressed texture recoloured by
// its level, to show which levels the device draws) and the white fallback texture.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/Img/ImgFmt.h"

DECLARE_HANDLE(HGrTexture);

// Level colours of the mip-level view: two RGB565 colours each.
constexpr u16 MODEL_MIP_VIEW_COLORS[3][2] = {{0xF800, 0xF000}, {0x07E0, 0x07D0}, {0x001F, 0x001E}};

// Recolours levels 1 and up of a DXT1, DXT3 or DXT5 level table in place while both sides stay
// at least 1: level 1 red, 2 green, 3 and beyond blue; a level of fewer than sixteen pixels
// stays as it is, others are recoloured whole. A DXT1
// block keeps its mode (the order of its two colours). Answers the level count reached (the
// level at which a side would become 0 ends it), at most tableLevels.
u32 ModelMipViewRecolor(u8* const* bits, u32 format, const Coord2u& dims, u32 tableLevels);

// The mip-level view of a texture of a model file: the image read, recoloured and made with
// the levels reached. Null (logged) when the name is empty, refused, cannot be read, has a side
// that is no power of two or is not DXT1, DXT3 or DXT5; the caller then draws white.
HGrTexture ModelMipViewTextureLoad(const char16_t* modelFile, const char16_t* textureName);

// A 4x4 DXT1 texture of 3 levels, each one white block (both colours 0xFFFF, every index 2).
HGrTexture ModelCreateWhiteTexture(u32 flags);
