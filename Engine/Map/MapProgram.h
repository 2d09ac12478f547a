// The map's own shader programs (the sky's and the water's): assembly text with the names of
// the constants it reads, register by register, assembled into a material program.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrMaterial.h"

struct MapProgramText {
    const char* text;
    u32 constantCount;
    const char* const* constants;  // register i reads constants[i]
};

// kind: GR_PROGRAM_PIXEL or GR_PROGRAM_VERTEX. The text must assemble (asserted: it is ours).
HGrMaterialProgram MapProgramCreate(u32 kind, const MapProgramText& program);
