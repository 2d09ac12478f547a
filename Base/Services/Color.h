// Colour conversion between RGB and HSL (floats in [0, 1]) and colour averaging.
#pragma once

#include "Base/Rtl/Types.h"

void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b);
void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l);
// Averages count (non-zero) RGB byte triples: each channel becomes
// 255 - (sum of (255 - c)) / count, so that light colours do not wash out dark ones.
void ColorAverage(u32 count, const u8* rgbTriples, u8* rgb);
inline void RgbAverage(u32 count, const u8* rgbTriples, u8* rgb) {
    ColorAverage(count, rgbTriples, rgb);
}
inline void ColorMixAverage(u32 count, const u8* rgbTriples, u8* rgb) {
    ColorAverage(count, rgbTriples, rgb);
}
