// The water's built-in material files ("AMAT" version 4), drawn by devices that run programs but
// lack the program materials' capability: technique 3's one pass and technique 4's two, each pass
// the vertex and pixel program of MapWaterPrograms.h over the same textures, in the same order,
// as the program materials. The bytes are written by "thv-content water-materials"
// (Tools/ContentBuilder/CbWaterMaterials.cpp); a test checks that they are current.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    MAP_WATER_FILE_SURFACE,           // technique 3: perturbation, reflection, fresnel, pattern
    MAP_WATER_FILE_SURFACE_SPECULAR,  // technique 4: those, then perturbation, specular, fresnel
    MAP_WATER_FILES,
};

// The model's texture transforms a file reads, in the order the material is given them: the
// file's transform slot i is the model's texture transform i; technique 3's reads 0 to 2 and
// technique 4's also the highlight's, 3.
constexpr u32 MapWaterFileTransforms(u32 file) {
    return file == MAP_WATER_FILE_SURFACE ? 3 : 4;
}

struct MapWaterMaterialFile {
    const char* name;
    const u8* data;
    u32 bytes;
};

const MapWaterMaterialFile& MapWaterGetMaterialFile(u32 which);
