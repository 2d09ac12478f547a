// The game's texture files, "ATEX" and "ATTX": one DXT image (any of the eight block formats)
// with one or more levels. Each level is its plain block array made smaller by four optional
// coders that replace frequent kinds of blocks (fully transparent, one alpha value, one
// colour) by run-length codes in an MSB-first bit stream; the blocks no coder covers follow
// as raw data. "ATTX" files are terrain textures: a first level of 256 x 256 leaves out the
// blocks along the edges of its four quarters, which the reader rebuilds by mirroring.
//
// Everything here works on the caller's buffers and keeps no state: safe on any thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/ImgFmt.h"

constexpr u32 ATEX_MAGIC = 0x58455441;  // "ATEX"
constexpr u32 ATTX_MAGIC = 0x58545441;  // "ATTX"
constexpr u32 ATEX_HEADER_BYTES = 12;
constexpr u32 ATEX_LEVEL_HEADER_BYTES = 8;

// Coder flags of a level header.
enum : u32 {
    ATEX_FLAG_TRANSPARENT = 0x01,  // DXT1
    ATEX_FLAG_ALPHA4 = 0x02,       // DXT2, DXT3
    ATEX_FLAG_ALPHA8 = 0x04,       // DXT4, DXT5, DXTA, DXTL
    ATEX_FLAG_COLOR = 0x08,        // every format with a colour half
    ATEX_FLAG_TERRAIN = 0x10,      // DXT2, DXT3 at 256 x 256
    ATEX_FLAGS = 0x20,             // flags are below this
};

// Border block columns and rows of a terrain level: bit (c mod 32).
constexpr u32 TERRAIN_BORDERS = 0xC0000003;
constexpr u32 TERRAIN_SIDE = 256;

// Whether the bytes are a texture file, with its format, level-0 dims and the levels present.
// Refuses what ImgCalcWithinLimits refuses, and every malformed level header.
bool ImgAtexIdentify(const void* data, u32 bytes, u32* format, Coord2u* dims, u32* levels);
// Decodes `levels` levels into the caller's level table (each level its plain block array).
// False, with the levels partly filled, when the bytes do not hold that many well-formed
// levels of this format and dims, or when a palette is given.
bool ImgAtexRead(const void* data, u32 bytes, u32 format, const Coord2u& dims, u32 levels, u8* const* bits,
                 u32* palette);

// Encodes `levels` levels of a DXT image into out with the magic. False for a format that is
// not compressed, a side of 65,536 or more, or no levels.
bool ImgAtexWrite(const u8* const* bits, u32 format, const Coord2u& dims, u32 levels, u32 magic, TArray<u8>* out);
// The front end's writers (the palette is ignored).
bool ImgAtexWriteAtex(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                      TArray<u8>* out);
bool ImgAtexWriteAttx(const u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levels,
                      TArray<u8>* out);

// Rewrites a texture file as one with its full mip chain: each missing level resampled from
// the one before it in ARGB8888 (cubic filter, sharpness 1) and converted to the file's format.
// With state null it does all the work at once and returns the write's result (0 or 1). With
// a state slot it does one step per call (the read, then one resample or one conversion) and
// returns 1 while steps remain; the last call returns the write's result, and it or a failed
// read (0) frees the state and sets the slot to null.
int ImgAtexBloat(u32 bytes, const void* data, TArray<u8>* out, void** state);
