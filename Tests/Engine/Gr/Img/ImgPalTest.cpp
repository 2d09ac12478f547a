// Inverse palettes, alpha unpacking and alpha sampling.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgInt.h"
#include "Engine/Gr/Img/ImgPal.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgPalTests {

namespace {

// Compares the table from ImgPalCreateInverse, which maps each 5-6-5 colour to a palette index,
// with a brute-force search over the opaque entries. Distances use the three colour bytes and
// ignore alpha; an entry counts as opaque from alpha 128 up. One extra slot of the table holds the
// entry used for transparent pixels. The later tests pin how ImgUnpack splits the alpha range in
// two and which texel and value ImgSampleAlpha returns.
u32 DistSq(u32 a, u32 b) {
    u32 d = 0;
    for (u32 s = 0; s < 24; s += 8) {
        const int x = (int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF);
        d += (u32)(x * x);
    }
    return d;
}

// Largest difference in a single channel, ignoring alpha. It decides whether an entry is near
// enough for the exact comparison.
u32 MaxChannel(u32 a, u32 b) {
    u32 m = 0;
    for (u32 s = 0; s < 24; s += 8) {
        const u32 x = (u32)std::abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF));
        m = x > m ? x : m;
    }
    return m;
}

// Wherever the brute-force nearest opaque entry lies within 8 per channel, the table's choice is
// at the same distance, lowest index first; elsewhere the excess distance is measured.
TEST(ImgPal, InverseMatchesNearestWithinItsCell) {
    for (u32 seed = 1; seed <= 3; ++seed) {
        std::vector<u8> bytes = ImgTestBytes(1024, seed);
        u32 palette[256];
        memcpy(palette, bytes.data(), 1024);
        // Four entries in five get their top alpha bit set and so count as opaque; the others keep
        // whatever alpha the noise gave them.
        for (u32 i = 0; i < 256; ++i)
            if (i % 5)
                palette[i] |= 0x80000000;
        palette[17] = palette[200] | 0xFF000000;  // two equal opaque entries
        u8* inverse = ImgPalCreateInverse(palette);
        u32 near = 0;
        double farExcess = 0;
        for (u32 c = 0; c < 65536; ++c) {
            // Widens the 5-6-5 code to eight bits per channel, so it can be measured against
            // palette entries.
            const u32 colour = ImgArgb(255, ImgUp5(c >> 11), ImgUp6((c >> 5) & 63), ImgUp5(c & 31));
            u32 best = 0, bestDist = ~0u;
            // The strict comparison keeps the lowest index among entries at equal distance.
            for (u32 i = 0; i < 256; ++i)
                if (ImgA(palette[i]) >= 128 && DistSq(palette[i], colour) < bestDist) {
                    bestDist = DistSq(palette[i], colour);
                    best = i;
                }
            const u32 chosen = inverse[c];
            ASSERT_GE(ImgA(palette[chosen]), 128u);
            if (MaxChannel(palette[best], colour) <= 8) {
                ++near;
                // Distances are compared rather than indices, so any entry as close as the best
                // one passes.
                ASSERT_EQ(DistSq(palette[chosen], colour), bestDist) << c;
            } else {
                // Beyond 8 per channel the table may miss the nearest entry. The extra distance is
                // only recorded as a test property, never asserted.
                farExcess += std::sqrt((double)DistSq(palette[chosen], colour)) - std::sqrt((double)bestDist);
            }
        }
        // Shows that the exact comparison above ran at least once.
        EXPECT_GT(near, 0u);
        RecordProperty("meanExcessFar" + std::to_string(seed), std::to_string(farExcess / (65536 - near)));
        u32 least = 0;
        for (u32 i = 1; i < 256; ++i)
            if ((palette[i] >> 24) < (palette[least] >> 24))
                least = i;
        // The transparent slot holds the entry of lowest alpha, and the lowest index when several
        // share it.
        EXPECT_EQ(inverse[IMG_INVERSE_TRANSPARENT], least);
        ImgPalFreeInverse(inverse);
    }
}

TEST(ImgPal, EdgeCases) {
    u32 palette[256];
    for (u32 i = 0; i < 256; ++i)
        palette[i] = ImgArgb(255, i, 255 - i, i / 2);
    // Entry 5 is fully transparent black, an exact colour match for code 0, yet the loop below
    // requires that no colour selects it.
    palette[5] = 0;
    palette[9] = 0xFFFF0000;
    palette[30] = 0xFFFF0000;
    u8* inverse = ImgPalCreateInverse(palette);
    EXPECT_EQ(inverse[0xF800], 9);  // pure red, the lower of two equal entries
    EXPECT_EQ(inverse[IMG_INVERSE_TRANSPARENT], 5);
    for (u32 c = 0; c < 65536; ++c)
        ASSERT_NE(inverse[c], 5);
    ImgPalFreeInverse(inverse);
    EXPECT_TRUE(ImgPalHasAlpha(palette));
    for (u32 i = 0; i < 256; ++i)
        palette[i] |= 0xFF000000;
    EXPECT_FALSE(ImgPalHasAlpha(palette));
    // Alpha 254 is enough: a single entry just short of 255 makes the palette count as having
    // alpha.
    palette[77] = (palette[77] & 0xFFFFFF) | 0xFE000000;
    EXPECT_TRUE(ImgPalHasAlpha(palette));

    // A palette without any opaque entry (from a file): every colour takes the transparent entry.
    for (u32 i = 0; i < 256; ++i)
        palette[i] = ImgArgb(100 - (i % 100), i, i, i);
    inverse = ImgPalCreateInverse(palette);
    // The bound is inclusive, to take in the slot after the 65536 colours.
    for (u32 c = 0; c <= 65536; ++c)
        ASSERT_EQ(inverse[c], 99);
    ImgPalFreeInverse(inverse);
}

