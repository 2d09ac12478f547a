// Band geometry of a text: the visible part of its laid-out glyphs is drawn into horizontal
// strips (bands) at most 256 pixels wide; consecutive bands share one column, and the bands are
// stacked on 256-row texture pages.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"

// The height of a texture page; a band's height divides it.
constexpr u32 FONT_MAX_CY = 256;

// A band's clip in text pixels: columns x0 to x1 (exclusive; x0 may be -1) and rows y0 to y1.
struct FntBandClip {
    i32 x0, y0, x1, y1;
};

class CFntBand {
public:
    // The visible rectangle of a text W x H font pixels drawn `height` output units high with its
    // lower left corner at (posX, posY) inside clip {x0, y0, x1, y1} (y grows upward), the band
    // dims, and the band buffer.
    void Layout(float height, float posX, float posY, const float clip[4], u32 textW, u32 textH);
    // Band i's dims, clip and next clip left; false when it lies beyond the visible rectangle.
    bool GetBand(u32 i, u32 dims[2], FntBandClip* clip, i32* nextClipLeft) const;
    // Band i's page and its origin on the page.
    void Position(u32 i, u32* page, u32 origin[2]) const;

    u32 m_bandDims[2] = {4, 4};
    std::vector<u8> m_buffer;
    u32 m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
};

// The next power of two of at least v (1 for 0).
u32 FntNextPow2(u32 v);
