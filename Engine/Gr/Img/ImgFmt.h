// Pixel formats, their class flags and constants, level geometry and the one-block image layout.
//
// An image is one heap block: a table of level pointers (levelSlots entries, the unused ones
// zero), an optional palette of 256 ARGB words for paletted formats, then the levels, smallest
// first, each on a 4-byte boundary. Because the smallest level lies first, adding or removing
// level 0 leaves every other level's bytes where they are.
//
// Everything here is constant tables and pure functions: safe on any thread.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    GR_FORMAT_ARGB8888,
    GR_FORMAT_XRGB8888,
    GR_FORMAT_ARGB4444,
    GR_FORMAT_ARGB1555,
    GR_FORMAT_RGB888,
    GR_FORMAT_RGB565,
    GR_FORMAT_RGB555,
    GR_FORMAT_R32F,
    GR_FORMAT_AL88,
    GR_FORMAT_AL44,
    GR_FORMAT_AL8,
    GR_FORMAT_L8,
    GR_FORMAT_A8,
    GR_FORMAT_P8,
    GR_FORMAT_VU88,
    GR_FORMAT_DXT1,
    GR_FORMAT_DXT2,
    GR_FORMAT_DXT3,
    GR_FORMAT_DXT4,
    GR_FORMAT_DXT5,
    GR_FORMAT_DXTA,
    GR_FORMAT_DXTL,
    GR_FORMAT_DXTN,
    GR_FORMATS,  // also "no format" where a search finds none
};

// Class flags returned by ImgFmtClassify; modules test these, never format numbers.
enum : u32 {
    IMG_FMT_COMPRESSED = 0x001,
    IMG_FMT_PACKED_COLOR = 0x002,
    IMG_FMT_PACKED_LUMINANCE = 0x004,
    IMG_FMT_PALETTED = 0x008,
    IMG_FMT_COLOR = 0x010,
    IMG_FMT_ALPHA = 0x020,
    IMG_FMT_ALPHA_1BIT = 0x040,
    IMG_FMT_ALPHA_FULL = 0x080,
    IMG_FMT_LUMINANCE = 0x100,
    IMG_FMT_DATA = 0x200,
    IMG_FMT_SIGNED = 0x400,
};

constexpr u32 DXT_BLOCK_CX = 4;
constexpr u32 DXT_BLOCK_CY = 4;
constexpr u32 IMG_PALETTE_ENTRIES = 256;
constexpr u32 IMG_PALETTE_BYTES = IMG_PALETTE_ENTRIES * 4;

// Limits for images that come from files: the readers refuse anything larger.
constexpr u32 IMG_MAX_SIDE = 16384;
constexpr u64 IMG_MAX_BYTES = u64(1) << 31;
// The blit driver handles at most MAX_LEVEL_COUNT - 1 = 12 levels; a full chain of an image
// whose larger side is 3,072 or more has 13.
constexpr u32 MAX_LEVEL_COUNT = 13;
constexpr u32 IMG_MIN_LEVEL_SLOTS = 12;
constexpr u32 IMG_SPARE_LEVEL_SLOTS = 5;
constexpr u32 IMG_CUBE_FACES = 6;

struct Coord2u {
    u32 x, y;
};

// Half-open rectangle in pixels.
struct Rect2u {
    u32 x0, y0, x1, y1;
};

// Format queries; each asserts format < GR_FORMATS.
u32 ImgFmtClassify(u32 format);
u32 ImgFmtGetBits(u32 format);
u32 ImgFmtGetAlphaBits(u32 format);
void ImgFmtGetBlockSize(u32 format, Coord2u* blockSize);
void ImgFmtGetMasks(u32 format, u32 masks[4]);  // blue, green, red, alpha
u32 ImgFmtFindByMasks(const u32 masks[4], bool luminance);
const char16_t* ImgFmtGetName(u32 format);
// One packed colour between two packed colour or luminance formats.
u32 ImgFmtConvertColor(u32 destFormat, u32 sourceFormat, u32 value);

// Level arithmetic. Sizes are size_t and never wrap.
u32 ImgCalcLevelCount(const Coord2u& dims);
size_t ImgCalcLevelSize(u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 level);
size_t ImgCalcLevelBytes(u32 format, const Coord2u& dims, u32 level);
// Bytes from one row of blocks to the next in level `level`.
size_t ImgCalcLevelPitch(u32 format, const Coord2u& dims, u32 level);
Coord2u ImgCalcLevelDims(const Coord2u& dims, u32 level);
// True when an image of these dims in this format stays within the readers' limits.
bool ImgCalcWithinLimits(u32 format, const Coord2u& dims);

// Image blocks. A level table is an array of level pointers.
u8** ImgMemAlloc(u32 format, const Coord2u& dims, u32 levels, u32** palette);
u8** ImgMemAllocRaw(u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 levels, u32** palette);
u8*** ImgMemAllocCube(u32 format, const Coord2u& dims, u32 levels);
u8*** ImgMemAllocCubeRaw(u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 levels);
u8** ImgMemResize(u8** bits, u32 format, const Coord2u& dims, u32 levels);
u8** ImgMemResizeRaw(u8** bits, u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 levels);
bool ImgMemValidate(const void* bits, u32 format, const Coord2u& dims, u32 levels, bool hasPalette);
bool ImgMemValidateRaw(const void* bits, u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 levels,
                       bool hasPalette);
bool ImgMemValidateCube(const void* bits, u32 format, const Coord2u& dims, u32 levels);
bool ImgMemValidateCubeRaw(const void* bits, u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 levels);
void ImgMemFree(void* bits);

// Geometry of one image block, as ImgMemAlloc lays it out.
struct ImgMemLayout {
    u32 levels;
    u32 levelSlots;
    size_t tableBytes;
    size_t paletteBytes;
    size_t totalBytes;
    size_t levelOffset[MAX_LEVEL_COUNT + IMG_SPARE_LEVEL_SLOTS + 32];
};
// levels already resolved (1 .. full chain); slots 0 picks the default slot count.
void ImgMemCalcLayout(ImgMemLayout* layout, u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 levels,
                      u32 slots, bool palette);