TEST(ImgUnpack, HalvesOfTheAlphaRange) {
    EXPECT_EQ(ImgUnpackCount(), 4u);
    struct Case {
        u32 alpha, low, high;
    };
    // The low half doubles alpha and stops at 255; the high half is twice the amount above 128, or
    // 0. So 192 gives 255 low and 2 * 64 = 128 high.
    const Case cases[] = {{64, 128, 0}, {192, 255, 128}, {128, 255, 0}, {0, 0, 0}, {255, 255, 254}};
    for (const Case& c : cases) {
        // The image is 1x1, so the second pixel is a guard that must keep its value.
        u32 px[2] = {c.alpha << 24 | 0x123456, c.alpha << 24 | 0x123456};
        u8* table[1] = {(u8*)px};
        ImgUnpack(table, GR_FORMAT_ARGB8888, {1, 1}, 1, true);
        EXPECT_EQ(px[0], c.low << 24 | 0x123456);
        EXPECT_EQ(px[1], c.alpha << 24 | 0x123456);
        // The first call changed the pixel in place, so the alpha is set again before the high
        // half is tried.
        px[0] = c.alpha << 24;
        ImgUnpack(table, GR_FORMAT_ARGB8888, {1, 1}, 1, false);
        EXPECT_EQ(px[0] >> 24, c.high);
    }
    // DXT5: each decoded alpha unpacked and re-encoded; blocks with alpha0 = 0 untouched.
    u32 texels[16];
    for (u32 i = 0; i < 16; ++i)
        texels[i] = (i * 16) << 24;
    u8 blocks[32] = {};
    ImgDxtEncodeAlphaInterp(blocks, texels);
    // The second block gets alpha0 = 0 and alpha1 = 200, and a copy is kept to prove the call
    // leaves it alone.
    memset(blocks + 16, 0, 16);
    blocks[17] = 200;
    const std::vector<u8> second(blocks + 16, blocks + 32);
    u8* table[1] = {blocks};
    ImgUnpack(table, GR_FORMAT_DXT5, {8, 4}, 1, true);
    u32 out[16] = {};
    ImgDxtDecodeAlphaInterp(out, blocks);
    // Texel 3 has alpha 48 and should come out near 96. The wide tolerance allows for two lossy
    // encodings, with the first one's error doubled.
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR((int)(out[i] >> 24), (int)(i < 8 ? 2 * i * 16 : 255), 40);
    EXPECT_EQ(std::vector<u8>(blocks + 16, blocks + 32), second);
}

TEST(ImgSample, ReadsTheTexelItsCoordinateNames) {
    // With alpha0 = 0 not above alpha1 = 4, the block is in six-value mode, where codes 6 and 7
    // mean 0 and 255.
    u8 level[16] = {0, 4};
    u64 codes = 0;
    for (u32 i = 0; i < 16; ++i)
        codes |= (u64)(i % 8) << (3 * i);
    ImgStore48(level + 2, codes);
    // Texel (3, 3) holds code 7 (255 in six-value mode); code 4 samples as 3, not 2.
    EXPECT_EQ(ImgSampleAlpha(level, GR_FORMAT_DXT5, {4, 4}, {1, 1}), 255u);
    EXPECT_EQ(ImgSampleAlpha(level, GR_FORMAT_DXT5, {4, 4}, {0, 0}), 0u);
    EXPECT_EQ(ImgSampleAlpha(level, GR_FORMAT_DXT5, {4, 4}, {0.0f, 1.0f / 3.0f}), 3u);  // texel (0, 1): code 4
    u32 px[16] = {};
    ImgDxtDecodeAlphaInterp(px, level);
    // Code 4 lies at (2 * 0 + 3 * 4) / 5 = 2.4. The block decoder gives 2 and the sampler 3, and
    // the test holds both to their own result.
    EXPECT_EQ(px[4] >> 24, 2u);
    // Eight-value mode.
    level[0] = 200;
    level[1] = 10;
    EXPECT_EQ(ImgSampleAlpha(level, GR_FORMAT_DXT5, {4, 4}, {1, 1}), (6 * 10 + 1 * 200 + 3) / 7u);
}

}  // namespace

}  // namespace ImgPalTests
