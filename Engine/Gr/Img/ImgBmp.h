// Windows bitmap files: uncompressed, bit-field and 8-bit run-length bitmaps are read (bottom-up
// or, with a negative height, top-down); uncompressed, bit-field and, for paletted images,
// run-length bitmaps are written. Screen captures are written this way.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/ImgFmt.h"

bool ImgBmpIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels);
// One level; the palette (when given) gets the file's colour table, opaque, and 0xFF000000
// for the entries the file lacks.
bool ImgBmpRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                u32* palette);
// XRGB8888, RGB888, RGB565, RGB555 and P8, one level; run-length data for P8 when asked and
// shorter.
bool ImgBmpWrite(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                 TArray<u8>* out, bool runLength);
bool ImgBmpWriteBmp(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                    TArray<u8>* out);
bool ImgBmpWriteRle(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                    TArray<u8>* out);

// The 8-bit run-length codec. The encoder works from the bottom row of the image up and writes
// nothing past destEnd (returning destEnd - dest when the codes did not fit). The decoder fills
// the image (top row first in memory) from the codes, never past it; missing code bytes read
// as 0.
size_t ImgBmpEncodeRle8(u8* dest, const u8* destEnd, const u8* source, const Coord2u& dims);
void ImgBmpDecodeRle8(u8* dest, const u8* source, const u8* sourceEnd, const Coord2u& dims);
