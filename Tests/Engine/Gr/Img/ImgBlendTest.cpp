// Blends: the arithmetic against a float reference, and the rules of the same-format keys.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgBltImpl.h"
#include "Engine/Gr/Img/ImgPal.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgBlendTests {

namespace {

u32 Blend1(u32 format, u32 dest, u32 source, u32 flags = GR_BLT_ALPHA_BLEND) {
    u8 d[4], s[4];
    ImgStore32(d, dest);
    ImgStore32(s, source);
    u8* dt[1] = {d};
    const u8* st[1] = {s};
    ImgBlt(dt, nullptr, format, nullptr, st, nullptr, format, nullptr, {1, 1}, 1, flags, nullptr);
    return ImgLoad32(d) & (ImgFmtGetBits(format) == 32 ? 0xFFFFFFFF : (1u << ImgFmtGetBits(format)) - 1);
}

TEST(ImgBlend, ChannelWithinOneOfTheFloatBlend) {
    for (u32 q = 0; q < 16; ++q)
        for (u32 s = 0; s < 256; ++s)
            for (u32 d = 0; d < 256; ++d) {
                const double want = (s * q + d * (15.0 - q)) / 15.0;
                const u32 got = ImgBlendChannel(q, s, d);
                ASSERT_LE(got, 255u);
                ASSERT_LE(std::fabs(got - want), 1.0) << q << " " << s << " " << d;
            }
    // The ARGB8888 blitter's arithmetic form gives the table's values for every weight.
    for (u32 a = 0; a < 256; ++a)
        for (u32 v = 0; v < 256; v += 5) {
            const u32 s = a << 24 | v << 16 | (255 - v) << 8 | (v * 7 & 0xFF);
            const u32 d = (255 - a) << 24 | (v * 3 & 0xFF) << 16 | v << 8 | (255 - v);
            ASSERT_EQ(Blend1(GR_FORMAT_ARGB8888, d, s), ImgBlendOver(s, d));
        }
    // The weight changes in sixteen steps.
    for (u32 a = 0; a <= 8; ++a)
        EXPECT_EQ(ImgAlphaTo4(a), 0u);
    EXPECT_EQ(ImgAlphaTo4(128), 8u);
    EXPECT_EQ(ImgBlendOver(0x80FFFFFF, 0xFF000000), 0xFF888888u);
    EXPECT_EQ(ImgBlendOver(0x00123456, 0x40ABCDEF), 0x40ABCDEFu);
}

TEST(ImgBlend, SameFormatPixelRules) {
    EXPECT_EQ(Blend1(GR_FORMAT_ARGB1555, 0x1234, 0x7FFF), 0x1234u);
    EXPECT_EQ(Blend1(GR_FORMAT_ARGB1555, 0x1234, 0x8000), 0x8000u);
    EXPECT_EQ(Blend1(GR_FORMAT_A8, 0xC0, 0x40), 0xC0u);
    EXPECT_EQ(Blend1(GR_FORMAT_A8, 0x40, 0xC0), 0xC0u);
    EXPECT_EQ(Blend1(GR_FORMAT_XRGB8888, 0x10000000, 0x80FFFFFF), 0x80888888u);
    EXPECT_EQ(Blend1(GR_FORMAT_ARGB8888, 0xFF000000, 0x00FFFFFF), 0xFF000000u);
    EXPECT_EQ(Blend1(GR_FORMAT_ARGB8888, 0x10000000, 0xFFFFFFFF), 0xFFFFFFFFu);
    // AL8: the byte blended over the byte with its own weight.
    EXPECT_EQ(Blend1(GR_FORMAT_AL8, 0x00, 0x80), ImgBlendChannel(8, 0x80, 0));
    // Over an XRGB destination from ARGB8888: the larger top byte.
    u8 d[4], s[4];
    ImgStore32(d, 0xFF000000);
    ImgStore32(s, 0x80FFFFFF);
    u8* dt[1] = {d};
    const u8* st[1] = {s};
    ImgBlt(dt, nullptr, GR_FORMAT_XRGB8888, nullptr, st, nullptr, GR_FORMAT_ARGB8888, nullptr, {1, 1}, 1,
           GR_BLT_ALPHA_BLEND, nullptr);
    EXPECT_EQ(ImgLoad32(d), 0xFF888888u);
}

TEST(ImgBlend, PalettedOverPaletted) {
    u32 dp[256], sp[256];
    for (u32 i = 0; i < 256; ++i) {
        dp[i] = ImgArgb(255, i, i, i);
        sp[i] = ImgArgb(i & 1 ? 255 : 0, 255 - i, 0, 0);
    }
    dp[3] = dp[2];  // a kept pixel is re-indexed through the inverse palette
    u8 dest[4] = {3, 50, 60, 70}, source[4] = {0, 1, 2, 255};
    u8* dt[1] = {dest};
    const u8* st[1] = {source};
    ImgBlt(dt, dp, GR_FORMAT_P8, nullptr, st, sp, GR_FORMAT_P8, nullptr, {4, 1}, 1, GR_BLT_ALPHA_BLEND, nullptr);
    u8* inverse = ImgPalCreateInverse(dp);
    EXPECT_EQ(dest[0], inverse[ImgInverseKey(dp[3])]);
    EXPECT_EQ(dest[1], inverse[ImgInverseKey(sp[1])]);
    EXPECT_EQ(dest[2], inverse[ImgInverseKey(dp[60])]);
    EXPECT_EQ(dest[3], inverse[ImgInverseKey(sp[255])]);
    ImgPalFreeInverse(inverse);
}

u8* Block(std::vector<u8>& v) {
    return v.data();
}

TEST(ImgBlend, BlockSameFormatShortcuts) {
    // DXT1: a four-colour source replaces the block; three-colour all-transparent keeps it.
    std::vector<u8> dst = ImgTestBytes(8, 1), src(8);
    ImgStore16(&src[0], 0x8000);
    ImgStore16(&src[2], 0x0001);
    ImgStore32(&src[4], 0xFFFFFFFF);
    std::vector<u8> d = dst;
    u8* dt[1] = {Block(d)};
    const u8* st[1] = {src.data()};
    ImgBlt(dt, nullptr, GR_FORMAT_DXT1, nullptr, st, nullptr, GR_FORMAT_DXT1, nullptr, {4, 4}, 1, GR_BLT_ALPHA_BLEND,
           nullptr);
    EXPECT_EQ(d, src);
    // With the destination's alpha kept, the four-colour source gives its colour.
    d = dst;
    ImgStore16(&d[0], 0x0010);
    ImgStore16(&d[2], 0x0020);  // three-colour destination, every texel opaque
    ImgStore32(&d[4], 0);
    ImgBlt(dt, nullptr, GR_FORMAT_DXT1, nullptr, st, nullptr, GR_FORMAT_DXT1, nullptr, {4, 4}, 1,
           GR_BLT_ALPHA_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, nullptr);
    u32 got[16], want[16];
    ImgDxtDecodeBlock(got, d.data(), DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    ImgDxtDecodeBlock(want, src.data(), DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    for (u32 i = 0; i < 16; ++i)
        EXPECT_LE(std::abs((int)ImgR(got[i]) - (int)ImgR(want[i])), 8);
    ImgStore16(&src[0], 0x0001);
    ImgStore16(&src[2], 0x8000);
    d = dst;
    ImgBlt(dt, nullptr, GR_FORMAT_DXT1, nullptr, st, nullptr, GR_FORMAT_DXT1, nullptr, {4, 4}, 1, GR_BLT_ALPHA_BLEND,
           nullptr);
    EXPECT_EQ(d, dst);

    // DXT5: a0 = 255 with codes 0 is copied whole; a0 = 0, a1 = 255, codes 1 is blended.
    std::vector<u8> d5 = ImgTestBytes(16, 2), s5 = ImgTestBytes(16, 3);
    s5[0] = 255;
    s5[1] = 0;
    memset(&s5[2], 0, 6);
    std::vector<u8> d5b = d5;
    u8* d5t[1] = {d5b.data()};
    const u8* s5t[1] = {s5.data()};
    ImgBlt(d5t, nullptr, GR_FORMAT_DXT5, nullptr, s5t, nullptr, GR_FORMAT_DXT5, nullptr, {4, 4}, 1,
           GR_BLT_ALPHA_BLEND, nullptr);
    EXPECT_EQ(d5b, s5);
    s5[0] = 0;
    s5[1] = 255;
    ImgStore48(&s5[2], 0x249249249249ull);
    d5b = d5;
    ImgBlt(d5t, nullptr, GR_FORMAT_DXT5, nullptr, s5t, nullptr, GR_FORMAT_DXT5, nullptr, {4, 4}, 1,
           GR_BLT_ALPHA_BLEND, nullptr);
    EXPECT_NE(d5b, s5);
    u32 a[16], b[16];
    ImgDxtDecodeBlock(a, d5b.data(), DXT_ALPHA_INTERP, DXT_COLOR_PLAIN);
    ImgDxtDecodeBlock(b, s5.data(), DXT_ALPHA_INTERP, DXT_COLOR_PLAIN);
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(ImgA(a[i]), 255u);
        EXPECT_LE(std::abs((int)ImgG(a[i]) - (int)ImgG(b[i])), 48);
    }

    // DXT3 over DXT3: wholly transparent source leaves the block; per-texel otherwise.
    std::vector<u8> d3 = ImgTestBytes(16, 4), s3 = ImgTestBytes(16, 5);
    memset(&s3[0], 0, 8);
    std::vector<u8> d3b = d3;
    u8* d3t[1] = {d3b.data()};
    const u8* s3t[1] = {s3.data()};
    ImgBlt(d3t, nullptr, GR_FORMAT_DXT3, nullptr, s3t, nullptr, GR_FORMAT_DXT3, nullptr, {4, 4}, 1,
           GR_BLT_ALPHA_BLEND, nullptr);
    EXPECT_EQ(d3b, d3);
}

TEST(ImgBlend, BetweenBlockFormats) {
    // An opaque DXT2 block over DXT3 is copied byte for byte; a transparent one changes nothing.
    std::vector<u8> d = ImgTestBytes(16, 8), s = ImgTestBytes(16, 9);
    memset(&s[0], 0xFF, 8);
    std::vector<u8> out = d;
    u8* dt[1] = {out.data()};
    const u8* st[1] = {s.data()};
    ImgBlt(dt, nullptr, GR_FORMAT_DXT3, nullptr, st, nullptr, GR_FORMAT_DXT2, nullptr, {4, 4}, 1, GR_BLT_ALPHA_BLEND,
           nullptr);
    EXPECT_EQ(out, s);
    memset(&s[0], 0, 8);
    out = d;
    ImgBlt(dt, nullptr, GR_FORMAT_DXT3, nullptr, st, nullptr, GR_FORMAT_DXT2, nullptr, {4, 4}, 1, GR_BLT_ALPHA_BLEND,
           nullptr);
    EXPECT_EQ(out, d);

    // DXT3 nibble 8 over a transparent DXT1 pixel makes it opaque; nibble 7 leaves it clear.
    for (u32 nibble : {7u, 8u}) {
        std::vector<u8> s3(16), d1(8);
        for (u32 i = 0; i < 8; ++i)
            s3[i] = (u8)(nibble | nibble << 4);
        ImgStore16(&s3[8], 0xFFFF);
        ImgStore16(&s3[10], 0xFFFF);
        ImgStore16(&d1[0], 0x0000);
        ImgStore16(&d1[2], 0x0001);
        ImgStore32(&d1[4], 0xFFFFFFFF);  // all transparent
        u8* d1t[1] = {d1.data()};
        const u8* s3t[1] = {s3.data()};
        ImgBlt(d1t, nullptr, GR_FORMAT_DXT1, nullptr, s3t, nullptr, GR_FORMAT_DXT3, nullptr, {4, 4}, 1,
               GR_BLT_ALPHA_BLEND, nullptr);
        u32 px[16];
        ImgDxtDecodeBlock(px, d1.data(), DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
        EXPECT_EQ(ImgA(px[0]), nibble == 8 ? 255u : 0u);
    }

    // DXTL with scale 0 everywhere converts to opaque black without the encoder.
    std::vector<u8> l(16, 0), one(8, 0xEE);
    ImgStore48(&l[2], 0);
    l[0] = 0;
    l[1] = 0;
    u8* ot[1] = {one.data()};
    const u8* lt[1] = {l.data()};
    ImgBlt(ot, nullptr, GR_FORMAT_DXT1, nullptr, lt, nullptr, GR_FORMAT_DXTL, nullptr, {4, 4}, 1, 0, nullptr);
    EXPECT_EQ(ImgLoad16(&one[0]), 1u);
    EXPECT_EQ(ImgLoad16(&one[2]), 0u);
    EXPECT_EQ(ImgLoad32(&one[4]), 0x55555555u);

    // An opaque DXT1 block to DXT5: eight bytes 0xFF of alpha.
    std::vector<u8> o1(8), f5(16, 0);
    ImgStore16(&o1[0], 0x9000);
    ImgStore16(&o1[2], 0x1000);
    const u8* o1t[1] = {o1.data()};
    u8* f5t[1] = {f5.data()};
    ImgBlt(f5t, nullptr, GR_FORMAT_DXT5, nullptr, o1t, nullptr, GR_FORMAT_DXT1, nullptr, {4, 4}, 1, 0, nullptr);
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(f5[i], 0xFF);
    EXPECT_EQ(memcmp(&f5[8], o1.data(), 8), 0);

    // Keeping the destination's colour, an opaque DXT1 source makes a three-colour block opaque.
    std::vector<u8> three(8);
    ImgStore16(&three[0], 0x0010);
    ImgStore16(&three[2], 0x0400);
    ImgStore32(&three[4], 0xFFFFFFFF);
    u8* tt[1] = {three.data()};
    ImgBlt(tt, nullptr, GR_FORMAT_DXT1, nullptr, o1t, nullptr, GR_FORMAT_DXT1, nullptr, {4, 4}, 1,
           GR_BLT_PRESERVE_DEST_RGB, nullptr);
    EXPECT_EQ(ImgLoad32(&three[4]), 0u);
    EXPECT_LE(ImgLoad16(&three[0]), ImgLoad16(&three[2]));

    // DXT3 from DXTA keeping colour: 136 becomes 8, 255 becomes 15; bytes 8 to 15 stay.
    std::vector<u8> a(8), d3 = ImgTestBytes(16, 11);
    a[0] = 255;
    a[1] = 136;
    ImgStore48(&a[2], 0x249249ull);  // texels 0..7 code 1 (136), 8..15 code 0 (255)
    std::vector<u8> d3b = d3;
    u8* d3t[1] = {d3b.data()};
    const u8* at[1] = {a.data()};
    ImgBlt(d3t, nullptr, GR_FORMAT_DXT3, nullptr, at, nullptr, GR_FORMAT_DXTA, nullptr, {4, 4}, 1,
           GR_BLT_PRESERVE_DEST_RGB, nullptr);
    EXPECT_EQ(ImgLoad32(&d3b[0]), 0x88888888u);
    EXPECT_EQ(ImgLoad32(&d3b[4]), 0xFFFFFFFFu);
    EXPECT_EQ(memcmp(&d3b[8], &d3[8], 8), 0);
}

TEST(ImgBlend, PartialDxt5LevelFrom4444ChangesOnlyItsPixels) {
    std::vector<u32> dest = ImgTestPhoto({4, 4}, 5, true);
    u8 block[16];
    u32 copy[16];
    memcpy(copy, dest.data(), 64);
    ImgDxtEncodeFormat(block, copy, GR_FORMAT_DXT5);
    u32 before[16];
    ImgDxtDecodeBlock(before, block, DXT_ALPHA_INTERP, DXT_COLOR_PLAIN);
    u16 src[4] = {0xF00F, 0xF0F0, 0xFF00, 0x8888};
    u8* dt[1] = {block};
    const u8* st[1] = {(const u8*)src};
    ImgBlt(dt, nullptr, GR_FORMAT_DXT5, nullptr, st, nullptr, GR_FORMAT_ARGB4444, nullptr, {2, 2}, 1,
           GR_BLT_ALPHA_BLEND, nullptr);
    // What was encoded: the four region texels blended, the others as decoded.
    u32 want[16];
    memcpy(want, before, 64);
    for (u32 i = 0; i < 4; ++i) {
        u8 p[2];
        ImgStore16(p, src[i]);
        u32& t = want[(i / 2) * 4 + i % 2];
        t = ImgBlendOver(ImgPixelRead<GR_FORMAT_ARGB4444>(p, nullptr), t);
    }
    u8 expect[16];
    u32 words[4], n;
    ImgDxtEncodeBlock(words, &n, want, DXT_ALPHA_INTERP, DXT_COLOR_PLAIN);
    for (u32 i = 0; i < 4; ++i)
        ImgStore32(expect + 4 * i, words[i]);
    EXPECT_EQ(memcmp(block, expect, 16), 0);
}

}  // namespace

}  // namespace ImgBlendTests
