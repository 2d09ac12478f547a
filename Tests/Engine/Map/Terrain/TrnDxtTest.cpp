// The compressed-block operations against hand-worked blocks and against a plain transcription
// of their rules over random blocks.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "Engine/Map/Terrain/TrnDxt.h"

namespace TrnDxtTests {

namespace {

using Block8 = std::array<u8, 8>;
using Block16 = std::array<u8, 16>;

// ---- The rules written out plainly ---------------------------------------------------------

struct Rgb {
    // Channels keep their 5-6-5 widths, red and blue 0..31 and green 0..63. They are never widened
    // to 8 bits, and int leaves room for the weighted sums.
    int r, g, b;
};

int Word(const u8* p) {
    return p[0] | p[1] << 8;
}

// Takes the 8-byte colour part, so callers holding a 16-byte layer pass layer + 8. The four-colour
// palette is used whichever end word is larger.
std::array<Rgb, 16> DecodePart(const u8* part) {
    const int c0 = Word(part), c1 = Word(part + 2);
    Rgb pal[4];
    pal[0] = {c0 >> 11, (c0 >> 5) & 63, c0 & 31};
    pal[1] = {c1 >> 11, (c1 >> 5) & 63, c1 & 31};
    // Adding 1 before dividing by 3 rounds to nearest: ends 31 and 0 give 21 here and 10 in the
    // next entry.
    pal[2] = {(2 * pal[0].r + pal[1].r + 1) / 3, (2 * pal[0].g + pal[1].g + 1) / 3, (2 * pal[0].b + pal[1].b + 1) / 3};
    pal[3] = {(pal[0].r + 2 * pal[1].r + 1) / 3, (pal[0].g + 2 * pal[1].g + 1) / 3, (pal[0].b + 2 * pal[1].b + 1) / 3};
    std::array<Rgb, 16> out;
    for (int i = 0; i < 16; ++i) {
        const int byte = part[4 + i / 4];
        // Each byte holds one row of four texels, the leftmost in its lowest two bits.
        out[i] = pal[(byte >> (2 * (i % 4))) & 3];
    }
    return out;
}

// Each row is a little-endian word with four bits per texel, so the result is 0..15.
int AlphaOf(const u8* layer, int texel) {
    const int row = Word(layer + 2 * (texel / 4));
    return (row >> (4 * (texel % 4))) & 15;
}

// Takes the texels with the lowest and highest key as the ends, then places the others between
// them by key alone. No end colour is invented or refined.
Block8 EncodePlain(const std::array<Rgb, 16>& c) {
    int key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = 3 * c[i].r + 5 * c[i].g + c[i].b;
    int m = 0, M = 0;
    // Strict comparisons keep the earliest texel on a tie. This affects the output, because
    // different colours can share a key: (5, 0, 0) and (0, 3, 0) both give 15.
    for (int i = 1; i < 16; ++i) {
        if (key[i] < key[m])
            m = i;
        if (key[i] > key[M])
            M = i;
    }
    int r = key[M] - key[m];
    // 439 is the largest possible key, 3 x 31 + 5 x 63 + 31.
    if (r < 0 || r > 439)
        r = 0;
    int scale = 1, bias = 0x8000;
    if (r > 0) {
        // Fixed-point thirds of the range. For r = 439 the scale is 447 and the bias 73, so a
        // difference of 439 gives (512 x 447) >> 16 = 3 and one of 146 gives 1. Ranges of 1 to 3
        // reach the 0xFFFF cap.
        scale = 0x30000 / r;
        if (scale > 0xFFFF)
            scale = 0xFFFF;
        bias = 0x8000 / scale;
    }
    const int J = c[m].r << 11 | c[m].g << 5 | c[m].b;
    const int K = c[M].r << 11 | c[M].g << 5 | c[M].b;
    // The larger word goes first, which selects four-colour mode in DXT1. Key order does not
    // settle this: pure green has a higher key than pure red but a smaller word.
    const int c0 = J > K ? J : K, c1 = J > K ? K : J;
    Block8 out{};
    out[0] = (u8)c0;
    out[1] = (u8)(c0 >> 8);
    out[2] = (u8)c1;
    out[3] = (u8)(c1 >> 8);
    for (int i = 0; i < 16; ++i) {
        int p = ((key[i] - key[m] + bias) * scale) >> 16;
        p = p < 0 ? 0 : p > 3 ? 3 : p;
        // Position p runs from the lowest key to the highest, while the format numbers the two
        // ends 0 and 1 and the blends 2 and 3. The second table is the same ramp walked from the
        // other end.
        static const int whenJ[4] = {0, 2, 3, 1}, whenK[4] = {1, 3, 2, 0};
        const int index = c0 == J ? whenJ[p] : whenK[p];
        out[4 + i / 4] |= (u8)(index << (2 * (i % 4)));
    }
    return out;
}

bool AllAlpha(const u8* layer, int value) {
    for (int i = 0; i < 16; ++i)
        if (AlphaOf(layer, i) != value)
            return false;
    return true;
}

Block8 ColourPart(const u8* layer) {
    Block8 out;
    for (int i = 0; i < 8; ++i)
        out[i] = layer[8 + i];
    return out;
}

// Where one layer alone decides the result, its colour bytes are copied without a decode and
// encode. The alpha of l0 is never read, so the bottom layer counts as opaque.
Block8 CompositePlain(const u8* l0, const u8* l1, const u8* l2) {
    if (AllAlpha(l2, 15))
        return ColourPart(l2);
    std::vector<const u8*> stack;
    if (AllAlpha(l2, 0)) {
        if (AllAlpha(l1, 15))
            return ColourPart(l1);
        if (AllAlpha(l1, 0))
            return ColourPart(l0);
        stack = {l0, l1};
    } else if (AllAlpha(l1, 15)) {
        // An opaque middle hides l0 and becomes the base itself.
        stack = {l1, l2};
    } else {
        stack = {l0, l1, l2};
    }
    std::array<Rgb, 16> dst = DecodePart(stack[0] + 8);
    for (size_t n = 1; n < stack.size(); ++n) {
        // Only a clear middle under a partly covering top gets here. Blending it would leave dst
        // unchanged.
        if (AllAlpha(stack[n], 0))
            continue;
        const std::array<Rgb, 16> src = DecodePart(stack[n] + 8);
        for (int i = 0; i < 16; ++i) {
            // Widens 0..15 to 0..255. Multiplying by 258 and shifting by 16 then stands in for the
            // division by 255, and full weight returns the channel exactly: (255 x 63 x 258) >> 16
            // = 63.
            const int d = 17 * AlphaOf(stack[n], i);
            dst[i].r = ((d * src[i].r + (255 - d) * dst[i].r) * 258) >> 16;
            dst[i].g = ((d * src[i].g + (255 - d) * dst[i].g) * 258) >> 16;
            dst[i].b = ((d * src[i].b + (255 - d) * dst[i].b) * 258) >> 16;
        }
    }
    return EncodePlain(dst);
}

// Lays the four blocks out as one 8 x 8 square, then averages each 2 x 2 group per channel,
// rounding down.
Block8 DownsamplePlain(const u8* tl, const u8* tr, const u8* bl, const u8* br) {
    Rgb big[8][8];
    const u8* blocks[4] = {tl, tr, bl, br};
    for (int b = 0; b < 4; ++b) {
        const std::array<Rgb, 16> c = DecodePart(blocks[b]);
        for (int i = 0; i < 16; ++i)
            big[4 * (b / 2) + i / 4][4 * (b % 2) + i % 4] = c[i];
    }
    std::array<Rgb, 16> half;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const Rgb& a = big[2 * y][2 * x];
            const Rgb& b = big[2 * y][2 * x + 1];
            const Rgb& c = big[2 * y + 1][2 * x];
            const Rgb& d = big[2 * y + 1][2 * x + 1];
            half[4 * y + x] = {(a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4, (a.b + b.b + c.b + d.b) / 4};
        }
    }
    return EncodePlain(half);
}

// The stride applies to values only; next is packed as four entries in row order.
void LightPlain(const u8* values, int stride, u32 colour, Block16* out, u8 next[4]) {
    int lo = 255, hi = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            lo = std::min<int>(lo, values[y * stride + x]);
            hi = std::max<int>(hi, values[y * stride + x]);
        }
    // A flat block gets scale 0, which puts each texel at position 0 and avoids dividing by zero.
    const long long s = hi == lo ? 0 : 0x70000 / (hi - lo);
    // Maps a position on the ramp to its DXT5 alpha index. Position 0 is lo, stored first as 255 -
    // lo, and position 7 is hi, stored second, so the darkest and lightest values swap order.
    static const int order[8] = {0, 2, 3, 4, 5, 6, 7, 1};
    unsigned long long bits = 0;
    for (int i = 0; i < 16; ++i) {
        const long long v = values[(i / 4) * stride + i % 4];
        const long long p = (v * s + 0x8000 - lo * s) >> 16;
        bits |= (unsigned long long)order[p] << (3 * i);
    }
    out->fill(0);
    (*out)[0] = (u8)(255 - lo);
    (*out)[1] = (u8)(255 - hi);
    for (int i = 0; i < 6; ++i)
        (*out)[2 + i] = (u8)(bits >> (8 * i));
    // Only the two end colours are written. The colour indices stay 0, so each texel uses the low
    // half of colour.
    for (int i = 0; i < 4; ++i)
        (*out)[8 + i] = (u8)(colour >> (8 * i));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            next[2 * y + x] = (u8)((values[2 * y * stride + 2 * x] + values[2 * y * stride + 2 * x + 1] +
                                    values[(2 * y + 1) * stride + 2 * x] + values[(2 * y + 1) * stride + 2 * x + 1]) /
                                   4);
}

