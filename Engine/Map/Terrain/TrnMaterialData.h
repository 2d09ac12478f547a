// The terrain's built-in programs and material files (written by the content builder's
// "terrain-materials" command; a test checks that they are current).
//
// Programs take their constants in the registers of TRN_PROGRAM_CONSTANTS' order. The vertex
// programs place the vertex by the world-view-projection rows and hand the pixel programs their
// texture coordinates and two colours: v0 = "lightDiffusePlusAmbient", v1 = "lightAmbient" for
// the program kinds; v0 = their difference, v1 = "lightAmbient" for the files. The per-cell mesh
// ("high") has three atlas coordinate sets and the light map's; the grid mesh ("low") one set for
// both its textures.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    TRN_MATDATA_PS_BASIC_HIGH,   // textures A, A, A, Lm: C = lerp(lerp(A0, A1, A1.a), A2, A2.a); lerp(v0 C, v1 C, Lm.a)
    TRN_MATDATA_PS_BASIC_LOW,    // textures C, Lm: lerp(v0 C, v1 C, Lm.a)
    TRN_MATDATA_VS_HIGH,
    TRN_MATDATA_VS_LOW,
    TRN_MATDATA_FILE_HIGH,       // C saturate((1 - Lm.a) v0 + v1)
    TRN_MATDATA_FILE_HIGH_ALT,   // 2 C ((1 - Lm.a) v0 + v1)
    TRN_MATDATA_FILE_LOW,
    TRN_MATDATA_FILE_LOW_ALT,
    TRN_MATDATA_FILE_HIGH_GREY,  // display mode 4: the basic file's pass, then half grey over it
    TRN_MATDATA_FILE_HIGH_GREY_ALT,
    TRN_MATDATA_FILE_LOW_GREY,
    TRN_MATDATA_FILE_LOW_GREY_ALT,
    TRN_MATDATA_COUNT,
};

struct TrnMaterialData {
    const char* name;
    const u8* data;
    u32 bytes;
};

const TrnMaterialData& TrnGetMaterialData(u32 which);

// The constants of the program kinds, register by register.
constexpr u32 TRN_PROGRAM_CONSTANT_COUNT = 17;
extern const char* const TRN_PROGRAM_CONSTANTS[TRN_PROGRAM_CONSTANT_COUNT];
