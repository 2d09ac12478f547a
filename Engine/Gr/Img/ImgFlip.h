// Mirroring every level of an image in place: left to right, top to bottom or both.
#pragma once

#include "Base/Rtl/Hash.h"
#include "Engine/Gr/Img/ImgFmt.h"

// Pixel kinds of the flippers: bytes-per-pixel kinds 8, 16, 24, 32 (bits) and the block kinds.
enum : u32 {
    IMG_FLIP_KIND_DXT1 = 0,    // 8-byte colour blocks
    IMG_FLIP_KIND_EXPLICIT = 1,  // explicit alpha block, colour block
    IMG_FLIP_KIND_INTERP = 2,    // interpolated alpha block, colour block (DXTN too)
    IMG_FLIP_KIND_DXTA = 3,      // 8-byte interpolated alpha blocks
};

class CImgFlipper {
public:
    CImgFlipper() = default;
    CImgFlipper(const CImgFlipper&) = delete;
    CImgFlipper& operator=(const CImgFlipper&) = delete;
    virtual ~CImgFlipper() = default;
    // Mirrors one level of dims pixels whose rows (of blocks) are pitch bytes apart. Block levels
    // must be whole blocks, or within one block, in every flipped direction.
    virtual void Flip(u8* bits, const Coord2u& dims, size_t pitch) const = 0;

    u32 m_kind = 0;
    u32 m_flipX = 0;
    u32 m_flipY = 0;
    CHashLink m_link;
};

void ImgFlipRegister(CImgFlipper* flipper, u32 kind, u32 flipX, u32 flipY);
const CImgFlipper* ImgFlipFind(u32 kind, u32 flipX, u32 flipY);
u32 ImgFlipCount();
u32 ImgFlipKind(u32 format);
void ImgFlip(u8* const* bits, u32 format, const Coord2u& dims, u32 levels, bool flipX, bool flipY);
