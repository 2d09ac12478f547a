// The model module's built-in program and material files: the glow pixel program and five
// material files of one pixel program each, written by thv-model-builtins (Tools/ModelBuiltins)
// into MdlBuiltinData.cpp.
#pragma once

#include "Base/Rtl/Types.h"

struct ModelBuiltinProgram {
    u32 bytes;
    const void* data;
    u32 constantCount;
    const char* const* constants;
};

struct ModelBuiltinFile {
    u32 bytes;
    const u8* data;
};

enum : u32 {
    MODEL_AMAT_TWO_SET0,        // two layers, sort order 2, opaque; texture set off
    MODEL_AMAT_TWO_SET1,        // the same, texture set on
    MODEL_AMAT_COLORED_SET0,    // two layers coloured by grModelColor; texture set off
    MODEL_AMAT_COLORED_SET1,    // the same, texture set on
    MODEL_AMAT_THREE_COLORED,   // three layers (the third operation 14), texture set on
    MODEL_BUILTIN_AMATS
};

const ModelBuiltinProgram& ModelBuiltinGlowProgram();
const ModelBuiltinFile& ModelBuiltinAmat(u32 which);
