// Inverse palettes, alpha unpacking and alpha sampling.
#pragma once

#include "Base/Rtl/Hash.h"
#include "Engine/Gr/Img/ImgFmt.h"

// 65,536 entries indexed by RGB565 colour, then the entry for transparent pixels.
constexpr u32 IMG_INVERSE_BYTES = 65537;
constexpr u32 IMG_INVERSE_TRANSPARENT = 65536;

// The colour-to-index table of a palette of 256 ARGB entries. Entries of alpha 128 or more take
// part in colour matching; a palette without such an entry maps every colour to the
// transparent entry's index.
u8* ImgPalCreateInverse(const u32* palette);
void ImgPalFreeInverse(u8* inverse);
bool ImgPalHasAlpha(const u32* palette);

class CImgUnpacker {
public:
    CImgUnpacker() = default;
    CImgUnpacker(const CImgUnpacker&) = delete;
    CImgUnpacker& operator=(const CImgUnpacker&) = delete;
    virtual ~CImgUnpacker() = default;
    virtual void Unpack(u8* bits, const Coord2u& dims) const = 0;

    u32 m_format = GR_FORMATS;
    bool m_lowHalf = false;
    CHashLink m_link;
};

void ImgUnpackRegister(CImgUnpacker* unpacker, u32 format, bool lowHalf);
const CImgUnpacker* ImgUnpackFind(u32 format, bool lowHalf);
u32 ImgUnpackCount();
// Spreads the low or the high half of the alpha range over the whole range.
void ImgUnpack(u8* const* bits, u32 format, const Coord2u& dims, u32 levels, bool lowHalf);

struct ImgUv {
    float x, y;
};
// Alpha 0 .. 255 of the texel at uv of one DXT5 level.
u32 ImgSampleAlpha(const u8* bits, u32 format, const Coord2u& dims, const ImgUv& uv);
