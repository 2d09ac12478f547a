// The ground cover's built-in programs and material files (written by the content builder's
// "zone-materials" command; a test checks that they are current).
//
// The programs take their constants in the registers of ZN_PROGRAM_CONSTANTS' order. The pixel
// program lights the atlas (stage 1) by the terrain's light texture (stage 0) under the cover;
// the vertex program sways the vertices in the wind ("znAfs") and maps view-space positions
// through the light texture's transform. The files draw the same with the constants the graphics
// core supplies, still or swaying, and in the maps' brighter alternative.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    ZN_MATDATA_PS_LIGHT,
    ZN_MATDATA_VS_SWAY,
    ZN_MATDATA_FILE_STILL,
    ZN_MATDATA_FILE_STILL_ALT,
    ZN_MATDATA_FILE_SWAY,
    ZN_MATDATA_FILE_SWAY_ALT,
    ZN_MATDATA_COUNT,
};

struct ZnMaterialData {
    const char* name;
    const u8* data;
    u32 bytes;
};

const ZnMaterialData& ZnGetMaterialData(u32 which);

// The programs' constants, register by register.
constexpr u32 ZN_PROGRAM_CONSTANT_COUNT = 17;
extern const char* const ZN_PROGRAM_CONSTANTS[ZN_PROGRAM_CONSTANT_COUNT];
