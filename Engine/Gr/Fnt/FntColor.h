// Colour ramps: per text colour, pixel format and grey levels, 17 rows of 256 packed pixels that
// turn glyph coverage into the text's pixel. Row 0 is the plain text; row 1 + k the text over a
// black shadow of coverage 16 x k. Ramps are cached by their key and dropped after 6,000 frames
// without use.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 FONT_RAMP_NORMAL = 0;
constexpr u32 FONT_RAMP_BLENDED_BLACK = 1;
constexpr u32 FONT_RAMP_ROWS = 17;
constexpr u32 FONT_RAMP_MAX_AGE = 6000;

struct FntLevels {
    u8 black, edge, normal, bright;
};

// Turns an ARGB8888 value into the ramp's format.
using FntPackProc = u32 (*)(u32 format, u32 argb);
void FntColorSetPack(FntPackProc pack);
// The 17 x 256 entries for the key, built on first use with the pack routine in force.
const u32* FntColorRampLookup(u32 format, u32 color, const FntLevels& levels);
// all = 0: every ramp ages one frame and those unused for more than 6,000 frames go; else every
// ramp goes.
void FntColorRampAge(u32 all);
// Ramps in the cache (diagnostics and tests).
u32 FntColorRampCount();
