// The sky's built-in material files ("AMAT" version 4), drawn by devices that run programs but
// lack the program materials' capability: each one technique of one pass with a vertex and a
// pixel program of EnvSkyPrograms.h. The bytes are written by "thv-content sky-materials"
// (Tools/ContentBuilder/CbSkyMaterials.cpp); a test checks that they are current.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    ENV_SKY_FILE_ONE,         // first dome, one environment: gradient, clouds
    ENV_SKY_FILE_TWO,         // first dome, two environments
    ENV_SKY_FILE_LAYER2_ONE,  // second dome, blended over the first
    ENV_SKY_FILE_LAYER2_TWO,
    ENV_SKY_FILES,
};

struct EnvSkyMaterialFile {
    const char* name;
    const u8* data;
    u32 bytes;
};

const EnvSkyMaterialFile& EnvSkyGetMaterialFile(u32 which);
