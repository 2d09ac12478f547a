// Vector forms of the two hottest pixel loops: packing ARGB8888 into RGB565 and blending
// ARGB8888 over itself. Each gives the plain loop's results bit for bit (the narrowing rule
// rounds and the blend uses the 4-bit weight, exactly as the per-pixel forms do); each handles
// the longest prefix of a row it can and returns its length, and the caller finishes the row.
#pragma once

#include <cstddef>

#include "Base/Rtl/Types.h"

// The forms picked once for this processor: AVX2 where it has it, else SSE2.
size_t ImgPack565Row(u8* dest, const u8* source, size_t width);
size_t ImgBlendArgbRow(u8* dest, const u8* source, size_t width);

// Each form by name, for the tests that hold them to the per-pixel forms; null where this
// processor lacks it.
struct ImgBltRowForms {
    const char* name;
    size_t (*pack565)(u8* dest, const u8* source, size_t width);
    size_t (*blendArgb)(u8* dest, const u8* source, size_t width);
};
constexpr u32 IMG_BLT_ROW_FORMS = 2;
extern const ImgBltRowForms g_imgBltRowForms[IMG_BLT_ROW_FORMS];
