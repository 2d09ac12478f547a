// Photoshop documents (the flattened image of 8-bit grey, indexed and RGB documents, raw or
// PackBits-compressed) and raw pixel dumps, which are written only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/ImgFmt.h"

bool ImgPsdIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels);
// One level. False when a section, the row-count table or a packed row runs past the data, a
// packed row does not end where its count says, or the compression is unknown.
bool ImgPsdRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                u32* palette);
// The writer for "psd": one level of ARGB8888, RGB888, L8 or P8, raw.
bool ImgPsdWrite(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                 TArray<u8>* out);
// The writer for "raw": the width x height x bits / 8 bytes of level 0 as they lie in memory,
// for one level of any format that is not paletted.
bool ImgRawWrite(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                 TArray<u8>* out);
// Unpacks one PackBits row into `width` bytes at a stride; false unless the packed bytes make
// exactly the row.
bool ImgPsdUnpackRow(u8* dest, u32 stride, u32 width, const u8* packed, u32 packedBytes);
