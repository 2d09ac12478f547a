// Block operations on compressed textures, at the blocks' own 5/6/5 precision: three DXT3
// layers composited into one DXT1 block, four DXT1 blocks averaged into one at half size, and
// a light block of 8-bit values encoded as DXT5 alpha (inverted) with a fixed colour part.
#pragma once

#include "Base/Rtl/Types.h"

// Layers 0, 1, 2 (bottom to top), 16 bytes each, into one 8-byte DXT1 block.
void TrnDxtComposite(const u8* layer0, const u8* layer1, const u8* layer2, u8 out[8]);
// Four 8-byte DXT1 blocks of a 2 x 2 square (top-left, top-right, bottom-left, bottom-right)
// into one block of the square at half resolution.
void TrnDxtDownsample(const u8* topLeft, const u8* topRight, const u8* bottomLeft, const u8* bottomRight,
                      u8 out[8]);
// A 4 x 4 block of values (rows `stride` bytes apart) into a 16-byte DXT5 block whose alpha is
// 255 minus the value and whose colour part is `colour` with all indices 0; the four 2 x 2
// averages (rounded down) go to next[0], next[1], next[stride], next[stride + 1].
void TrnDxtLightBlock(const u8* values, u32 stride, u32 colour, u8 out[16], u8* next);
