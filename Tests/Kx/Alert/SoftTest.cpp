// The rasteriser against per-pixel references written from the drawing rules, on tables of
// the cases that matter and on random inputs.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "Kx/Alert/Soft.h"

namespace SoftTests {

namespace {

// Checks the software rasteriser by drawing everything twice: once with the Soft call and once
// with a slow reference that decides pixel by pixel. The two canvases start from the same seed,
// because blending reads what is already there, and their whole buffers are then compared, so a
// write outside the rectangle fails too. Most shapes are built from predicates laid one after
// another, while pictures and glints have loops of their own. Hand-written maps and fixed numbers
// stand beside the random rounds to catch a mistake that both sides share.
struct Canvas {
    u32 w, h;
    std::vector<u8> bits;
    // Points into bits, so that vector must not be reallocated while this is in use, and a copied
    // Canvas would still draw into the buffer of the one it was copied from.
    SoftCanvas canvas;
    Canvas(u32 width, u32 height, u32 seed = 0) : w(width), h(height), bits((size_t)width * height * 3) {
        std::mt19937 rng(seed);
        // Seed 0 gives a black canvas for tests that count or name exact values. Any other seed
        // gives repeatable noise, on which a stray or doubled blend shows.
        for (u8& b : bits)
            b = seed ? (u8)rng() : 0;
        canvas = {bits.data(), {0, 1, 2, 3, 4, 5, 6, 7, 8}, w, h, nullptr};
    }
    u8* At(i32 x, i32 y) { return &bits[((size_t)y * w + (size_t)x) * 3]; }
};

// Adding 128 before the division rounds the result: 255 over 0 at alpha 128 is (32640 + 128) / 255
// = 128. Alpha 0 returns dst and alpha 255 returns src exactly, and the largest sum, 65153, still
// divides to 255.
u8 RefBlend(u32 src, u32 dst, u32 a) {
    return (u8)((src * a + dst * (255 - a) + 128) / 255);
}

// The colour holds alpha in its top byte, then red, green and blue, while the canvas stores blue
// first. The pixel is blended in place, so a second call on it blends again.
void RefPixel(u8* p, u32 colour) {
    const u32 a = colour >> 24;
    p[0] = RefBlend(colour & 0xFF, p[0], a);
    p[1] = RefBlend((colour >> 8) & 0xFF, p[1], a);
    p[2] = RefBlend((colour >> 16) & 0xFF, p[2], a);
}

using Inside = std::function<bool(i32 x, i32 y)>;  // offsets within the rectangle

// Blends the colour over every pixel of the rectangle the predicate selects.
void RefLayer(Canvas& c, const SoftRect& r, u32 colour, const Inside& inside) {
    // A rectangle whose right or bottom does not exceed its left or top runs no iteration and
    // draws nothing.
    for (i32 y = 0; y < r.bottom - r.top; ++y)
        for (i32 x = 0; x < r.right - r.left; ++x)
            if (inside(x, y))
                RefPixel(c.At(r.left + x, r.top + y), colour);
}

SoftRect RandomRect(std::mt19937& rng, u32 w, u32 h) {
    i32 l = (i32)(rng() % w), t = (i32)(rng() % h);
    i32 r = l + (i32)(rng() % (w - (u32)l + 1)), b = t + (i32)(rng() % (h - (u32)t + 1));
    return {l, t, r, b};
}

// One predicate covers all four sides, so a corner pixel is blended once even with a translucent
// colour.
void RefFrame(Canvas& c, const SoftRect& r, u32 colour, i32 t) {
    const i32 w = r.right - r.left, h = r.bottom - r.top;
    RefLayer(c, r, colour, [&](i32 x, i32 y) {
        if (t <= 0)
            return false;
        if (t >= w)
            return true;
        // The bottom band starts where the middle ends. With h = 6 and t = 4 the top takes 4 rows,
        // the middle none and the bottom the 2 that remain, so the frame becomes a full rectangle.
        const i32 topRows = std::min(t, h), middle = std::max(h - 2 * t, 0);
        if (y < topRows || y >= topRows + middle)
            return true;
        // The right band is cut to the columns the left one leaves: for w = 10 and t = 7 it starts
        // at 10 - 3 = 7.
        return x < t || x >= w - std::min(t, w - t);
    });
}

// Dots sit on odd offsets, so corners stay empty. The x + 1 < w test keeps the last column out of
// the edge rows: a width of 5 has dots at 1 and 3, a width of 4 only at 1.
void RefDotted(Canvas& c, const SoftRect& r, u32 colour) {
    const i32 w = r.right - r.left, h = r.bottom - r.top;
    RefLayer(c, r, colour, [&](i32 x, i32 y) {
        const bool edgeRow = y == 0 || (y == h - 1 && h > 1);
        if (edgeRow)
            return x % 2 == 1 && x + 1 < w;
        return y % 2 == 1 && (x == 0 || x == w - 1);
    });
}

// Each channel is clamped by itself and alpha is kept: 0x80 with 64 added gives 0xC0, and 0xF0
// stops at 0xFF.
u32 Shifted(u32 c, int d) {
    auto ch = [&](int s) { return (u32)std::clamp((int)((c >> s) & 0xFF) + d, 0, 255) << s; };
    return (c & 0xFF000000u) | ch(16) | ch(8) | ch(0);
}

// T is the thickness of the light left and top bands, S that of the dark right and bottom ones.
// Layers are blended in this order, which matters where bands overlap in a narrow rectangle.
void RefBevel(Canvas& c, const SoftRect& r, u32 colour, i32 T, i32 S, int light, int dark) {
    const i32 W = r.right - r.left, H = r.bottom - r.top;
    const u32 lightC = Shifted(colour, light), darkC = Shifted(colour, dark);
    // The shift halves all three channels at once, and the mask drops the bit that each one would
    // pass to its neighbour: 0x404040 becomes 0x202020.
    const u32 halfC = (darkC & 0xFF000000u) | ((darkC >> 1) & 0x7F7F7F);
    // From S = 2 on, the outermost row and column of the shadow are half-dark, and this 1 takes
    // them out of the dark layers.
    const i32 s1 = S > 1 ? 1 : 0;
    // The light left band runs one row into the shadow: with H = 10 and S = 2 it covers rows 0 to
    // 8 and leaves row 9 alone.
    RefLayer(c, r, lightC, [&](i32 x, i32 y) { return x < T && y < H - S + (S > 0 ? 1 : 0); });
    if (T + S < W) {
        auto mid = [&](i32 x) { return x >= T && x < W - S; };
        RefLayer(c, r, lightC, [&](i32 x, i32 y) { return mid(x) && y < T; });
        RefLayer(c, r, colour, [&](i32 x, i32 y) { return mid(x) && y >= T && y < H - S; });
        RefLayer(c, r, darkC, [&](i32 x, i32 y) { return mid(x) && y >= H - S && y < H - s1; });
        if (S > 1)
            RefLayer(c, r, halfC, [&](i32 x, i32 y) { return mid(x) && y == H - 1; });
    }
    // The right band starts at row T - 1, so with T = 2 row 0 stays untouched there. With S > 1,
    // last stops above the bottom row, which has its own layer below, so the corner pixel is not
    // blended twice.
    if (T < W) {
        const i32 first = std::max(T - 1, 0), last = H - 1 - s1;
        RefLayer(c, r, darkC, [&](i32 x, i32 y) { return y >= first && y <= last && x >= W - S && x < W - s1; });
        if (S > 1) {
            RefLayer(c, r, halfC, [&](i32 x, i32 y) { return y >= first && y <= last && x == W - 1; });
            RefLayer(c, r, halfC, [&](i32 x, i32 y) { return y == H - 1 && x >= W - S; });
        }
    }
}

// One DXT1 texel from the text's rules: blue, green, red, opaque.
struct Texel {
    u8 b, g, r;
    bool opaque;
};

// Both end colours are stored low byte first. The indexes take two bits a texel, row by row from
// the lowest bit, so texel (1, 2) is at bit 2 * (4 * 2 + 1) = 18.
Texel RefTexel(const u8* block, u32 tx, u32 ty) {
    const u32 c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
    const u32 idx = ((block[4] | (block[5] << 8) | (block[6] << 16) | ((u32)block[7] << 24)) >> (2 * (4 * ty + tx))) & 3;
    // The channel's high bits are repeated in the low ones so that the full range is reached: 31
    // gives 248 + 7 = 255, and for green 63 gives 252 + 3 = 255.
    auto r8 = [](u32 c) { u32 v = (c >> 11) & 31; return v * 8 + v / 4; };
    auto g8 = [](u32 c) { u32 v = (c >> 5) & 63; return v * 4 + v / 16; };
    auto b8 = [](u32 c) { u32 v = c & 31; return v * 8 + v / 4; };
    // The mode comes from comparing the raw 16-bit colours, and equal ones count as three-colour
    // mode. There index 2 is the rounded middle of the two and index 3 returns -1 for transparent.
    auto pick = [&](u32 (*f)(u32)) -> int {
        const u32 a = f(c0), b = f(c1);
        switch (idx) {
            case 0: return (int)a;
            case 1: return (int)b;
            case 2: return (int)(c1 < c0 ? (2 * a + b + 1) / 3 : (a + b + 1) / 2);
            default: return c1 < c0 ? (int)((a + 2 * b + 1) / 3) : -1;
        }
    };
    const int r = pick(r8), g = pick(g8), b = pick(b8);
    // All channels share one index and one mode, so red alone tells whether the texel is
    // transparent.
    if (r < 0)
        return {0, 0, 0, false};
    return {(u8)b, (u8)g, (u8)r, true};
}

void RefPicture(Canvas& c, const SoftRect& r, const SoftPicture& pic, const u8* blocks, bool multiply) {
    const i32 W = r.right - r.left, H = r.bottom - r.top;
    const u32 bw = pic.width / 4, bh = pic.height / 4;
    for (i32 y = 0; y < H; ++y)
        for (i32 x = 0; x < W; ++x) {
            // Only whole 4 x 4 cells are drawn: a width of 10 fills columns 0 to 7 and leaves the
            // last two as they were.
            if ((x / 4) * 4 + 4 > W || (y / 4) * 4 + 4 > H)
                continue;
            // The picture repeats from the rectangle's corner. With 8 pixels of width, bw is 2,
            // and x = 9 falls in cell 2, which is block 0 again. A block takes 8 bytes.
            const u8* block = blocks + (((u32)(y / 4) % bh) * bw + ((u32)(x / 4) % bw)) * 8;
            const Texel t = RefTexel(block, (u32)x % 4, (u32)y % 4);
            if (!t.opaque)
                continue;
            u8* p = c.At(r.left + x, r.top + y);
            if (multiply) {
                // A white texel leaves the canvas as it is, since (255 * p + 128) / 255 is p, and
                // a black one makes it black.
                p[0] = (u8)((t.b * p[0] + 128) / 255);
                p[1] = (u8)((t.g * p[1] + 128) / 255);
                p[2] = (u8)((t.r * p[2] + 128) / 255);
            } else {
                p[0] = t.b, p[1] = t.g, p[2] = t.r;
            }
        }
}

void RefGlint(Canvas& c, const SoftRect& r, u32 top, u32 high, u32 low, u32 phase) {
    for (i32 y = 0; y < r.bottom - r.top; ++y)
        for (i32 x = 0; x < r.right - r.left; ++x) {
            const i64 s = x + y;
            // The band is the diagonals with x + y strictly between phase - 128 and phase. The
            // signed type matters, as phase - 128 would wrap for a small unsigned phase.
            if (!((i64)phase - 128 < s && s < (i64)phase))
                continue;
            u8* p = c.At(r.left + x, r.top + y);
            // All three channels must lie within low..high before any of them is changed, so a
            // pixel is brightened as a whole or left alone.
            bool in = true;
            for (int k = 0; k < 3; ++k) {
                const u32 lo = (low >> (8 * k)) & 0xFF, hi = (high >> (8 * k)) & 0xFF;
                in = in && p[k] >= lo && p[k] <= hi;
            }
            if (!in)
                continue;
            // The distance is measured from the diagonal x + y = phase - 64 and reaches 63 on the
            // band's outermost diagonals, where the gain is zero.
            const i64 d = std::min<i64>(std::llabs(s + 64 - (i64)phase), 63);
            for (int k = 0; k < 3; ++k) {
                const u32 tc = (top >> (8 * k)) & 0xFF, hc = (high >> (8 * k)) & 0xFF;
                // The subtraction is unsigned, so each channel of top must be at least that of
                // high. As p is at most high here, the sum cannot pass top and fits a byte.
                p[k] = (u8)(p[k] + (tc - hc) * (u32)(63 - d) / 63);
            }
        }
}

TEST(SoftBlend, EndsAndMiddle) {
    struct Case {
        u32 alpha, src, dst, want;
    } cases[] = {{255, 200, 17, 200}, {255, 0, 255, 0}, {0, 200, 17, 17}, {0, 255, 0, 0}, {128, 255, 0, 128}};
    for (const Case& k : cases)
        EXPECT_EQ(SoftBlend(k.src, k.dst, k.alpha), k.want) << k.alpha << " " << k.src << " " << k.dst;
    // Every pair of channels against the formula.
    for (u32 a : {0u, 1u, 127u, 128u, 192u, 254u, 255u})
        for (u32 s = 0; s < 256; s += 5)
            for (u32 d = 0; d < 256; d += 3)
                ASSERT_EQ(SoftBlend(s, d, a), (s * a + d * (255 - a) + 128) / 255);
}

// The fixed seed replays the same 400 rounds, 100 for each of the four shapes. Alpha is random
// too, so a pixel blended twice by one side only shows up.
TEST(SoftRaster, RandomAgainstReference) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round) {
        const u32 w = 4 + rng() % 29, h = 1 + rng() % 24;
        Canvas got(w, h, (u32)round + 1), want(w, h, (u32)round + 1);
        const SoftRect r = RandomRect(rng, w, h);
        const u32 colour = (u32)rng();
        const int kind = round % 4;
        if (kind == 0) {
            SoftFillRect(got.canvas, colour, r);
            RefLayer(want, r, colour, [](i32, i32) { return true; });
        } else if (kind == 1) {
            // Thickness runs from 0 to 11, which takes in frames that draw nothing and frames
            // thicker than the rectangle.
            const i32 t = (i32)(rng() % 12);
            SoftFrameRect(got.canvas, colour, r, t);
            RefFrame(want, r, colour, t);
        } else if (kind == 2) {
            SoftDottedRect(got.canvas, colour, r);
            RefDotted(want, r, colour);
        } else {
            const i32 T = (i32)(rng() % 4), S = (i32)(rng() % 4);
            // Light runs from -64 to 64 and dark from -64 to 0, so the light edge may also be
            // darker than the face.
            const int light = (int)(rng() % 129) - 64, dark = -(int)(rng() % 65);
            SoftBevelBox(got.canvas, colour, r, T, S, light, dark);
            RefBevel(want, r, colour, T, S, light, dark);
        }
        ASSERT_EQ(got.bits, want.bits) << "round " << round << " kind " << kind << " rect " << r.left << ","
                                       << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(SoftRaster, FrameThickerThanHalfFillsAndEmptyDrawsNothing) {
    struct Case {
        SoftRect r;
        i32 t;
        bool full;
    } cases[] = {
        {{0, 0, 20, 6}, 4, true},    // t over H / 2
        {{0, 0, 20, 6}, 3, true},    // exactly half: the bands meet
        {{0, 0, 6, 20}, 6, true},    // t = W
        {{0, 0, 6, 20}, 9, true},    // t over W
        {{0, 0, 20, 20}, 2, false},  // an ordinary frame
    };
    // The canvas starts black, so counting blue bytes of 0x30 gives the covered area. The last
    // case fills 400 - 16 * 16 = 144 of 400 pixels and so is not full.
    for (const Case& k : cases) {
        Canvas c(20, 20);
        SoftFrameRect(c.canvas, 0xff102030, k.r, k.t);
        u32 filled = 0;
        for (i32 y = k.r.top; y < k.r.bottom; ++y)
            for (i32 x = k.r.left; x < k.r.right; ++x)
                filled += c.At(x, y)[0] == 0x30;
        const u32 area = (u32)((k.r.right - k.r.left) * (k.r.bottom - k.r.top));
        EXPECT_EQ(filled == area, k.full) << k.t;
    }
    // No width or height: nothing, wherever the rectangle lies.
    Canvas c(8, 8, 7);
    const std::vector<u8> before = c.bits;
    // These have no width, no height, a right edge left of the left one, and the same again beyond
    // the 8 x 8 canvas, where a single write would be out of bounds.
    for (SoftRect r : {SoftRect{3, 3, 3, 7}, SoftRect{3, 3, 7, 3}, SoftRect{5, 5, 2, 9}, SoftRect{50, 50, 40, 60}}) {
        SoftFillRect(c.canvas, 0xffffffff, r);
        SoftFrameRect(c.canvas, 0xffffffff, r, 1);
        SoftDottedRect(c.canvas, 0xffffffff, r);
        SoftBevelBox(c.canvas, 0xffffffff, r, 1, 2, 64, -64);
    }
    EXPECT_EQ(c.bits, before);
}

TEST(SoftRaster, BevelTenByTenMap) {
    // T = 1, S = 2 on 10 x 10 of an opaque colour: L light, C colour, D dark, H half-dark, . untouched.
    const char* const map[10] = {
        "LLLLLLLLDH", "LCCCCCCCDH", "LCCCCCCCDH", "LCCCCCCCDH", "LCCCCCCCDH",
        "LCCCCCCCDH", "LCCCCCCCDH", "LCCCCCCCDH", "LDDDDDDDDH", ".HHHHHHHHH",
    };
    const u32 colour = 0xff808080;
    Canvas c(10, 10);
    SoftBevelBox(c.canvas, colour, {0, 0, 10, 10}, 1, 2, 64, -64);
    for (i32 y = 0; y < 10; ++y)
        for (i32 x = 0; x < 10; ++x) {
            const u8 v = c.At(x, y)[0];
            const char want = map[y][x];
            // Shifting 0x80 by 64 either way gives 0xC0 and 0x40, and half of the dark is 0x20. An
            // untouched pixel keeps the canvas's 0.
            const u8 expect = want == 'L' ? 0xC0 : want == 'C' ? 0x80 : want == 'D' ? 0x40 : want == 'H' ? 0x20 : 0;
            EXPECT_EQ(v, expect) << "row " << y << " column " << x;
        }
    // With T = 2 row 0 of the right band stays untouched as well.
    Canvas c2(10, 10);
    SoftBevelBox(c2.canvas, colour, {0, 0, 10, 10}, 2, 2, 64, -64);
    EXPECT_EQ(c2.At(8, 0)[0], 0);
    EXPECT_EQ(c2.At(9, 0)[0], 0);
    EXPECT_EQ(c2.At(8, 1)[0], 0x40);
    // Every T, S in 0..3 on 10 x 10 against the reference, over a busy background.
    for (i32 T = 0; T < 4; ++T)
        for (i32 S = 0; S < 4; ++S) {
            // The colour's alpha is 0xC0, so bands that overlap or are painted in another order
            // give different bytes.
            Canvas got(10, 10, 9), want(10, 10, 9);
            SoftBevelBox(got.canvas, 0xc0a08060, {0, 0, 10, 10}, T, S, 64, -64);
            RefBevel(want, {0, 0, 10, 10}, 0xc0a08060, T, S, 64, -64);
            EXPECT_EQ(got.bits, want.bits) << "T " << T << " S " << S;
        }
}

TEST(SoftRaster, DottedRectsUpToFive) {
    for (i32 w = 0; w <= 5; ++w)
        for (i32 h = 0; h <= 5; ++h) {
            // The rectangle starts at (1, 1) and ends at 6 at most, which leaves noise on all
            // sides to reveal a dot outside it.
            Canvas got(8, 8, 3), want(8, 8, 3);
            SoftDottedRect(got.canvas, 0xff000000, {1, 1, 1 + w, 1 + h});
            RefDotted(want, {1, 1, 1 + w, 1 + h}, 0xff000000);
            EXPECT_EQ(got.bits, want.bits) << w << " x " << h;
        }
    // 5 x 5 spelled out.
    Canvas c(5, 5);
    SoftDottedRect(c.canvas, 0xffffffff, {0, 0, 5, 5});
    const char* const map[5] = {".#.#.", "#...#", ".....", "#...#", ".#.#."};
    for (i32 y = 0; y < 5; ++y)
        for (i32 x = 0; x < 5; ++x)
            EXPECT_EQ(c.At(x, y)[0] == 255, map[y][x] == '#') << x << "," << y;
}

// Writes the layout that RefTexel reads: two colours and then the indexes, low byte first, so the
// lowest index byte is the block's top row.
void PutBlock(u8* out, u16 c0, u16 c1, u32 indexes) {
    out[0] = (u8)c0, out[1] = (u8)(c0 >> 8), out[2] = (u8)c1, out[3] = (u8)(c1 >> 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = (u8)(indexes >> (8 * i));
}

TEST(SoftPicture, Dxt1Modes) {
    u8 colours[4][4], idx[16];
    u8 block[8];
    // Four-colour mode: c0 > c1.
    PutBlock(block, 0xF800, 0x001F, 0xE4E4E4E4);
    SoftDecodeBlock(block, colours, idx);
    EXPECT_EQ(colours[0][2], 255);
    EXPECT_EQ(colours[1][0], 255);
    EXPECT_EQ(colours[2][2], (2 * 255 + 0 + 1) / 3);
    EXPECT_EQ(colours[3][0], (0 + 2 * 255 + 1) / 3);
    EXPECT_EQ(colours[3][3], 255);
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[3], 3);
    // Three-colour mode, also when c0 = c1: index 3 is transparent and leaves the canvas.
    for (u16 c1 : {(u16)0xF800, (u16)0xFFFF}) {
        PutBlock(block, 0xF800, c1, 0xFFFFFFFF);
        SoftDecodeBlock(block, colours, idx);
        EXPECT_EQ(colours[3][3], 0);
        EXPECT_EQ(colours[2][2], (colours[0][2] + colours[1][2] + 1) / 2);
        Canvas c(4, 4, 5);
        const std::vector<u8> before = c.bits;
        SoftPicture pic = {4, 4, 0, nullptr, 8};
        SoftDrawPicture(c.canvas, {0, 0, 4, 4}, pic, block);
        EXPECT_EQ(c.bits, before);
    }
}

TEST(SoftPicture, RandomBlocksRepeatsAndNarrowRects) {
    std::mt19937 rng(77);
    for (int round = 0; round < 120; ++round) {
        const u32 pw = 4 * (1 + rng() % 3), ph = 4 * (1 + rng() % 3);
        // DXT1 packs 16 pixels in 8 bytes, hence half a byte a pixel.
        std::vector<u8> blocks(pw * ph / 2);
        for (size_t i = 0; i < blocks.size(); i += 8) {
            // Both modes and equal end colours turn up.
            const u16 c0 = (u16)rng(), c1 = round % 5 == 0 ? c0 : (u16)rng();
            PutBlock(&blocks[i], c0, c1, (u32)rng());
        }
        const SoftPicture pic = {pw, ph, 0, nullptr, (u32)blocks.size()};
        const u32 w = 4 + rng() % 29, h = 1 + rng() % 24;
        const SoftRect r = RandomRect(rng, w, h);  // often narrower than 4 or larger than the picture
        // Drawing and multiplying alternate, and equal end colours come every fifth round, so both
        // calls meet them.
        const bool multiply = round % 2;
        Canvas got(w, h, (u32)round + 1), want(w, h, (u32)round + 1);
        if (multiply)
            SoftMultiplyPicture(got.canvas, r, pic, blocks.data());
        else
            SoftDrawPicture(got.canvas, r, pic, blocks.data());
        RefPicture(want, r, pic, blocks.data(), multiply);
        ASSERT_EQ(got.bits, want.bits) << "round " << round;
    }
    // Narrower than 4 pixels: nothing at all.
    u8 block[8];
    PutBlock(block, 0xFFFF, 0x0000, 0);
    const SoftPicture pic = {4, 4, 0, nullptr, 8};
    Canvas c(8, 8, 2);
    const std::vector<u8> before = c.bits;
    SoftDrawPicture(c.canvas, {0, 0, 3, 8}, pic, block);
    SoftDrawPicture(c.canvas, {0, 0, 8, 3}, pic, block);
    EXPECT_EQ(c.bits, before);
}

TEST(SoftPattern, StripesAndOneColour) {
    // Four pixels of four bytes, two dark and two light. The pattern counts from the rectangle's
    // left edge and not the canvas's, hence x - 1 in the check.
    const u8 stripes[16] = {0x73, 0x73, 0x73, 0xff, 0x73, 0x73, 0x73, 0xff,
                            0x7d, 0x7d, 0x7d, 0xff, 0x7d, 0x7d, 0x7d, 0xff};
    Canvas c(12, 3, 4);
    SoftFillPattern(c.canvas, {1, 0, 11, 3}, stripes, 4);
    for (i32 y = 0; y < 3; ++y)
        for (i32 x = 1; x < 11; ++x)
            EXPECT_EQ(c.At(x, y)[1], ((x - 1) % 4) < 2 ? 0x73 : 0x7d) << x << "," << y;
    // The fourth byte is 0 here and 0xff in the stripes, yet both cover the canvas fully: it does
    // not act as alpha.
    const u8 one[4] = {1, 2, 3, 0};
    Canvas d(8, 8, 4);
    SoftFillPattern(d.canvas, {0, 0, 8, 8}, one, 1);
    for (i32 y = 0; y < 8; ++y)
        for (i32 x = 0; x < 8; ++x)
            EXPECT_TRUE(d.At(x, y)[0] == 1 && d.At(x, y)[1] == 2 && d.At(x, y)[2] == 3);
}

TEST(SoftGlint, PhasesAgainstReference) {
    const u32 top = 0xffffffff, high = 0xff909090, low = 0xff606060;
    // Phase 0 has no diagonals, and phase 1 has only the corner, with no gain. At 200 only the
    // rising side reaches the rectangle, whose largest x + y is 94, and at 300 the band has passed
    // it.
    for (u32 phase : {0u, 1u, 64u, 128u, 200u, 300u}) {
        Canvas got(64, 40), want(64, 40);
        // Half the pixels inside the low-high range, half outside.
        for (size_t i = 0; i < got.bits.size(); i += 3) {
            const u8 v = (i / 3) % 2 ? 0x70 : 0x40;
            got.bits[i] = got.bits[i + 1] = got.bits[i + 2] = v;
        }
        // The reference writes through At, which goes to the vector itself, so replacing the
        // contents is enough.
        want.bits = got.bits;
        SoftDrawGlint(got.canvas, {2, 3, 62, 39}, top, high, low, phase);
        RefGlint(want, {2, 3, 62, 39}, top, high, low, phase);
        EXPECT_EQ(got.bits, want.bits) << phase;
    }
    // Phase 64 peaks on the top-left pixel: the ramp's top step.
    Canvas c(8, 8);
    for (u8& b : c.bits)
        b = 0x70;
    SoftDrawGlint(c.canvas, {0, 0, 8, 8}, top, high, low, 64);
    EXPECT_EQ(c.At(0, 0)[0], 0x70 + (0xff - 0x90));
}

}  // namespace

}  // namespace SoftTests
