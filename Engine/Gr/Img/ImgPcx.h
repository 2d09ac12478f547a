// PCX pictures (8-bit run-length: 24-bit colour in three planes, paletted, grey) and DCX files,
// whose pictures are the levels of one image, each half the one before.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/ImgFmt.h"

bool ImgPcxIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels);
bool ImgPcxRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                u32* palette);
// The writer for "pcx": one level of RGB888, L8 or P8.
bool ImgPcxWrite(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                 TArray<u8>* out);

// Levels are pictures, at most the full chain of picture 0's dims.
bool ImgDcxIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels);
bool ImgDcxRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                u32* palette);
// The writer for "dcx": 1 to 1,024 levels.
bool ImgDcxWrite(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                 TArray<u8>* out);