// ---- Blocks ------------------------------------------------------------------------------------

Block16 Layer(u64 alpha, u16 c0, u16 c1, u32 indices) {
    Block16 b;
    for (int i = 0; i < 8; ++i)
        b[i] = (u8)(alpha >> (8 * i));
    b[8] = (u8)c0, b[9] = (u8)(c0 >> 8), b[10] = (u8)c1, b[11] = (u8)(c1 >> 8);
    for (int i = 0; i < 4; ++i)
        b[12 + i] = (u8)(indices >> (8 * i));
    return b;
}

Block8 Dxt1(u16 c0, u16 c1, u32 indices) {
    Block16 l = Layer(0, c0, c1, indices);
    Block8 out;
    std::copy(l.begin() + 8, l.end(), out.begin());
    return out;
}

constexpr u64 OPAQUE = ~0ull, CLEAR = 0, HALF = 0x8888888888888888ull;

TEST(TrnDxt, CompositeCases) {
    const Block16 white = Layer(HALF, 0xFFFF, 0xFFFF, 0), black = Layer(HALF, 0, 0, 0);
    const Block16 redTop = Layer(OPAQUE, 0xF800, 0x001F, 0x1B1B1B1B), greenMid = Layer(OPAQUE, 0x07E0, 0, 0xE4E4E4E4);
    // The colour bytes are deliberately not zero, so a clear layer that leaked into the result
    // would show.
    const Block16 clear = Layer(CLEAR, 0x1234, 0x5678, 0x9ABCDEF0);
    const struct {
        const char* what;
        Block16 l0, l1, l2;
        Block8 expect;
    } cases[] = {
        {"opaque top: its colour part, bit for bit", white, greenMid, redTop, Dxt1(0xF800, 0x001F, 0x1B1B1B1B)},
        {"clear top over an opaque middle", white, greenMid, clear, Dxt1(0x07E0, 0, 0xE4E4E4E4)},
        {"clear top and middle", black, clear, clear, Dxt1(0, 0, 0)},
        // White under black at alpha 8 (d = 136): r = (119 x 31 x 258) >> 16 = 14, g = 29, b = 14.
        {"half black over white, clear middle", white, clear, black, Dxt1(0x73AE, 0x73AE, 0)},
    };
    for (const auto& c : cases) {
        Block8 out;
        TrnDxtComposite(c.l0.data(), c.l1.data(), c.l2.data(), out.data());
        EXPECT_EQ(out, c.expect) << c.what;
    }
}

