/*
 * Converts coverage bands into page pixels. FontConvert finds a converter in the registry by pixel
 * size and effects, takes its registration order as the index of a routine, and runs that routine
 * on each level. The routines share one pixel loop, in which a small rule picks the ramp row (the
 * shadow's strength) and the entry (the coverage); plain two-byte text has a faster loop of its
 * own. Effects that need neighbouring pixels read them through the band's bounds check.
 */
#include "Engine/Gr/Fnt/FntConv.h"

#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Fnt/FntColor.h"
#include "Engine/Gr/Fnt/GrFont.h"
#include "Engine/Gr/GrRegistry.h"

namespace {

struct Band {
    const u8* src;
    u32 w, h;
    // Pixels outside the band count as empty, so the effects can look past its edges. The signs
    // are tested before the casts, which would turn -1 into a huge index.
    u32 At(i32 x, i32 y) const {
        return x < 0 || y < 0 || (u32)x >= w || (u32)y >= h ? 0 : src[(u32)y * w + (u32)x];
    }
};

using Routine = void (*)(u8* dest, u32 pitch, const Band& band, const u32* ramp, u32 bpp);

// Writes the entry's low `bpp` bytes, least significant first. BPP is the size when the caller
// knows it (1, 2 or 4), 0 for any other size given at run time.
template <u32 BPP>
void Put(u8* dest, u32 pitch, u32 x, u32 y, u32 bpp, u32 entry) {
    if constexpr (BPP == 1) {
        dest[y * pitch + x] = (u8)entry;
    } else if constexpr (BPP == 2) {
        StoreLe16(dest + 2 * (y * pitch + x), (u16)entry);
    } else if constexpr (BPP == 4) {
        StoreLe32(dest + 4 * (y * pitch + x), entry);
    } else {
        u8* p = dest + bpp * (y * pitch + x);
        for (u32 b = 0; b < bpp; ++b)
            p[b] = (u8)(entry >> (8 * b));
    }
}

// Coverage 0 takes the unshadowed row. Coverage 100 gives 100 / 16 + 1 = 7, the row for a shadow
// of 96, and 255 gives the last row, 16.
u32 ShadowRow(u32 b) {
    return b ? b / 16 + 1 : 0;
}

// Each routine: for every band pixel, the ramp entry of the rule of its effect.
// (The band's fields are read once: the page's bytes could otherwise alias them and be reloaded
// for every pixel.)
template <u32 BPP, class Rule>
void EachSized(u8* dest, u32 pitch, const Band& band, const u32* ramp, u32 bpp, Rule rule) {
    const u8* const src = band.src;
    const u32 w = band.w, h = band.h;
    for (u32 y = 0; y < h; ++y) {
        const u8* line = src + (size_t)y * w;
        for (u32 x = 0; x < w; ++x) {
            const u32 v = line[x];
            // The defaults are plain text; a rule overwrites only what its effect changes.
            u32 row = 0, entry = v;
            rule((i32)x, (i32)y, v, &row, &entry);
            Put<BPP>(dest, pitch, x, y, bpp, ramp[row * 256 + entry]);
        }
    }
}

template <class Rule>
void Each(u8* dest, u32 pitch, const Band& band, const u32* ramp, u32 bpp, Rule rule) {
    // The size is chosen once per band, so the pixel loop runs with a constant one.
    switch (bpp) {
        case 1:
            return EachSized<1>(dest, pitch, band, ramp, bpp, rule);
        case 2:
            return EachSized<2>(dest, pitch, band, ramp, bpp, rule);
        case 4:
            return EachSized<4>(dest, pitch, band, ramp, bpp, rule);
        default:
            return EachSized<0>(dest, pitch, band, ramp, bpp, rule);
    }
}

// Text pages are two bytes a pixel and bands mostly empty: eight empty coverage bytes at a time
// take the ramp's entry 0 without a lookup each.
void Plain(u8* d, u32 p, const Band& b, const u32* r, u32 bpp) {
    if (bpp != 2)
        return Each(d, p, b, r, bpp, [](i32, i32, u32, u32*, u32*) {});
    const u8* const src = b.src;
    const u32 w = b.w, h = b.h;
    const u16 empty = (u16)r[0];
    for (u32 y = 0; y < h; ++y) {
        const u8* line = src + (size_t)y * w;
        u8* out = d + 2 * (size_t)y * p;
        u32 x = 0;
        for (; x + 8 <= w; x += 8) {
            u64 eight;
            // The copy allows any alignment of the line, and the test against 0 doesn't depend on
            // byte order.
            std::memcpy(&eight, line + x, 8);
            if (!eight) {
                for (u32 k = 0; k < 8; ++k)
                    StoreLe16(out + 2 * (x + k), empty);
                continue;
            }
            for (u32 k = 0; k < 8; ++k)
                StoreLe16(out + 2 * (x + k), (u16)r[line[x + k]]);
        }
        // The last w % 8 pixels, or the whole row in bands narrower than 8.
        for (; x < w; ++x)
            StoreLe16(out + 2 * x, (u16)r[line[x]]);
    }
}
// Taking the larger of the pixel and its left neighbour widens strokes by one pixel to the right.
void Bold(u8* d, u32 p, const Band& b, const u32* r, u32 bpp) {
    Each(d, p, b, r, bpp, [&](i32 x, i32 y, u32 v, u32*, u32* e) { *e = std::max(v, b.At(x - 1, y)); });
}
void Invert(u8* d, u32 p, const Band& b, const u32* r, u32 bpp) {
    Each(d, p, b, r, bpp, [](i32, i32, u32 v, u32*, u32* e) { *e = 255 - v; });
}
// Half the sum of the 3 x 3 block is the shadow's coverage: one full pixel gives 127 and row 8,
// two give 255 and row 16.
void Outline(u8* d, u32 p, const Band& b, const u32* r, u32 bpp) {
    Each(d, p, b, r, bpp, [&](i32 x, i32 y, u32, u32* row, u32*) {
        u32 sum = 0;
        for (i32 dy = -1; dy <= 1; ++dy)
            for (i32 dx = -1; dx <= 1; ++dx)
                sum += b.At(x + dx, y + dy);
        *row = ShadowRow(std::min(255u, sum / 2));
    });
}
// Reading the pixel up and to the left makes the shadow fall down and to the right.
void Shadow(u8* d, u32 p, const Band& b, const u32* r, u32 bpp) {
    Each(d, p, b, r, bpp, [&](i32 x, i32 y, u32, u32* row, u32*) { *row = ShadowRow(b.At(x - 1, y - 1)); });
}
void ShadowUpLeft(u8* d, u32 p, const Band& b, const u32* r, u32 bpp) {
    Each(d, p, b, r, bpp, [&](i32 x, i32 y, u32, u32* row, u32*) { *row = ShadowRow(b.At(x + 1, y + 1)); });
}
// A 5 x 5 sum spreads the shadow two pixels each way. One full pixel gives 255 / 12 = 21 and row
// 2; a fully covered block gives 531, which is held to row 16.
void SoftShadow(u8* d, u32 p, const Band& b, const u32* r, u32 bpp) {
    Each(d, p, b, r, bpp, [&](i32 x, i32 y, u32, u32* row, u32*) {
        u32 sum = 0;
        for (i32 dy = -2; dy <= 2; ++dy)
            for (i32 dx = -2; dx <= 2; ++dx)
                sum += b.At(x + dx, y + dy);
        const u32 s = sum / 12;
        *row = s >= 256 ? 16 : ShadowRow(s);
    });
}

// By registration order (1-based) in the glyph registry.
constexpr Routine ROUTINES[16] = {Plain,  Plain,  Plain,  Plain,  Bold,   Invert, Invert,       Invert,
                                  Invert, Outline, Shadow, Shadow, Shadow, Shadow, ShadowUpLeft, SoftShadow};

}  // namespace

