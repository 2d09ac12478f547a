// The block codec: colour space, solid colours, encoder and decoder rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Gr/Img/ImgInt.h"
#include "Tests/Engine/Gr/Img/ImgDxtRef.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgDxtTests {

namespace {

TEST(ImgDxt, ColourSpaceRoundTripsEveryColour) {
    // Mismatches are counted rather than expected one by one, so a broken conversion gives one
    // failure instead of millions.
    u32 wrong = 0;
    for (u32 c = 0; c < (1u << 24); ++c) {
        const u32 r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
        const DxtYcc y = ImgDxtToYcc(r, g, b);
        u32 r2, g2, b2;
        ImgDxtFromYcc(y.y, y.cb, y.cr, &r2, &g2, &b2);
        wrong += r2 != r || g2 != g || b2 != b;
    }
    EXPECT_EQ(wrong, 0u);
    // The colour that the first blue constant returned one step too blue.
    const DxtYcc y = ImgDxtToYcc(164, 255, 254);
    u32 r, g, b;
    ImgDxtFromYcc(y.y, y.cb, y.cr, &r, &g, &b);
    EXPECT_EQ(b, 254u);
}

// Largest channel error of a solid block against its colour, over a quarter of all colours.
class ImgDxtSolid : public ::testing::TestWithParam<u32> {};

TEST_P(ImgDxtSolid, DecodesWithinTheRoundingOfItsRules) {
    u32 worstFour = 0, worstThree = 0;
    // The parameter becomes the top two bits of red: 3 covers 0xC00000 to 0xFFFFFF.
    const u32 start = GetParam() << 22;
    for (u32 c = start; c < start + (1u << 22); ++c) {
        for (int three = 0; three < 2; ++three) {
            u8 block[8];
            const u32 indices = ImgDxtSolidColor(block, c, three != 0);
            const u32 c0 = ImgLoad16(block), c1 = ImgLoad16(block + 2);
            ASSERT_EQ(ImgLoad32(block + 4), indices);
            // Multiplying by 0x55555555 repeats one index for all sixteen pixels, so index 2 gives
            // 0xAAAAAAAA. A solid block must not mix indices.
            ASSERT_EQ(indices, (indices & 3) * 0x55555555u);
            // Without leave to use three colours, the block must be in the four-colour mode, which
            // needs colour0 > colour1. With leave, either order and equal endpoints are allowed,
            // so nothing is checked.
            if (!three) {
                ASSERT_GT(c0, c1) << c;
            }
            u32 pal[4];
            // The palette is built with one-bit alpha, where entry 3 is transparent unless colour0
            // > colour1. The alpha check below therefore catches a solid colour that picked the
            // transparent entry.
            ImgDxtColorPalette(pal, block, true);
            const u32 p = pal[indices & 3];
            ASSERT_EQ(ImgA(p), 255u) << c;
            u32 err = 0;
            for (u32 s = 0; s < 24; s += 8) {
                const u32 d = (u32)std::abs((int)((p >> s) & 0xFF) - (int)((c >> s) & 0xFF));
                err = d > err ? d : err;
            }
            u32& worst = three ? worstThree : worstFour;
            worst = err > worst ? err : worst;
        }
    }
    EXPECT_LE(worstFour, 2u);
    EXPECT_LE(worstThree, 3u);
}

// The four values together cover all 2^24 colours once, so dropping one leaves a quarter untested.
INSTANTIATE_TEST_SUITE_P(Quarters, ImgDxtSolid, ::testing::Values(0u, 1u, 2u, 3u));

TEST(ImgDxt, SolidColourEdges) {
    u8 block[8];
    // White is stored exactly as colour0 with index 0. Colour1 has to be smaller for the
    // four-colour mode, so it is one blue step down.
    EXPECT_EQ(ImgDxtSolidColor(block, 0xFFFFFFFF, false), 0u);
    EXPECT_EQ(ImgLoad16(block), 0xFFFFu);
    EXPECT_EQ(ImgLoad16(block + 2), 0xFFFEu);
    // Black: exact, four-colour endpoints made to differ.
    ImgDxtSolidColor(block, 0xFF000000, false);
    EXPECT_GT(ImgLoad16(block), ImgLoad16(block + 2));
    // Three colours allowed and exact: equal endpoints with the average index.
    EXPECT_EQ(ImgDxtSolidColor(block, 0xFF000000, true), 0xAAAAAAAAu);
    EXPECT_EQ(ImgLoad16(block), ImgLoad16(block + 2));
    u8 alpha[8];
    // Both endpoints hold the value and all codes are 0, so every pixel takes the first endpoint.
    ImgDxtSolidAlpha(alpha, 77);
    EXPECT_EQ(alpha[0], 77);
    EXPECT_EQ(alpha[1], 77);
    EXPECT_EQ(ImgLoad48(alpha + 2), 0u);
}

TEST(ImgDxt, ColourEncoderTransparencyAndOrder) {
    u32 px[16];
    for (u32 i = 0; i < 16; ++i)
        px[i] = 0xFF336699;
    u32 words[4], count;
    u32 copy[16];
    // The encoder gets a copy, so px keeps the original colours for the comparison after decoding.
    memcpy(copy, px, sizeof(px));
    ImgDxtEncodeBlock(words, &count, copy, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    ASSERT_EQ(count, 2u);
    // Colour0 is in the low half of the first word. A block without transparent pixels must use
    // the four-colour order.
    EXPECT_GT(words[0] & 0xFFFF, words[0] >> 16);
    u32 out[16];
    u8 block[8];
    ImgStore32(block, words[0]);
    ImgStore32(block + 4, words[1]);
    ImgDxtDecodeBlock(out, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    for (u32 i = 0; i < 16; ++i)
        for (u32 s = 0; s < 24; s += 8)
            EXPECT_LE(std::abs((int)((out[i] >> s) & 0xFF) - (int)((px[i] >> s) & 0xFF)), 8);

    // Alpha 127 is transparent, 128 stays opaque.
    px[0] = 0x7F336699;
    px[1] = 0x80336699;
    ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    // One transparent pixel is enough to turn the whole block to the three-colour order. Pixel 0
    // has the lowest two index bits and pixel 1 the next two.
    EXPECT_LT(words[0] & 0xFFFF, words[0] >> 16);
    EXPECT_EQ(words[1] & 3, 3u);
    EXPECT_NE((words[1] >> 2) & 3, 3u);

    // All transparent: colour0 = c - 1, colour1 = c, indices 3.
    for (u32 i = 0; i < 16; ++i)
        px[i] = 0x00336699;
    ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    const u32 c = ImgPack565(0x336699);
    EXPECT_EQ(words[0], (c - 1) | c << 16);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
    for (u32 i = 0; i < 16; ++i)
        px[i] = 0;
    ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    // Black packs to 0 and has no value below it, so the pair becomes 0 and 1.
    EXPECT_EQ(words[0], 1u << 16);

    // Sixteen opaque pixels whose refinement passes through equal endpoints keep the order.
    u32 rng = 99;
    for (u32 n = 0; n < 2000; ++n) {
        for (u32 i = 0; i < 16; ++i) {
            // The generator has a fixed start, so a failing block comes back on every run. The
            // high bits of its state are used because the low bits of such a generator repeat
            // quickly.
            rng = rng * 1664525 + 1013904223;
            // All channels stay within 0 to 3, less than one step of a 5-bit channel, so the
            // endpoints start close together and tend to meet during refinement.
            px[i] = 0xFF000000 | (0x010101 * ((rng >> 24) & 3)) | ((rng >> 8) & 0x030303);
        }
        ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_NONE, DXT_COLOR_PLAIN);
        ASSERT_GT(words[0] & 0xFFFF, words[0] >> 16);
    }
}

// The library's encoder, in each of its forms, gives the blocks of the plain transcription,
// for blocks of every kind.
TEST(ImgDxt, ColourEncoderMatchesThePlainTranscription) {
    u32 rng = 4242;
    auto next = [&rng] {
        rng = rng * 1664525 + 1013904223;
        return rng;
    };
    const std::vector<u32> photo = ImgTestPhoto({64, 64}, 9, true);
    for (u32 n = 0; n < 20000; ++n) {
        u32 px[16];
        const u32 kind = n % 4;
        const u32 base = next();
        for (u32 i = 0; i < 16; ++i) {
            // Kind 1 clears the low two bits of every byte before adding 0 to 3, so nothing
            // carries into the next channel. Kind 2 walks the 16 by 16 blocks of the photo: n = 70
            // gives block 17, in row 1 and column 1, whose first pixel is at 256 + 4 = 260. Kind 3
            // takes the top alpha bit from the noise, so at threshold 128 about half the pixels
            // are transparent.
            const u32 r = next();
            if (kind == 0)
                px[i] = r;  // anything
            else if (kind == 1)
                px[i] = (base & 0xFFFCFCFC) + (r & 0x03030303);  // nearly flat
            else if (kind == 2)
                px[i] = photo[((n / 4) % 256) / 16 * 256 + (n / 4 % 16) * 4 + (i / 4) * 64 + i % 4];
            else
                px[i] = (r & 0x80000000) | ((base & 0x7FFFFFFF) ^ (r & 0x0F0F0F));  // half transparent
        }
        // Threshold 0 forces the four-colour mode for every block, and 128 also reaches the mixed
        // and fully transparent paths.
        for (u32 threshold : {0u, 128u}) {
            u32 e1, i1, e2, i2;
            ImgDxtRef::RefEncodeColor(&e2, &i2, px, threshold);
            ImgDxtEncodeColor(&e1, &i1, px, threshold);
            ASSERT_EQ(e1, e2) << n;
            ASSERT_EQ(i1, i2) << n;
            for (const ImgDxtColorForm& form : g_imgDxtColorForms) {
                // A table entry may have no encode function, and it is then passed over.
                if (!form.encode)
                    continue;
                form.encode(&e1, &i1, px, threshold);
                ASSERT_EQ(e1, e2) << form.name << " " << n;
                ASSERT_EQ(i1, i2) << form.name << " " << n;
            }
        }
    }
}

TEST(ImgDxt, InterpolatedAlphaModes) {
    struct Case {
        std::vector<u32> alphas;
        u32 a0, a1;
    };
    // Alphas of 0 and 255 call for the ascending order, whose codes 6 and 7 give them exactly; the
    // endpoints then span the other values, 100 to 200 in the second row. With no other values the
    // pair is 254 and 255, still ascending. Without extremes the order is descending, and all
    // eight entries lie between the endpoints.
    const Case cases[] = {
        {{0, 255}, 254, 255},
        {{0, 100, 200, 255}, 100, 200},
        {{10, 100, 200}, 200, 10},
    };
    for (const Case& c : cases) {
        u32 px[16];
        for (u32 i = 0; i < 16; ++i)
            px[i] = c.alphas[i % c.alphas.size()] << 24;
        u8 block[8];
        ImgDxtEncodeAlphaInterp(block, px);
        EXPECT_EQ(block[0], c.a0);
        EXPECT_EQ(block[1], c.a1);
        if (c.alphas.size() == 2) {
            const u64 codes = ImgLoad48(block + 2);
            // Codes take three bits per pixel from the lowest up. The even pixels are 0 and use
            // code 6, the odd ones are 255 and use code 7.
            for (u32 i = 0; i < 16; ++i)
                EXPECT_EQ((codes >> (3 * i)) & 7, i % 2 ? 7u : 6u);
        }
        u32 out[16] = {};
        ImgDxtDecodeAlphaInterp(out, block);
        // The first alpha of each row must come back exactly, either as the fixed 0 or as the
        // endpoint 10.
        EXPECT_EQ(out[0] >> 24, c.alphas[0]);
    }
    u32 pal[8];
    ImgDxtAlphaPalette(pal, 255, 0);
    // Entry 2 is (6 * 255 + 3) / 7 = 219 after rounding down. In the ascending order below it is
    // (255 + 2) / 5 = 51.
    const u32 e1[8] = {255, 0, 219, 182, 146, 109, 73, 36};
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(pal[i], e1[i]);
    ImgDxtAlphaPalette(pal, 0, 255);
    const u32 e2[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(pal[i], e2[i]);
}

// Both palettes against their formulas written out apart from the library: colour entries
// from the bit-replicated endpoints, a third or a half of the way by floor((k a + m b + h) / n)
// in double precision, for every pair of channel values; alpha entries likewise for every pair.
TEST(ImgDxt, PalettesFollowTheirFormulas) {
    auto widen = [](u32 v, u32 bits) { return bits == 5 ? (v << 3 | v >> 2) : (v << 2 | v >> 4); };
    // Adding floor(n / 2) rounds to nearest before the floor: 0 and 255 mixed 2 to 1 give (255 +
    // 1) / 3, so 85.
    auto mix = [](u32 a, u32 b, double ka, double kb, double n) {
        return (u32)std::floor((ka * a + kb * b + std::floor(n / 2)) / n);
    };
    u32 wrong = 0;
    for (u32 x = 0; x < 64; ++x) {
        for (u32 y = 0; y < 64; ++y) {
            // Red and blue take x and y in 5 bits (each pair shows up twice), green all of them.
            const u32 c0 = (x & 31) << 11 | x << 5 | (31 - (y & 31));
            // Swapping x and y swaps c0 and c1 exactly, so any two different endpoints are tested
            // in both the four-colour and the three-colour mode.
            const u32 c1 = (y & 31) << 11 | y << 5 | (31 - (x & 31));
            u8 block[8] = {};
            ImgStore16(block, c0);
            ImgStore16(block + 2, c1);
            for (int oneBit = 0; oneBit < 2; ++oneBit) {
                u32 pal[4];
                ImgDxtColorPalette(pal, block, oneBit != 0);
                const u32 bits[3] = {5, 6, 5};  // blue, green, red
                const u32 shift[3] = {0, 5, 11};
                const u32 mask[3] = {31, 63, 31};
                for (u32 ch = 0; ch < 3; ++ch) {
                    const u32 e0 = widen((c0 >> shift[ch]) & mask[ch], bits[ch]);
                    const u32 e1 = widen((c1 >> shift[ch]) & mask[ch], bits[ch]);
                    u32 want[4] = {e0, e1, 0, 0};
                    if (c0 > c1) {
                        want[2] = mix(e0, e1, 2, 1, 3);
                        want[3] = mix(e0, e1, 1, 2, 3);
                    } else {
                        // Entry 3 has the average colour even where its alpha is 0, so its colour
                        // bits are checked as well.
                        want[2] = want[3] = mix(e0, e1, 1, 1, 2);
                    }
                    for (u32 e = 0; e < 4; ++e)
                        wrong += ((pal[e] >> (8 * ch)) & 0xFF) != want[e];
                }
                for (u32 e = 0; e < 4; ++e) {
                    // The one-bit setting changes nothing but the alpha of entry 3, and that only
                    // when colour0 is not the larger.
                    const bool transparent = oneBit && c0 <= c1 && e == 3;
                    wrong += (pal[e] >> 24) != (transparent ? 0u : 255u);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0u);

    wrong = 0;
    for (u32 a0 = 0; a0 < 256; ++a0) {
        for (u32 a1 = 0; a1 < 256; ++a1) {
            u32 pal[8];
            ImgDxtAlphaPalette(pal, a0, a1);
            u32 want[8] = {a0, a1};
            // In the descending order the weights run from 6:1 to 1:6 over 7. Otherwise, equal
            // endpoints included, they run from 4:1 to 1:4 over 5, followed by the fixed 0 and
            // 255.
            for (u32 k = 2; k < 8; ++k) {
                if (a0 > a1)
                    want[k] = mix(a0, a1, 8.0 - k, k - 1.0, 7);
                else
                    want[k] = k < 6 ? mix(a0, a1, 6.0 - k, k - 1.0, 5) : k == 6 ? 0 : 255;
            }
            for (u32 k = 0; k < 8; ++k)
                wrong += pal[k] != want[k];
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(ImgDxt, DecoderPalettes) {
    u8 block[8];
    ImgStore16(block, 0x0000);
    ImgStore16(block + 2, 0xFFFF);
    ImgStore32(block + 4, 0xFFFFFFFF);
    u32 out[16];
    ImgDxtDecodeBlock(out, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    // Index 3 in the three-colour mode gives the average (0 + 255 + 1) / 2 = 128 with alpha 0.
    EXPECT_EQ(out[5], 0x00808080u);
    ImgStore16(block, 0xFFFF);
    ImgStore16(block + 2, 0x0000);
    ImgStore32(block + 4, 0xAAAAAAAA);
    ImgDxtDecodeBlock(out, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    // Index 2 in the four-colour mode is two thirds of white: (2 * 255 + 1) / 3 = 170, or 0xAA.
    EXPECT_EQ(out[5], 0xFFAAAAAAu);

    // DXT2: colour (66, 32, 0) with 4-bit alpha 8 un-premultiplies to (124, 60, 0).
    u8 b16[16] = {};
    for (u32 i = 0; i < 8; ++i)
        b16[i] = 0x88;
    const u32 c565 = (66 >> 3) << 11 | (32 >> 2) << 5;  // widens to (66, 32, 0)
    // The index bytes stay 0, so every pixel takes colour0. The alpha half comes first in the
    // block, which puts the colours at byte 8.
    ImgStore16(b16 + 8, c565);
    ImgStore16(b16 + 10, c565);
    ImgDxtDecodeBlock(out, b16, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULT);
    // The 4-bit alpha 8 widens to 8 * 17 = 136. Dividing it out gives 66 * 255 / 136 = 123.75,
    // rounded to 124, and 32 * 255 / 136 = 60.
    EXPECT_EQ(out[0], ImgArgb(136, 124, 60, 0));
    // Only the alpha half is cleared. There is nothing to divide by at alpha 0, so the stored
    // colour must come back unchanged.
    memset(b16, 0, 8);
    ImgDxtDecodeBlock(out, b16, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULT);
    EXPECT_EQ(out[0], ImgArgb(0, 66, 32, 0));
}

TEST(ImgDxt, ScaledColourCarriesBrightness) {
    u32 px[16];
    for (u32 i = 0; i < 16; ++i)
        px[i] = ImgArgb(255, 200, 100, 50);
    u8 block[16];
    ImgDxtEncodeFormat(block, px, GR_FORMAT_DXTL);
    // The largest channel, 200, is stored in the alpha half, and the colour is scaled up by 255 /
    // 200, which turns 100 into 127.5 and 50 into 63.75. Decoding scales it back and returns
    // opaque pixels.
    EXPECT_EQ(block[0], 200);
    u32 pal[4];
    ImgDxtColorPalette(pal, block + 8, false);
    const u32 c = pal[ImgLoad32(block + 12) & 3];
    EXPECT_NEAR((int)ImgR(c), 255, 4);
    EXPECT_NEAR((int)ImgG(c), 128, 4);
    EXPECT_NEAR((int)ImgB(c), 64, 4);
    u32 out[16];
    ImgDxtDecodeFormat(out, block, GR_FORMAT_DXTL);
    EXPECT_EQ(ImgA(out[0]), 255u);
    EXPECT_NEAR((int)ImgR(out[0]), 200, 4);
    EXPECT_NEAR((int)ImgG(out[0]), 100, 4);
    EXPECT_NEAR((int)ImgB(out[0]), 50, 4);
}

// Root-mean-square error per channel of encoding generated images, as a regression bound.
TEST(ImgDxt, ErrorOnGeneratedImagesStaysBounded) {
    struct Bound {
        u32 format;
        double rmse;
    };
    const Bound bounds[] = {{GR_FORMAT_DXT1, 6.0}, {GR_FORMAT_DXT3, 6.0}, {GR_FORMAT_DXT5, 6.0},
                            {GR_FORMAT_DXTL, 8.0}, {GR_FORMAT_DXTN, 6.0}, {GR_FORMAT_DXTA, 2.0}};
    const Coord2u dims{64, 64};
    std::vector<u32> image = ImgTestPhoto(dims, 7);
    for (const Bound& b : bounds) {
        double sum = 0;
        u32 count = 0;
        for (u32 by = 0; by < dims.y / 4; ++by)
            for (u32 bx = 0; bx < dims.x / 4; ++bx) {
                u32 px[16], in[16], out[16];
                // Alpha is forced to 255, and in holds the pixels for the comparison apart from
                // the array given to the encoder.
                for (u32 i = 0; i < 16; ++i)
                    px[i] = in[i] = image[(4 * by + i / 4) * dims.x + 4 * bx + i % 4] | 0xFF000000;
                // For this format the blue channel of the photo becomes the alpha over white, so
                // the picture's detail is tested through alpha.
                if (b.format == GR_FORMAT_DXTA)
                    for (u32 i = 0; i < 16; ++i)
                        px[i] = in[i] = (in[i] << 24) | 0xFFFFFF;
                u8 block[16];
                ImgDxtEncodeFormat(block, px, b.format);
                ImgDxtDecodeFormat(out, block, b.format);
                for (u32 i = 0; i < 16; ++i)
                    for (u32 s = 0; s < 32; s += 8) {
                        const double d = (double)((in[i] >> s) & 0xFF) - (double)((out[i] >> s) & 0xFF);
                        sum += d * d;
                        ++count;
                    }
            }
        // The mean runs over all four channels: 256 blocks of 16 pixels give 16384 samples.
        EXPECT_LT(std::sqrt(sum / count), b.rmse) << "format " << b.format;
    }
}

}  // namespace

}  // namespace ImgDxtTests
