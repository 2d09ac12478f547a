// The JPEG writer for "jpg": screenshots. Encoding goes through the imaging library's flat API
// (Platform/GdiPlus), set up on the first write and released at exit.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/ImgFmt.h"

constexpr int IMG_JPEG_QUALITY = 95;

// One level of XRGB8888 (rows top to bottom, the fourth byte unused) as JPEG of quality 95,
// appended to `out`. False for another format or level count, a zero side, or when the library
// could not be set up or failed; `out` may then hold part of the bytes.
bool ImgJpegWrite(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                  TArray<u8>* out);
// Shuts the library down and releases it when it was set up; runs once, at exit.
void ImgJpegShutdown();
