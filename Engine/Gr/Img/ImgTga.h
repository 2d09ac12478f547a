// TGA files: colour-mapped, true-colour and grey images, uncompressed or run-length. The
// front end tries this reader last (the format has no magic at its start); the writer always
// tries run-length packets and keeps them when they are shorter, and ends the file with the
// footer.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/ImgFmt.h"

constexpr u32 TGA_HEADER_BYTES = 18;
constexpr u32 TGA_FOOTER_BYTES = 26;

bool ImgTgaIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels);
// One level. False when the data does not hold the rows (uncompressed) or does not match
// identification; run-length data that ends early leaves the remaining pixels 0.
bool ImgTgaRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                u32* palette);
// The writer for "tga": one level of ARGB8888, ARGB1555, RGB888, RGB555, L8, A8 or P8.
bool ImgTgaWrite(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                 TArray<u8>* out);
// Packets of the pixels in file order (rows bottom to top, each left to right, a row running
// on into the next); nothing is written past destEnd. Returns the bytes written, which reach
// destEnd - dest when the packets did not fit.
size_t ImgTgaEncodeRle(u8* dest, const u8* destEnd, const u8* source, u32 bytesPerPixel, const Coord2u& dims);
