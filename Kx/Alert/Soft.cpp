// Software rasteriser primitives.
#include "Kx/Alert/Soft.h"

#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Assert.h"

namespace {

struct Channels {
    u32 b, g, r, a;
};

Channels Split(SoftColor c) {
    return {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24};
}

// False for an empty rectangle; otherwise asserts that it lies inside the canvas.
bool Usable(const SoftCanvas& canvas, const SoftRect& rect) {
    // Tested before the asserts, so an empty rectangle may lie anywhere, even on a canvas whose
    // bits are null.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return false;
    ASSERTMSG(canvas.bits, "m_bits");
    ASSERTMSG(rect.left >= 0 && rect.top >= 0 && rect.right <= (i32)canvas.width && rect.bottom <= (i32)canvas.height,
              "rect inside the canvas");
    return true;
}

u8* Pixel(SoftCanvas& canvas, i32 x, i32 y) {
    // Rows follow each other without padding at three bytes a pixel: with a width of 8, pixel (2,
    // 1) is at (1 * 8 + 2) * 3 = 30. The coordinates must already lie inside the canvas; callers
    // get that from Usable.
    return canvas.bits + ((size_t)y * canvas.width + (size_t)x) * 3;
}

// The blend of one colour as a table per channel: result of every destination value, so
// that a pixel costs three lookups.
struct Blender {
    u8 table[3][256];
    explicit Blender(SoftColor c) {
        const Channels ch = Split(c);
        const u32 src[3] = {ch.b, ch.g, ch.r};
        for (int k = 0; k < 3; ++k) {
            // Alpha 128 with source 200 over 100 gives (25600 + 128 + 12700) / 255 = 150. Alpha 0
            // returns d unchanged and alpha 255 returns the source. The largest possible sum,
            // 65153, still divides to 255, so the cast to u8 loses nothing.
            const u32 pre = src[k] * ch.a + 128;
            for (u32 d = 0; d < 256; ++d)
                table[k][d] = (u8)((pre + d * (255 - ch.a)) / 255);
        }
    }
    void Apply(u8* p) const {
        p[0] = table[0][p[0]];
        p[1] = table[1][p[1]];
        p[2] = table[2][p[2]];
    }
};

// Blends the colour over columns [x0, x1) of rows [y0, y1), all relative to the rectangle and
// clamped to it.
void Span(SoftCanvas& canvas, const SoftRect& rect, const Blender& blend, i32 x0, i32 x1, i32 y0, i32 y1) {
    const i32 w = rect.right - rect.left, h = rect.bottom - rect.top;
    // Callers pass plain band edges such as h - s, which can fall outside a small rectangle.
    // Clamping shortens or empties those spans, so the bands need no size checks of their own.
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > w ? w : x1;
    y1 = y1 > h ? h : y1;
    if (x0 >= x1 || y0 >= y1)
        return;
    for (i32 y = y0; y < y1; ++y) {
        u8* p = Pixel(canvas, rect.left + x0, rect.top + y);
        u8* end = p + (size_t)(x1 - x0) * 3;
        for (; p < end; p += 3)
            blend.Apply(p);
    }
}

u8 Clamp255(i32 v) {
    return (u8)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Each channel saturates by itself, so a large delta cannot carry into its neighbour, and alpha is
// kept: 0x80F01005 with a delta of 32 gives 0x80FF3025.
SoftColor Shift(SoftColor c, i32 delta) {
    const Channels ch = Split(c);
    return (ch.a << 24) | ((u32)Clamp255((i32)ch.r + delta) << 16) | ((u32)Clamp255((i32)ch.g + delta) << 8) |
           Clamp255((i32)ch.b + delta);
}

SoftColor Halve(SoftColor c) {
    // The shift pushes the low bit of each channel into the top of the one below it, and the 7F
    // mask clears that bit again: 0x80FF0301 becomes 0x807F0100, alpha unchanged.
    return (c & 0xFF000000u) | ((c >> 1) & 0x007F7F7Fu);
}

// Shared stepping of the picture primitives: calls op(pixel, texel colour) for every texel of
// every whole 4 x 4 step.
template <typename Op>
void EachTexel(SoftCanvas& canvas, const SoftRect& rect, const SoftPicture& picture, const u8* blocks, Op op) {
    ASSERTMSG(canvas.bits, "m_bits");
    // A picture under 4 texels in either direction has no whole block; the return below then also
    // keeps the modulo operations from dividing by zero.
    const u32 bw = picture.width / 4, bh = picture.height / 4;
    if (!Usable(canvas, rect) || !bw || !bh || !blocks)
        return;
    const i32 w = rect.right - rect.left, h = rect.bottom - rect.top;
    u8 colours[4][4];
    u8 indexes[16];
    // Columns and rows left over after the last whole step stay untouched: a 10 x 10 rectangle is
    // drawn only in its first 8 x 8 pixels.
    for (i32 y = 0, by = 0; y + 4 <= h; y += 4, ++by) {
        // The modulo repeats the picture when the rectangle is larger than it: with bh = 2, block
        // rows 0, 1, 2, 3 read source rows 0, 1, 0, 1. Blocks take 8 bytes each, and the data
        // comes from the blocks argument, not from picture.data.
        const u8* row = blocks + (size_t)((u32)by % bh) * bw * 8;
        for (i32 x = 0, bx = 0; x + 4 <= w; x += 4, ++bx) {
            SoftDecodeBlock(row + (size_t)((u32)bx % bw) * 8, colours, indexes);
            for (i32 ty = 0; ty < 4; ++ty) {
                u8* p = Pixel(canvas, rect.left + x, rect.top + y + ty);
                for (i32 tx = 0; tx < 4; ++tx, p += 3)
                    op(p, colours[indexes[ty * 4 + tx]]);
            }
        }
    }
}

}  // namespace

void SoftPixelBlend(u8* pixel, SoftColor colour) {
    // This fills a whole 768-entry table for one pixel, so code that blends many pixels should
    // share one Blender, as the rectangle primitives do.
    Blender(colour).Apply(pixel);
}

void SoftFillRect(SoftCanvas& canvas, SoftColor colour, const SoftRect& rect) {
    if (!Usable(canvas, rect))
        return;
    Span(canvas, rect, Blender(colour), 0, rect.right - rect.left, 0, rect.bottom - rect.top);
}

void SoftFrameRect(SoftCanvas& canvas, SoftColor colour, const SoftRect& rect, i32 t) {
    if (!Usable(canvas, rect) || t <= 0)
        return;
    const i32 w = rect.right - rect.left, h = rect.bottom - rect.top;
    const Blender blend(colour);
    if (t >= w) {
        Span(canvas, rect, blend, 0, w, 0, h);
        return;
    }
    // The four bands must not overlap, or a translucent colour would be blended twice there. For h
    // = 5 and t = 3 the top takes 3 rows, the middle none and the bottom 2; for w = 10 and t = 6
    // the right side shrinks to 4 columns.
    const i32 topRows = t < h ? t : h;
    const i32 middle = h - 2 * t > 0 ? h - 2 * t : 0;
    const i32 right = t < w - t ? t : w - t;
    Span(canvas, rect, blend, 0, w, 0, topRows);
    Span(canvas, rect, blend, 0, t, topRows, topRows + middle);
    Span(canvas, rect, blend, w - right, w, topRows, topRows + middle);
    Span(canvas, rect, blend, 0, w, topRows + middle, h);
}

void SoftDottedRect(SoftCanvas& canvas, SoftColor colour, const SoftRect& rect) {
    if (!Usable(canvas, rect))
        return;
    const i32 w = rect.right - rect.left, h = rect.bottom - rect.top;
    const Blender blend(colour);
    auto dottedRow = [&](i32 y) {
        // Dots fall on odd columns and stop before the last one, and the sides below also start at
        // row 1, so the four corners stay untouched and no pixel is blended twice.
        for (i32 x = 1; x + 1 < w; x += 2)
            blend.Apply(Pixel(canvas, rect.left + x, rect.top + y));
    };
    dottedRow(0);
    for (i32 y = 1; y < h - 1; y += 2) {
        blend.Apply(Pixel(canvas, rect.left, rect.top + y));
        if (w > 1)  // one column is its own last pixel: blended once
            blend.Apply(Pixel(canvas, rect.left + w - 1, rect.top + y));
    }
    if (h > 1)
        dottedRow(h - 1);
}

// Splits the box into a left band of t columns, a right band of s columns and the middle between
// them. For 20 x 10 with t = s = 2, the middle is light in rows 0-1, plain in rows 2-7, dark in
// row 8 and half-dark in row 9; the left band covers rows 0-8 and the right band starts at row 1.
void SoftBevelBox(SoftCanvas& canvas, SoftColor colour, const SoftRect& rect, i32 t, i32 s, i32 lightDelta,
                  i32 darkDelta) {
    if (!Usable(canvas, rect))
        return;
    const i32 w = rect.right - rect.left, h = rect.bottom - rect.top;
    const Blender light(Shift(colour, lightDelta));
    const Blender dark(Shift(colour, darkDelta));
    const Blender halfDark(Halve(Shift(colour, darkDelta)));
    const Blender inside(colour);
    // A shadow thicker than one pixel gives its outermost row and column to the half-dark colour;
    // a shadow of one pixel is plain dark throughout.
    const i32 s1 = s > 1 ? 1 : 0;

    // Left band: the light edge runs one row into the bottom band.
    Span(canvas, rect, light, 0, t, 0, h - s + (s > 0 ? 1 : 0));
    if (t + s < w) {
        Span(canvas, rect, light, t, w - s, 0, t);
        Span(canvas, rect, inside, t, w - s, t, h - s);
        Span(canvas, rect, dark, t, w - s, h - s, h - s1);
        if (s1)
            Span(canvas, rect, halfDark, t, w - s, h - 1, h);
    }
    if (t < w) {
        // Right band: the dark edge runs one row into the top band.
        const i32 first = t - 1 > 0 ? t - 1 : 0;
        const i32 last = h - 1 - s1;  // inclusive
        Span(canvas, rect, dark, w - s, w - s + (s - s1), first, last + 1);
        if (s1) {
            Span(canvas, rect, halfDark, w - 1, w, first, last + 1);
            Span(canvas, rect, halfDark, w - s, w, h - 1, h);
        }
    }
}

void SoftDrawText(SoftCanvas& canvas, SoftColor colour, const SoftRect& rect, u32 flags, const char* text) {
    if (!text || !*text || !Usable(canvas, rect) || !canvas.window)
        return;
    // Large wins over medium, and underline over bold, when both flags are set. Large bold text
    // takes fonts[2 * 3 + 1], entry 7; a negative entry draws nothing.
    const u32 size = (flags & TEXT_FLAG_LARGE) ? 2 : (flags & TEXT_FLAG_MEDIUM) ? 1 : 0;
    const u32 style = (flags & TEXT_FLAG_UNDERLINE) ? 2 : (flags & TEXT_FLAG_BOLD) ? 1 : 0;
    const int slotValue = canvas.fonts[size * 3 + style];
    if (slotValue < 0)
        return;
    const u32 slot = (u32)slotValue;
    const u8 bgr[3] = {(u8)(colour & 0xFF), (u8)((colour >> 8) & 0xFF), (u8)((colour >> 16) & 0xFF)};
    OsRect r = {rect.left, rect.top, rect.right, rect.bottom};
    // Keeps the alignment and wrap bits; the style and size bits have already gone into the slot.
    const u32 lineFlags = flags & 0x1F;
    // Without wrapping one line is drawn, and whatever text remains after it is dropped.
    if (!(flags & TEXT_FLAG_WRAP)) {
        const char* next;
        OsWindowDrawTextLine(canvas.window, slot, bgr, r, lineFlags, text, &next);
        return;
    }
    const i32 fontHeight = (i32)OsWindowGetFontHeight(canvas.window, slot);
    // With a font height of 12 and a gap of 2, a box 40 high takes lines at 0, 14 and 28, the last
    // ending exactly at 40. The gap below the final line does not have to fit.
    const i32 step = fontHeight + (i32)OsWindowGetLineGap(canvas.window, slot);
    // The first line, then only whole lines inside the box: a text longer than its box is cut
    // there, never drawn over what lies below it.
    for (bool first = true; *text && r.top < r.bottom && (first || r.top + fontHeight <= r.bottom); first = false) {
        const char* next;
        OsWindowDrawTextLine(canvas.window, slot, bgr, r, lineFlags, text, &next);
        // A line that takes nothing (no font, a rectangle narrower than one character) ends
        // the text rather than repeating forever.
        if (next == text || step <= 0)
            break;
        text = next;
        r.top += step;
    }
}

void SoftDecodeBlock(const u8* block, u8 colours[4][4], u8 indexes[16]) {
    const u32 c0 = (u32)block[0] | ((u32)block[1] << 8);
    const u32 c1 = (u32)block[2] | ((u32)block[3] << 8);
    auto expand = [](u32 c, u8* out) {
        // The top bits of each field are repeated in its low bits, so the full range is reached: a
        // 5-bit 31 becomes 248 + 7 = 255, 16 becomes 132, and 0 stays 0.
        const u32 r5 = (c >> 11) & 31, g6 = (c >> 5) & 63, b5 = c & 31;
        out[0] = (u8)(b5 * 8 + b5 / 4);
        out[1] = (u8)(g6 * 4 + g6 / 16);
        out[2] = (u8)(r5 * 8 + r5 / 4);
        out[3] = 255;
    };
    expand(c0, colours[0]);
    expand(c1, colours[1]);
    // The order of the two stored colours selects the mode. A larger first colour gives two blends
    // at one and two thirds; otherwise, equal colours included, entry 2 is the average and entry 3
    // is transparent.
    if (c1 < c0) {
        for (int k = 0; k < 3; ++k) {
            colours[2][k] = (u8)((2 * colours[0][k] + colours[1][k] + 1) / 3);
            colours[3][k] = (u8)((colours[0][k] + 2 * colours[1][k] + 1) / 3);
        }
        colours[2][3] = colours[3][3] = 255;
    } else {
        for (int k = 0; k < 3; ++k) {
            colours[2][k] = (u8)((colours[0][k] + colours[1][k] + 1) / 2);
            colours[3][k] = 0;
        }
        colours[2][3] = 255;
        colours[3][3] = 0;
    }
    // Two bits per texel, lowest first. EachTexel reads them as ty * 4 + tx, so byte 4 of the
    // block holds the top row.
    const u32 bits = (u32)block[4] | ((u32)block[5] << 8) | ((u32)block[6] << 16) | ((u32)block[7] << 24);
    for (u32 i = 0; i < 16; ++i)
        indexes[i] = (u8)((bits >> (2 * i)) & 3);
}

void SoftDrawPicture(SoftCanvas& canvas, const SoftRect& rect, const SoftPicture& picture, const u8* blocks) {
    EachTexel(canvas, rect, picture, blocks, [](u8* p, const u8* c) {
        if (c[3]) {
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    });
}

void SoftMultiplyPicture(SoftCanvas& canvas, const SoftRect& rect, const SoftPicture& picture, const u8* blocks) {
    // A transparent texel leaves the canvas as it is.
    EachTexel(canvas, rect, picture, blocks, [](u8* p, const u8* c) {
        if (c[3]) {
            // A white texel leaves the channel as it was and a black one clears it; 128 over 100
            // gives (12800 + 128) / 255 = 50.
            p[0] = (u8)((c[0] * p[0] + 128) / 255);
            p[1] = (u8)((c[1] * p[1] + 128) / 255);
            p[2] = (u8)((c[2] * p[2] + 128) / 255);
        }
    });
}

void SoftFillPattern(SoftCanvas& canvas, const SoftRect& rect, const u8* colours, u32 count) {
    ASSERTMSG(canvas.bits, "m_bits");
    if (!count || !colours || !Usable(canvas, rect))
        return;
    const i32 w = rect.right - rect.left;
    for (i32 y = rect.top; y < rect.bottom; ++y) {
        u8* p = Pixel(canvas, rect.left, y);
        for (i32 x = 0; x < w; ++x, p += 3) {
            // The colour depends on the column counted from the rectangle's left edge, so the
            // pattern forms vertical stripes: with a count of 3, columns 0, 3 and 6 share the
            // first colour.
            const u8* c = colours + (size_t)((u32)x % count) * 4;
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    }
}

void SoftDrawGlint(SoftCanvas& canvas, const SoftRect& rect, SoftColor top, SoftColor high, SoftColor low,
                   u32 phase) {
    ASSERTMSG(canvas.bits, "m_bits");
    if (!Usable(canvas, rect))
        return;
    // Only the colour channels count here; the alpha of the three colours is not used. The ramp
    // rises from 0 to top - high, and stays 0 in a channel where top is below high.
    const Channels t = Split(top), hi = Split(high), lo = Split(low);
    const u32 tc[3] = {t.b, t.g, t.r}, hc[3] = {hi.b, hi.g, hi.r}, lc[3] = {lo.b, lo.g, lo.r};
    u8 ramp[64][3];
    for (u32 k = 0; k < 64; ++k)
        for (int c = 0; c < 3; ++c)
            ramp[k][c] = (u8)(tc[c] >= hc[c] ? (tc[c] - hc[c]) * k / 63 : 0);
    // Signed 64-bit, so subtracting 127 and the row from a small phase goes below zero instead of
    // wrapping, and the clamp to column 0 works.
    const i64 ph = (i64)phase;
    const i32 w = rect.right - rect.left, h = rect.bottom - rect.top;
    for (i32 y = 0; y < h; ++y) {
        // Only x with phase - 128 < x + y < phase.
        i64 x0 = ph - 127 - y, x1 = ph - y;  // [x0, x1)
        if (x0 < 0)
            x0 = 0;
        if (x1 > w)
            x1 = w;
        for (i64 x = x0; x < x1; ++x) {
            u8* p = Pixel(canvas, rect.left + (i32)x, rect.top + y);
            // A pixel is brightened only when its three channels all lie between low and high,
            // inclusive, so anything drawn in other colours keeps its look as the band passes.
            bool inRange = true;
            for (int c = 0; c < 3; ++c)
                inRange = inRange && p[c] >= lc[c] && p[c] <= hc[c];
            if (!inRange)
                continue;
            // The distance from the middle of the diagonal band. With phase 100, row 0 peaks at x
            // = 36, where a pixel equal to high becomes exactly top; brightness falls off evenly
            // on both sides.
            i64 d = x + y + 64 - ph;
            d = d < 0 ? -d : d;
            if (d > 63)
                d = 63;
            const u8* add = ramp[63 - d];
            for (int c = 0; c < 3; ++c) {
                const u32 v = p[c] + add[c];
                p[c] = (u8)(v > 255 ? 255 : v);
            }
        }
    }
}
