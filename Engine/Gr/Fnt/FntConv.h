// Converting rendered bands (8-bit coverage) into page pixels through a colour ramp, by the
// converter registered for the page's bytes per pixel and the text's effect flags.
#pragma once

#include "Base/Rtl/Types.h"

// The effect bits of the text flags (mnemonics, strike and underline are drawn into the band).
constexpr u32 FONT_EFFECT_MASK = 0x7D;

// For each level l below levelCount: the band level (max(dims >> l, 1) pixels, rows of its
// width) into dest[l] at (x >> l, y >> l), rows of max(destWidth >> l, 1) pixels. Effects
// without a converter of their own are logged and converted plainly.
void FontConvert(u8* const* dest, u32 x, u32 y, u32 destWidth, const u8* const* source, const u32 bandDims[2],
                 u32 levelCount, u32 flags, const u32* ramp, u32 bytesPerPixel);
