// Band layout and the band renderer.
#include "Engine/Gr/Fnt/FntBand.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Gr/Fnt/FntRle.h"
#include "Engine/Gr/Fnt/GrFontInt.h"

// The second loop test stops p at 0x80000000. Without it a larger v would shift p to 0 and the
// loop would not end.
u32 FntNextPow2(u32 v) {
    u32 p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

namespace {

// floor(v) clamped to 0..limit (the clip may lie anywhere).
u32 FloorIn(float v, u32 limit) {
    // Written as a negation so that a NaN also gives 0, along with zero and negative values.
    if (!(v > 0))
        return 0;
    // The limit is tested before the cast, since converting a float beyond the u32 range is
    // undefined.
    return v >= (float)limit ? limit : (u32)std::floor(v);
}

u32 CeilIn(float v, u32 limit) {
    if (!(v > 0))
        return 0;
    return v >= (float)limit ? limit : (u32)std::ceil(v);
}

u32 DimOf(u32 v) {
    return std::clamp(FntNextPow2(v), 4u, 256u);
}

}  // namespace

// Each clip edge is mapped back into font pixels through d, the text's width in output units. With
// W 100, H 20 and height 40, d is 200, so a clip starting 50 units right of posX gives m_left = 50
// * 100 / 200 = 25. Cuts round outward, which keeps partly visible pixels. Since y grows upward
// and rows count downward, the lower clip edge trims m_bottom and the upper one m_top.
void CFntBand::Layout(float height, float posX, float posY, const float clip[4], u32 W, u32 H) {
    m_left = 0;
    m_top = 0;
    m_right = W;
    m_bottom = H;
    const float d = height * (float)W / (float)(H ? H : 1);
    if (W && H && d > 0 && height > 0) {
        const float x0 = clip[0], y0 = clip[1], x1 = clip[2], y1 = clip[3];
        if (posX < x0)
            m_left = FloorIn((x0 - posX) * (float)W / d, W);
        if (x1 < posX + d)
            m_right = CeilIn((float)W * std::max(0.0f, x1 - posX) / d, W);
        if (posY < y0)
            m_bottom = H - FloorIn((float)H * (y0 - posY) / height, H);
        if (posY + height > y1)
            m_top = FloorIn((posY + height - y1) * (float)H / height, H);
        if (m_left >= m_right || m_top >= m_bottom)
            m_left = m_top = m_right = m_bottom = 0;
    }
    // The two extra columns are m_left - 1 and m_right, one on each side of the visible part. 100
    // visible columns need 102 and get 128; 300 need 302, are held to 256 and take a second band.
    m_bandDims[0] = DimOf(m_right - m_left + 2);
    m_bandDims[1] = DimOf(m_bottom - m_top + 1);
    m_buffer.assign((size_t)m_bandDims[0] * m_bandDims[1], 0);
}

bool CFntBand::GetBand(u32 i, u32 dims[2], FntBandClip* clip, i32* nextClipLeft) const {
    // The step is one less than the width, so neighbours overlap by a column: with m_left 0 and
    // width 256, band 0 covers columns -1 to 254 and band 1 starts at 254.
    const i64 a = (i64)m_left + (i64)i * (m_bandDims[0] - 1);
    if (a - 1 >= (i64)m_right)
        return false;
    FntBandClip c{(i32)(a - 1), (i32)m_top, (i32)(a + m_bandDims[0] - 1), (i32)m_bottom};
    u32 width = m_bandDims[0];
    // The last band is narrowed to what is left. With m_left 0, m_right 300 and width 256, band 1
    // ends at x1 = 301 and needs 300 - 255 + 2 = 47 columns, so its width becomes 64.
    if (c.x1 > (i32)m_right + 1) {
        c.x1 = (i32)m_right + 1;
        width = std::max(4u, FntNextPow2((u32)((i64)m_right - a + 2)));
    }
    if (dims) {
        dims[0] = width;
        dims[1] = m_bandDims[1];
    }
    if (clip)
        *clip = c;
    if (nextClipLeft)
        *nextClipLeft = c.x1 - 1;
    return true;
}

void CFntBand::Position(u32 i, u32* page, u32 origin[2]) const {
    // Layout keeps the height a power of two from 4 to 256, so the division is exact and at least
    // 1. At height 32 a page holds 8 bands, and band 10 lies on page 1 at row 64.
    const u32 perPage = FONT_MAX_CY / m_bandDims[1];
    *page = i / perPage;
    origin[0] = 0;
    origin[1] = (i % perPage) * m_bandDims[1];
}

// Bands of one text are drawn in ascending order with the same textPos and penStart: each call
// moves them to the last character that starts at or before the column shared with the next band,
// and the next call resumes the layout there.
bool CIGrFont::RenderBand(CFntBand* band, u32 i, u32 dims[2], const char16_t* textEnd, const char16_t** textPos,
                          u32* penStart, u32 flags, u32* lowestTop, u32* highestBottom) {
    FntBandClip clip;
    i32 nextClipLeft;
    if (!band->GetBand(i, dims, &clip, &nextClipLeft))
        return false;
    UpdateMetricsIfDirty();
    const u32 width = dims[0];
    // Rows are packed at this band's own width, which for a narrowed last band is less than
    // m_bandDims[0].
    std::memset(band->m_buffer.data(), 0, (size_t)dims[0] * dims[1]);
    const i32 rowLimit = std::min(clip.y1, (i32)m_cellDims[1]);
    Layout l;
    LayoutStart(&l, flags, *penStart);
    i32 underlineColumn = -1;
    u32 underlineLength = 0;
    u8* buffer = band->m_buffer.data();
    for (const char16_t* c = *textPos; c < textEnd && *c; ++c) {
        FntPlaced placed;
        LayoutChar(&l, *c, &placed);
        if (placed.marker)
            continue;
        const i64 x = placed.origin;
        if (x >= clip.x1)
            break;
        // The cell width serves as a cheap bound, so glyphs that end left of the band are not
        // fetched.
        if (placed.glyph && x + (i64)m_cellDims[0] > clip.x0) {
            FntGlyphHeader h;
            if (const u8* pixels = GlyphPixels(*placed.glyph, &h)) {
                // A glyph cut by the band's left edge loses its first columns: at x 250 with
                // clip.x0 254, skip is 4 and start is 0.
                const i64 skip = x < clip.x0 ? clip.x0 - x : 0;
                const i64 start = std::max<i64>(x, clip.x0) - clip.x0;
                const i64 rowFrom = std::max<i64>(clip.y0, h.top), rowTo = std::min<i64>(rowLimit, h.top + h.height);
                const i64 colTo = std::max<i64>(skip, std::min<i64>(clip.x1 - x, h.width));
                for (i64 row = rowFrom; row < rowTo; ++row) {
                    const u8* src = pixels + (row - h.top) * h.width;
                    u8* dst = buffer + (row - clip.y0) * width + start;
                    for (i64 col = skip; col < colTo; ++col)
                        dst[col - skip] = std::max(dst[col - skip], src[col]);
                }
                // Only the first marked glyph drawn in the band sets the underline, in band
                // columns.
                if (placed.marked && underlineColumn < 0) {
                    underlineColumn = (i32)start;
                    underlineLength = h.width;
                }
            }
        }
        if (x <= nextClipLeft) {
            *textPos = c;
            *penStart = (u32)x;
        }
    }
    const i32 span = clip.x1 - clip.x0;
    if (rowLimit > clip.y0) {
        u8* last = buffer + (rowLimit - 1 - clip.y0) * width;
        if (flags & GR_FONT_UNDERLINE) {
            std::memset(last, 255, std::min<i32>((i32)width, clip.x1));
        } else if (underlineColumn >= 0) {
            // A line past the end of its band row is cut there; the next band draws the rest.
            const i32 n = std::min<i32>({(i32)underlineLength, span - underlineColumn, (i32)width - underlineColumn});
            if (n > 0)
                std::memset(last + underlineColumn, 255, (size_t)n);
        }
        if (flags & GR_FONT_STRIKE)
            std::memset(buffer + ((rowLimit - clip.y0) / 2) * width, 255, std::min<i32>((i32)width, clip.x1));
    }
    *lowestTop = std::min(*lowestTop, (u32)clip.y0);
    *highestBottom = std::max(*highestBottom, (u32)std::max(rowLimit, 0));
    return true;
}
