// Colour adjustment against a float reference, and scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Gr/Img/ImgAdj.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgInt.h"
#include "Engine/Gr/Img/ImgScale.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgAdjScaleTests {

namespace {

// Checks the colour matrix adjustment and the scaler against values worked out independently.
// RefChannel computes one channel in double precision, clamped to 0..255, and the pixel test holds
// ImgAdjust to it. Matrix rows and columns run blue, green, red, with a fourth column added as an
// offset in 8-bit units. ImgAdjust rewrites its levels in place, so the tests that compare before
// and after keep a copy.
double RefChannel(const ImgAdjMatrix& m, u32 row, u32 c) {
    const double v = m.m[row][0] * ImgB(c) + m.m[row][1] * ImgG(c) + m.m[row][2] * ImgR(c) + m.m[row][3];
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

TEST(ImgAdj, RegistryAndMatrices) {
    EXPECT_EQ(ImgAdjCount(), 17u);
    ImgAdjMatrix m;
    ImgAdjIdentity(&m);
    ImgAdjMatrix id = m;
    ImgAdjBrightnessContrast(0, 1, &m);
    // Brightness 0 and contrast 1 are neutral; memcmp wants the identity bit for bit, so even -0
    // in place of 0 would fail.
    EXPECT_EQ(memcmp(&m, &id, sizeof(m)), 0);
    ImgAdjBrightnessContrast(0.5f, 1, &m);
    EXPECT_FLOAT_EQ(m.m[1][3], 128.0f);
    ImgAdjIdentity(&m);
    ImgAdjHueSaturation(0, 0, 1, &m);
    // Saturation 0 makes each output the plain mean of the channels, not a luma weighting: blue
    // 30, green 60, red 90 all become 60.
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[r][c], 1.0 / 3.0, 1e-5);
}

TEST(ImgAdj, PixelsWithinOneOfTheFloatReference) {
    ImgAdjMatrix matrices[4];
    ImgAdjIdentity(&matrices[0]);
    ImgAdjIdentity(&matrices[1]);
    ImgAdjBrightnessContrast(0.1f, 1.3f, &matrices[1]);
    ImgAdjIdentity(&matrices[2]);
    ImgAdjHueSaturation(1.0f, 0.7f, 1.1f, &matrices[2]);
    ImgAdjIdentity(&matrices[3]);
    ImgAdjScale(0.5f, 2.0f, 1.0f, &matrices[3]);
    const std::vector<u32> photo = ImgTestPhoto({16, 16}, 2, true);
    for (const ImgAdjMatrix& m : matrices) {
        std::vector<u32> px = photo;
        u8* t[1] = {(u8*)px.data()};
        ImgAdjust(t, GR_FORMAT_ARGB8888, {16, 16}, 1, &m);
        for (size_t i = 0; i < px.size(); ++i) {
            EXPECT_EQ(ImgA(px[i]), ImgA(photo[i]));
            // Row n produces the byte at bit 8 * n, so row 0 is blue. The bound is one 8-bit step
            // with a little slack.
            for (u32 row = 0; row < 3; ++row)
                ASSERT_LE(std::fabs(((px[i] >> (8 * row)) & 0xFF) - RefChannel(m, row, photo[i])), 1.01);
        }
    }
    // Offsets saturate; large factors do not wrap.
    ImgAdjMatrix m = {};
    for (u32 r = 0; r < 3; ++r)
        m.m[r][3] = 300;
    u32 px[2] = {0x80102030, 0x00FFFFFF};
    u8* t[1] = {(u8*)px};
    ImgAdjust(t, GR_FORMAT_ARGB8888, {2, 1}, 1, &m);
    EXPECT_EQ(px[0], 0x80FFFFFFu);
    ImgAdjIdentity(&m);
    for (u32 r = 0; r < 3; ++r)
        m.m[r][3] = -10;
    // Blue 15 - 10 leaves 5, while green 10 and red 5 stop at 0 instead of wrapping to a high
    // byte.
    px[0] = 0xFF050A0F;
    ImgAdjust(t, GR_FORMAT_ARGB8888, {1, 1}, 1, &m);
    EXPECT_EQ(px[0], 0xFF000005u);
    ImgAdjIdentity(&m);
    // 255 * 70000 is 17,850,000, which has to clamp to 255.
    m.m[0][0] = 70000.0f;
    px[0] = 0xFF0000FF;
    ImgAdjust(t, GR_FORMAT_ARGB8888, {1, 1}, 1, &m);
    EXPECT_EQ(px[0], 0xFF0000FFu);
    // RGB555 keeps bit 15 clear; AL88 keeps its alpha.
    u16 p555[2] = {0xFFFF, 0x8000};
    u8* t555[1] = {(u8*)p555};
    ImgAdjIdentity(&m);
    // Even the identity rewrites the pixels: 0x8000, black with the unused bit set, comes back as
    // 0.
    ImgAdjust(t555, GR_FORMAT_RGB555, {2, 1}, 1, &m);
    EXPECT_EQ(p555[0], 0x7FFF);
    EXPECT_EQ(p555[1], 0);
}

TEST(ImgAdj, Dxt1KeepsTransparency) {
    std::vector<u32> photo = ImgTestPhoto({8, 8}, 3);
    for (u32 i = 0; i < 64; i += 3)
        photo[i] &= 0x00FFFFFF;
    std::vector<u8> blocks(32);
    u8* bt[1] = {blocks.data()};
    const u8* pt[1] = {(const u8*)photo.data()};
    ImgBlt(bt, nullptr, GR_FORMAT_DXT1, nullptr, pt, nullptr, GR_FORMAT_ARGB8888, nullptr, {8, 8}, 1, 0, nullptr);
    std::vector<u32> before(64), after(64);
    u8* dt[1] = {(u8*)before.data()};
    const u8* ct[1] = {blocks.data()};
    // The reference alphas are decoded from the blocks, not taken from the photo, so the encoder's
    // own losses do not count against the adjustment.
    ImgBlt(dt, nullptr, GR_FORMAT_ARGB8888, nullptr, ct, nullptr, GR_FORMAT_DXT1, nullptr, {8, 8}, 1, 0, nullptr);
    // In DXT1 the order of the two endpoints selects the mode, and only first <= second has a
    // transparent index. Low contrast can make endpoints equal and negative contrast can swap
    // them, so adjusting them without regard to order would change which pixels are transparent.
    for (float contrast : {0.2f, -1.0f, 3.0f}) {
        ImgAdjMatrix m;
        ImgAdjIdentity(&m);
        ImgAdjBrightnessContrast(0.0f, contrast, &m);
        std::vector<u8> adjusted = blocks;
        u8* at[1] = {adjusted.data()};
        ImgAdjust(at, GR_FORMAT_DXT1, {8, 8}, 1, &m);
        u8* ft[1] = {(u8*)after.data()};
        const u8* et[1] = {adjusted.data()};
        ImgBlt(ft, nullptr, GR_FORMAT_ARGB8888, nullptr, et, nullptr, GR_FORMAT_DXT1, nullptr, {8, 8}, 1, 0, nullptr);
        for (u32 i = 0; i < 64; ++i)
            EXPECT_EQ(ImgA(after[i]), ImgA(before[i])) << contrast << " " << i;
    }
    ImgAdjMatrix m;
    ImgAdjIdentity(&m);
    u8 dxtl[16];
    u32 tex[16];
    for (u32 i = 0; i < 16; ++i)
        tex[i] = 0xFF406080;
    ImgDxtEncodeFormat(dxtl, tex, GR_FORMAT_DXTL);
    u8 copy[16];
    memcpy(copy, dxtl, 16);
    u8* lt[1] = {dxtl};
    ImgAdjust(lt, GR_FORMAT_DXTL, {4, 4}, 1, &m);
    u32 a[16], b[16];
    ImgDxtDecodeFormat(a, dxtl, GR_FORMAT_DXTL);
    ImgDxtDecodeFormat(b, copy, GR_FORMAT_DXTL);
    for (u32 i = 0; i < 16; ++i)
        for (u32 s = 0; s < 24; s += 8)
            EXPECT_LE(std::abs((int)((a[i] >> s) & 0xFF) - (int)((b[i] >> s) & 0xFF)), 4);
}

TEST(ImgScale, HalvingAndGeneralPaths) {
    // Sharpness 0 halving is the plain 2x2 average.
    const std::vector<u32> photo = ImgTestPhoto({8, 8}, 6);
    std::vector<u32> half(16);
    ImgScale(half.data(), {4, 4}, photo.data(), {8, 8}, 0.0f);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            for (u32 s = 0; s < 32; s += 8) {
                u32 sum = 0;
                // k walks the 2x2 source cell, k / 2 down and k % 2 across: x 1, y 0 reads pixels
                // 2, 3, 10 and 11.
                for (u32 k = 0; k < 4; ++k)
                    sum += (photo[(2 * y + k / 2) * 8 + 2 * x + k % 2] >> s) & 0xFF;
                EXPECT_NEAR((double)((half[y * 4 + x] >> s) & 0xFF), sum / 4.0, 0.5 + 1e-6);
            }
    // The halving path equals the general path at the same positions.
    std::vector<u32> general(16);
    ImgScaleBicubic(general.data(), {4, 4}, photo.data(), {8, 8}, 0.5f);
    ImgScale(half.data(), {4, 4}, photo.data(), {8, 8}, 0.5f);
    EXPECT_EQ(half, general);
    // 2x2 to 1x1 with wrapping taps: the average of the four.
    const u32 four[4] = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    u32 one = 0;
    ImgScale(&one, {1, 1}, four, {2, 2}, 0.5f);
    EXPECT_EQ(one, 0xFF404040u);
    // Opaque stays opaque; a hard edge overshoots and is clamped.
    std::vector<u32> edge(16);
    for (u32 i = 0; i < 16; ++i)
        edge[i] = (i % 4) < 2 ? 0xFF000000 : 0xFFFFFFFF;
    std::vector<u32> up(36);
    ImgScale(up.data(), {6, 6}, edge.data(), {4, 4}, 0.5f);
    for (u32 c : up)
        EXPECT_EQ(ImgA(c), 255u);
    // Non-power-of-two sizes wrap by a true modulo: a 3-wide ramp keeps its order.
    const u32 ramp[3] = {0xFF000000, 0xFF000080, 0xFF0000FF};
    u32 out3[3];
    // Wrapping with a mask of size - 1 works only for powers of two: for width 3 the mask is 2,
    // which would send index 1 to 0.
    ImgScaleBicubic(out3, {3, 1}, ramp, {3, 1}, 0.0f);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(out3[i], ramp[i]);
    // Fully transparent neighbourhood: alpha 0, colours from the plain weighted sum.
    const u32 clear[4] = {0x00102030, 0x00102030, 0x00102030, 0x00102030};
    // If colours are weighted by alpha, the total weight here is zero, so this input needs a
    // result that does not divide by it.
    ImgScale(&one, {1, 1}, clear, {2, 2}, 0.5f);
    EXPECT_EQ(one, 0x00102030u);
}

}  // namespace

}  // namespace ImgAdjScaleTests
