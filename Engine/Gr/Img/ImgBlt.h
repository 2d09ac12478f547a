// Blitters and the blit driver.
//
// A blitter converts one rectangle from one source format to one destination format under one
// set of blit flags. The driver looks up the blitter for (destination, source, flags), falls
// back to two passes through ARGB8888 where no direct blitter exists, walks the mip levels and,
// for rectangles, rebuilds the parts of smaller levels that do not map onto whole blocks.
#pragma once

#include "Base/Rtl/Hash.h"
#include "Engine/Gr/Img/ImgFmt.h"

enum : u32 {
    GR_BLT_ALPHA_BLEND = 0x1,
    GR_BLT_PRESERVE_DEST_ALPHA = 0x2,
    GR_BLT_PRESERVE_DEST_RGB = 0x4,
};
constexpr u32 GR_BLT_FLAGS = 8;  // flag values are below this

class CImgBlitter {
public:
    CImgBlitter() = default;
    CImgBlitter(const CImgBlitter&) = delete;
    CImgBlitter& operator=(const CImgBlitter&) = delete;
    virtual ~CImgBlitter() = default;

    // Converts the region of dims pixels whose top-left pixel or block is at dest and source.
    // Pitches are bytes from one row of pixels (of blocks, for block formats) to the next.
    virtual void Blt(u8* dest, const u32* destPalette, const u8* destInverse, size_t destPitch, const u8* source,
                     const u32* sourcePalette, size_t sourcePitch, const Coord2u* dims) const = 0;

    u32 m_destFormat = GR_FORMATS;
    u32 m_sourceFormat = GR_FORMATS;
    u32 m_flags = 0;
    CHashLink m_link;
};

// Adds a blitter under its key; only the registry's builder calls it.
void ImgBltRegister(CImgBlitter* blitter, u32 destFormat, u32 sourceFormat, u32 flags);
// The blitter registered for the key, or null.
const CImgBlitter* ImgBltLookup(u32 destFormat, u32 sourceFormat, u32 flags);
// The same without building the registry (for the builder itself).
const CImgBlitter* ImgBltLookupIn(u32 destFormat, u32 sourceFormat, u32 flags);
// Every registered blitter, in registration order (the first, then ImgBltNext).
const CImgBlitter* ImgBltFirst();
const CImgBlitter* ImgBltNext(const CImgBlitter* blitter);
u32 ImgBltCount();
// Picks one blitter (passTwo null) or the two passes through ARGB8888; a key with neither is
// an assertion. Returns false instead of asserting when `probe` is true.
bool ImgBltFind(u32 destFormat, u32 sourceFormat, u32 flags, bool samePalette, const CImgBlitter** passOne,
                const CImgBlitter** passTwo, bool probe = false);

void ImgBltCalcPitches(u32 format, const Coord2u& dims, u32 levels, size_t* pitches);

// Whole levels 0 .. levels - 1 of two images of the same dims (level tables).
void ImgBlt(u8* const* destBits, const u32* destPalette, u32 destFormat, const size_t* destPitches,
            const u8* const* sourceBits, const u32* sourcePalette, u32 sourceFormat, const size_t* sourcePitches,
            const Coord2u& dims, u32 levels, u32 flags, u32* passes);

// The rectangle sourceRect of the source to destPos in the destination, in levels 0 .. levels - 1.
void ImgBltRect(u8* const* destBits, const u32* destPalette, u32 destFormat, const Coord2u& destPos,
                const Coord2u& destDims, const size_t* destPitches, const u8* const* sourceBits,
                const u32* sourcePalette, u32 sourceFormat, const Rect2u& sourceRect, const Coord2u& sourceDims,
                const size_t* sourcePitches, u32 levels, u32 flags, u32* passes);

// Rebuilds the block rectangle `rect` of level `level` (at least 1) from level `level` - 1.
void ImgBltRebuildRect(u8* const* destBits, u32 format, const Coord2u& destDims, const size_t* destPitches,
                       const Coord2u& blockSize, u32 blockBytes, const Rect2u& rect, u32 level);
