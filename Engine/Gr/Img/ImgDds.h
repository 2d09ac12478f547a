// DDS files: an image with its levels in any pixel format the system knows (block formats
// under their four-character codes, the others by their channel masks), and cube images of six
// faces. The front end tries DDS second, reads cube images through the cube reader and writes
// DDS for the extension "dds".
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/ImgFmt.h"

enum : u32 {
    DDS_KIND_PLAIN = 0,
    DDS_KIND_VOLUME = 1,
    DDS_KIND_CUBE = 2,
};

// The levels reported are those whose data one face holds, at most the full chain.
bool ImgDdsIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels, u32* kind);
// The front end's shape of the same test (the kind is not examined).
bool ImgDdsIdentifyImage(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels);
// Copies `levels` levels of the first face; false when they do not fit the data.
bool ImgDdsRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                u32* palette);
// The number of levels (at most `levels`) of which all six faces fit the data; 0 when not even
// level 0 of six does.
u32 ImgDdsCubeLevels(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels);
// Copies six faces of `levels` levels each (face after face in the file); false when they do
// not fit.
bool ImgDdsReadCube(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* const* faces);
// The writer for "dds": every format but the paletted ones.
bool ImgDdsWrite(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                 TArray<u8>* out);