void FontConvert(u8* const* dest, u32 x, u32 y, u32 destWidth, const u8* const* source, const u32 bandDims[2],
                 u32 levelCount, u32 flags, const u32* ramp, u32 bytesPerPixel) {
    // A wider band would run over into the next page row.
    ASSERTMSG(destWidth >= bandDims[0], "destWidth >= bandDims.x");
    const u32 effects = flags & FONT_EFFECT_MASK;
    const GrRegEntry* conv = FntFindConverter(bytesPerPixel, effects);
    if (!conv) {
        LogMsgW(2, u"FontConvert(): No converter available for effects 0x%x", effects);
        conv = FntFindConverter(bytesPerPixel, 0);
        ASSERTMSG(conv, "conv");
    }
    // The order counts from 1. The table must follow the registry's registration order, so a
    // converter added there needs its routine at the same place here.
    const Routine routine = ROUTINES[conv->order - 1];
    for (u32 l = 0; l < levelCount; ++l) {
        // Position and sizes halve per level: on a 256-pixel page, a band at row 64 lands at row
        // 16 of level 2, where the pitch is 64.
        const u32 pitch = std::max(destWidth >> l, 1u);
        const Band band{source[l], std::max(bandDims[0] >> l, 1u), std::max(bandDims[1] >> l, 1u)};
        u8* at = dest[l] + bytesPerPixel * ((y >> l) * pitch + (x >> l));
        routine(at, pitch, band, ramp, bytesPerPixel);
    }
}
