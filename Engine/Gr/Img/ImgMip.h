// Mip-map generation: each new level from the level above by a 2x2 (or 2x1, 1x2) box filter,
// through one reducer per format.
#pragma once

#include "Base/Rtl/Hash.h"
#include "Engine/Gr/Img/ImgFmt.h"

class CImgMipShrink {
public:
    CImgMipShrink() = default;
    CImgMipShrink(const CImgMipShrink&) = delete;
    CImgMipShrink& operator=(const CImgMipShrink&) = delete;
    virtual ~CImgMipShrink() = default;

    // Pitch 0 means packed rows. For block formats pitches are bytes per row of blocks.
    virtual void Shrink2x2(u8* dest, size_t destPitch, const Coord2u& destDims, const u8* source,
                           size_t sourcePitch) const = 0;
    virtual void Shrink2x1(u8* dest, size_t destPitch, const Coord2u& destDims, const u8* source,
                           size_t sourcePitch) const = 0;
    virtual void Shrink1x2(u8* dest, size_t destPitch, const Coord2u& destDims, const u8* source,
                           size_t sourcePitch) const = 0;

    u32 m_format = GR_FORMATS;
    CHashLink m_link;
};

void ImgMipRegister(CImgMipShrink* shrink, u32 format);
const CImgMipShrink* ImgMipFind(u32 format);
u32 ImgMipCount();
// Fills levels levelsProvided .. levelsRequested - 1, each from the one before it.
void ImgMipGenerate(u8* const* bits, u32 format, const Coord2u& dims, const size_t* pitches, u32 levelsProvided,
                    u32 levelsRequested);
