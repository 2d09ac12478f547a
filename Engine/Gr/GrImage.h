// The image front end: the graphics core's one door to the imaging library for whole images
// held in memory. It allocates and frees image blocks, converts between formats, generates
// and resizes levels, decodes an image file of any known kind (recognised by its content)
// and encodes an image into the kind that a file name's extension asks for.
//
// An image is a level table (Engine/Gr/Img/ImgFmt.h) plus, for GR_FORMAT_P8, a palette of
// 256 ARGB8888 entries. Decoded images always get full-chain blocks, so that textures can
// adopt them without a copy.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/ImgFmt.h"

// Memory.
u8** GrImageAlloc(u32 format, const Coord2u& dims, u32 levels, u32** palette);
void GrImageFree(void* bits);
u32 GrImageCalcLevelCount(const Coord2u& dims);

// Conversion of the full chain of dims, lowered to `levels` when that is non-zero and smaller.
// Chains longer than the blit driver takes at once are converted in parts.
void GrImageBlt(u8* const* destBits, const u32* destPalette, u32 destFormat, const u8* const* sourceBits,
                const u32* sourcePalette, u32 sourceFormat, const Coord2u& dims, u32 levels, u32 flags);
// A rectangle of one image into another (both sides of both images powers of two, positions
// and sizes on the destination's blocks); levels as for GrImageBlt, over the smaller chain.
void GrImageBltRect(u8* const* destBits, const u32* destPalette, u32 destFormat, const Coord2u& destPos,
                    const Coord2u& destDims, const u8* const* sourceBits, const u32* sourcePalette, u32 sourceFormat,
                    const Rect2u& sourceRect, const Coord2u& sourceDims, u32 levels, u32 flags);
// Fills levels levelsProvided .. levelsWanted - 1 (0: the full chain), each resampled from the
// one before it in ARGB8888 with the cubic filter of sharpness `filter`.
void GrImageGenerateMips(u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levelsProvided,
                         u32 levelsWanted, float filter);
// One level resampled to other dims, through ARGB8888.
void GrImageResize(u8* destPixels, const u32* destPalette, u32 destFormat, const Coord2u& destDims,
                   const u8* sourcePixels, const u32* sourcePalette, u32 sourceFormat, const Coord2u& sourceDims,
                   float filter);

// Decoding. Every output may be null, but a palette is asked only together with the bits.
// A paletted image whose palette is not asked comes back as RGB888, or as ARGB8888 when any
// palette entry is not opaque.
bool GrImageReadData(u32 bytes, const void* data, u8*** bits, u32** palette, u32* format, Coord2u* dims,
                     u32* levels);
bool GrImageReadFile(const char16_t* fileName, u8*** bits, u32** palette, u32* format, Coord2u* dims, u32* levels);
// DDS cube maps only.
bool GrImageReadCubeData(u32 bytes, const void* data, u8**** cubeBits, u32* format, Coord2u* dims, u32* levels);
// The full mip chain of an "ATEX" texture file (see ImgAtexBloat); 0 for other data.
int GrImageBloatAtex(u32 bytes, const void* data, TArray<u8>* out, void** state);

// Encoding by extension: "shot.tga", ".tga" and "tga" select the same writer; case is ignored.
bool GrImageEncode(const char16_t* fileName, const u8* const* bits, const u32* palette, u32 format,
                   const Coord2u& dims, u32 levels, TArray<u8>* fileData);
// The full chain of dims, lowered to `levels` when non-zero, encoded into fileData.
bool GrImageWrite(TArray<u8>* fileData, const char16_t* fileName, const u8* const* bits, const u32* palette,
                  u32 format, const Coord2u& dims, u32 levels);
// Encodes and writes the file; false when no writer matches, the writer fails, the file cannot
// be opened or any write or flush of it fails.
bool GrImageWriteFile(const char16_t* fileName, const u8* const* bits, const u32* palette, u32 format,
                      const Coord2u& dims, u32 levels);

// The file kinds. Identification looks only at the bytes and refuses what
// ImgCalcWithinLimits refuses; a reader fills the levels the file holds into a full-chain
// block (and the palette, pre-filled with 0xFF000000, for paletted formats) and answers false
// on data it cannot decode.
using GrImageIdentifyProc = bool (*)(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels);
using GrImageReadProc = bool (*)(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels,
                                 u8* const* bits, u32* palette);
using GrImageWriteProc = bool (*)(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims,
                                  u32 levels, TArray<u8>* out);
struct GrImageReader {
    const char* name;
    GrImageIdentifyProc identify;  // null: not built, answers false
    GrImageReadProc read;
};
struct GrImageWriter {
    const char* extension;
    GrImageWriteProc write;  // null: not built, answers false
};
// In the order they are tried: ATEX/ATTX, DDS, BMP, DCX, PCX, PSD, TGA (no magic: last).
const GrImageReader* GrImageGetReaders(u32* count);
const GrImageWriter* GrImageGetWriters(u32* count);
// Tests put a fake in one entry and the old one back; returns the entry replaced.
GrImageReader GrImageReplaceReader(u32 index, const GrImageReader& reader);
GrImageWriter GrImageReplaceWriter(u32 index, const GrImageWriter& writer);
