// Resampling of ARGB8888 images (rows packed) with a cubic filter of chosen sharpness
// (0.5 is Catmull-Rom). The image tiles: taps past an edge come from the opposite edge.
#pragma once

#include "Engine/Gr/Img/ImgFmt.h"

void ImgScale(u32* dest, const Coord2u& destDims, const u32* source, const Coord2u& sourceDims, float sharpness);
void ImgScaleBicubic(u32* dest, const Coord2u& destDims, const u32* source, const Coord2u& sourceDims,
                     float sharpness);
// Halving of a power-of-two image.
void ImgScaleHalf(u32* dest, const u32* source, const Coord2u& sourceDims, float sharpness);