TEST(TrnDxt, OneColourEncodesAsBothEndsAndPositionZero) {
    const Block8 a = Dxt1(0x5AC3, 0x5AC3, 0x12345678);
    for (u16 colour : {(u16)0x5AC3, (u16)0, (u16)0xFFFF}) {
        // Equal ends make all four palette entries the same, so index 3 everywhere must come back
        // as index 0.
        const Block8 b = Dxt1(colour, colour, 0xFFFFFFFF);
        Block8 out;
        TrnDxtDownsample(b.data(), b.data(), b.data(), b.data(), out.data());
        EXPECT_EQ(out, Dxt1(colour, colour, 0)) << colour;
    }
    Block8 out;
    TrnDxtDownsample(a.data(), a.data(), a.data(), a.data(), out.data());
    EXPECT_EQ(out, Dxt1(0x5AC3, 0x5AC3, 0));
}

TEST(TrnDxt, LightBlockCases) {
    // Rows are 6 apart though the block is 4 wide, and next shares that stride: its second row
    // starts at next[6].
    u8 values[4 * 6];
    std::fill(values, values + sizeof(values), 10);
    Block16 out;
    u8 next[2 * 6] = {};
    TrnDxtLightBlock(values, 6, 0x21042104, out.data(), next);
    EXPECT_EQ(out, (Block16{245, 245, 0, 0, 0, 0, 0, 0, 0x04, 0x21, 0x04, 0x21, 0, 0, 0, 0}));
    EXPECT_EQ(next[0], 10);
    EXPECT_EQ(next[7], 10);
    // One texel at 80 among 10s: lo 10 -> alpha0 245 (index 0), hi 80 -> alpha1 175 (index 1).
    values[1 * 6 + 1] = 80;
    TrnDxtLightBlock(values, 6, 0, out.data(), next);
    // The raised texel is number 5, so its index 1 sits at bit 15, the top bit of the second index
    // byte.
    EXPECT_EQ(out, (Block16{245, 175, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(next[0], (10 + 10 + 10 + 80) / 4);
    EXPECT_EQ(next[1], 10);
    EXPECT_EQ(next[6], 10);
    EXPECT_EQ(next[7], 10);
}

TEST(TrnDxt, MatchesThePlainRulesOverRandomBlocks) {
    std::mt19937_64 rng(2024);
    // Random bits would almost never make a uniform layer, so clear and opaque are forced often
    // enough to reach the copying branches.
    auto alpha = [&]() -> u64 {
        switch (rng() % 5) {
            case 0: return CLEAR;
            case 1: return OPAQUE;
            case 2: return HALF * (rng() % 2);
            default: return rng();
        }
    };
    auto layer = [&]() {
        Block16 b;
        const u64 a = alpha(), c = rng();
        for (int i = 0; i < 8; ++i)
            b[i] = (u8)(a >> (8 * i)), b[8 + i] = (u8)(c >> (8 * i));
        return b;
    };
    for (int n = 0; n < 100000; ++n) {
        const Block16 l0 = layer(), l1 = layer(), l2 = layer();
        Block8 ours;
        TrnDxtComposite(l0.data(), l1.data(), l2.data(), ours.data());
        ASSERT_EQ(ours, CompositePlain(l0.data(), l1.data(), l2.data())) << n;

        u64 q[4];
        for (u64& v : q)
            v = rng();
        const u8* b = reinterpret_cast<const u8*>(q);
        TrnDxtDownsample(b, b + 8, b + 16, b + 24, ours.data());
        ASSERT_EQ(ours, DownsamplePlain(b, b + 8, b + 16, b + 24)) << n;

        u8 values[4 * 5], next[2 * 5 + 2] = {}, nextPlain[4];
        const int spread = 1 + (int)(rng() % 256);
        // Keeps base + spread - 1 within 255, so no value wraps. A spread of 1 gives a flat block.
        const int base = (int)(rng() % (257 - spread));
        for (u8& v : values)
            v = (u8)(base + (int)(rng() % spread));
        const u32 colour = (u32)rng();
        Block16 light, plain;
        TrnDxtLightBlock(values, 5, colour, light.data(), next);
        LightPlain(values, 5, colour, &plain, nextPlain);
        ASSERT_EQ(light, plain) << n;
        // The tested function writes next with stride 5, so its second row is at 5 and 6, against
        // 2 and 3 in the packed copy.
        ASSERT_EQ((std::array<u8, 4>{next[0], next[1], next[5], next[6]}),
                  (std::array<u8, 4>{nextPlain[0], nextPlain[1], nextPlain[2], nextPlain[3]}))
            << n;
    }
}

}  // namespace

}  // namespace TrnDxtTests
