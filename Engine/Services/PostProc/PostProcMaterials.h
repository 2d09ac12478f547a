// The pass materials the program carries: material files ("AMAT" version 4) of one technique
// with one pass each, a vertex and a pixel program and their constant names. The bytes are
// written by the pass-material generator (Tools/PostProcGen), which a test runs again to check
// that they are current.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    POSTPROC_MAT_BLOOM = 0,
    POSTPROC_MAT_BLOOM_GRADE = 1,
    POSTPROC_MAT_BLOOM_SCREEN = 2,
    POSTPROC_MAT_BLOOM_TINT = 3,
    POSTPROC_MAT_DISTORT = 4,
    POSTPROC_MAT_BLUR_H = 5,
    POSTPROC_MAT_BLUR_V = 6,
    POSTPROC_MAT_COPY = 7,
    POSTPROC_MAT_DOWNSAMPLE = 8,
    POSTPROC_MAT_MOTION_BLUR = 9,
    POSTPROC_MATERIALS = 10,
};

struct PostProcMaterialFile {
    const char* name;
    const u8* data;
    u32 bytes;
};

// The file of a material (which < POSTPROC_MATERIALS).
const PostProcMaterialFile& PostProcGetMaterialFile(u32 which);
