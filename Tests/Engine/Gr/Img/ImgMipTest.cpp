// Mip generation: every reducer's full chain against a plain reference of its rule.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgInt.h"
#include "Engine/Gr/Img/ImgMip.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgMipTests {

namespace {

// Fills level 0 with seeded noise, lets ImgMipGenerate build the smaller levels, and compares them
// with a slow reference filter. Shrink gathers one, two or four source pixels for each target
// pixel, and Reduce combines them under one of three rules. Pixel formats carry the reference
// image from level to level, while block formats decode the stored level above afresh, because
// block encoding loses detail. Pixels travel as channel vectors with the alpha last, an order
// Reduce depends on. The closing test pins a few results worked out by hand.
enum RefRule { PLAIN, WEIGHTED, ONEBIT };

// Field widths (blue, green, red, alpha) and rule of each pixel format with a reducer.
struct RefFormat {
    u32 format;
    u32 bytes;
    u32 bits[4];
    RefRule rule;
};
// A width of 0 means the field is absent and takes no bits, so AL88 is one colour in the low byte
// and alpha in the high one. XRGB8888 keeps an 8-bit fourth field here: its top byte weights the
// colours just as a real alpha would.
const RefFormat s_pixelFormats[] = {
    {GR_FORMAT_ARGB8888, 4, {8, 8, 8, 8}, WEIGHTED}, {GR_FORMAT_XRGB8888, 4, {8, 8, 8, 8}, WEIGHTED},
    {GR_FORMAT_ARGB4444, 2, {4, 4, 4, 4}, WEIGHTED}, {GR_FORMAT_ARGB1555, 2, {5, 5, 5, 1}, ONEBIT},
    {GR_FORMAT_RGB888, 3, {8, 8, 8, 0}, PLAIN},      {GR_FORMAT_RGB565, 2, {5, 6, 5, 0}, PLAIN},
    {GR_FORMAT_RGB555, 2, {5, 5, 5, 0}, PLAIN},      {GR_FORMAT_AL88, 2, {8, 0, 0, 8}, WEIGHTED},
    {GR_FORMAT_AL44, 1, {4, 0, 0, 4}, WEIGHTED},     {GR_FORMAT_AL8, 1, {8, 0, 0, 0}, PLAIN},
    {GR_FORMAT_L8, 1, {8, 0, 0, 0}, PLAIN},          {GR_FORMAT_A8, 1, {8, 0, 0, 0}, PLAIN},
};

using Ch = std::vector<u32>;  // channels: colours then alpha (last)

// The rule over n pixels with channel counts: colours then an alpha (when hasAlpha).
Ch Reduce(RefRule rule, const std::vector<Ch>& px, u32 colours, bool hasAlpha, u32 opaque) {
    const u32 n = (u32)px.size();
    Ch out(colours + 1, 0);
    bool same = true;
    for (const Ch& p : px)
        same = same && p[colours] == px[0][colours];
    // Equal alphas take the plain average under every rule. This also catches pixels that are all
    // transparent, so below this point at least one alpha is nonzero and neither s nor k can be a
    // zero divisor.
    if (rule == PLAIN || !hasAlpha || same) {
        for (u32 c = 0; c <= colours; ++c) {
            u32 sum = 0;
            for (const Ch& p : px)
                sum += p[c];
            // Rounds halves up: 30 and 41 give (71 + 1) / 2 = 36.
            out[c] = (sum + n / 2) / n;
        }
        return out;
    }
    if (rule == WEIGHTED) {
        u64 s = 0;
        for (const Ch& p : px)
            s += p[colours];
        for (u32 c = 0; c < colours; ++c) {
            u64 sum = 0;
            for (const Ch& p : px)
                sum += (u64)p[c] * p[colours];
            // Truncates, unlike the plain average. Pixels with alpha 0 add nothing, so their
            // hidden colour cannot bleed into the result.
            out[c] = (u32)(sum / s);
        }
        out[colours] = (u32)(s / n);
        return out;
    }
    // With a pair, the first pixel with nonzero alpha is taken whole, alpha included. One opaque
    // pixel of two therefore stays opaque, while one of four turns transparent below.
    if (n == 2)
        return px[0][colours] ? px[0] : px[1];
    u32 k = 0;
    for (const Ch& p : px)
        k += p[colours] != 0;
    for (u32 c = 0; c < colours; ++c) {
        u32 sum = 0;
        for (const Ch& p : px)
            if (p[colours])
                sum += p[c];
        // Only opaque pixels count, and the division truncates: reds 31 and 0 give 15.
        out[c] = sum / k;
    }
    out[colours] = k >= 2 ? opaque : 0;
    return out;
}

// A whole image as a grid of channel vectors, filtered to the next level.
std::vector<Ch> Shrink(const std::vector<Ch>& src, Coord2u sd, Coord2u* dd, RefRule rule, u32 colours, bool alpha,
                       u32 opaque) {
    // A side stops at 1 while the other goes on halving, so 64x4 runs 32x2, 16x1, 8x1 and down to
    // 1x1.
    const Coord2u d{sd.x > 1 ? sd.x / 2 : 1, sd.y > 1 ? sd.y / 2 : 1};
    std::vector<Ch> out((size_t)d.x * d.y);
    for (u32 y = 0; y < d.y; ++y)
        for (u32 x = 0; x < d.x; ++x) {
            std::vector<Ch> in;
            // A side already at 1 supplies one sample instead of two, which keeps the index inside
            // the source and gives Reduce two pixels rather than four.
            const u32 sx = sd.x > 1 ? 2 : 1, sy = sd.y > 1 ? 2 : 1;
            for (u32 j = 0; j < sy; ++j)
                for (u32 i = 0; i < sx; ++i)
                    in.push_back(src[(size_t)(sy * y + j) * sd.x + sx * x + i]);
            out[(size_t)y * d.x + x] = Reduce(rule, in, colours, alpha, opaque);
        }
    *dd = d;
    return out;
}

// The levels own the bytes and the table points into them. Returning a Chain by move keeps those
// pointers valid, but a copy's table would still point at the original's buffers.
struct Chain {
    std::vector<std::vector<u8>> levels;
    std::vector<u8*> table;
};

Chain MakeChain(u32 format, const Coord2u& dims, u32 seed) {
    Chain c;
    const u32 count = ImgCalcLevelCount(dims);
    // Only level 0 gets noise. The rest start as 0xCD, so a pixel the generator leaves unwritten
    // shows up as a mismatch instead of passing as zero.
    for (u32 l = 0; l < count; ++l)
        c.levels.push_back(l ? std::vector<u8>(ImgCalcLevelBytes(format, dims, l), 0xCD)
                             : ImgTestBytes(ImgCalcLevelBytes(format, dims, 0), seed));
    for (auto& l : c.levels)
        c.table.push_back(l.data());
    return c;
}

// The shapes cover each sample count: 256x256 and 2x2 use squares of four, 64x4 ends in horizontal
// pairs, and 1x16 has vertical pairs only. Their small levels also leave DXT blocks partly filled.
const Coord2u s_sizes[] = {{256, 256}, {64, 4}, {1, 16}, {2, 2}};

TEST(ImgMip, RegistryHas19Reducers) {
    // The 12 rows of s_pixelFormats plus the 7 block formats tested below; a new reducer needs a
    // row in one of the tables and a new total here.
    EXPECT_EQ(ImgMipCount(), 19u);
    for (u32 f : {GR_FORMAT_R32F, GR_FORMAT_P8, GR_FORMAT_VU88, GR_FORMAT_DXTN})
        EXPECT_EQ(ImgMipFind(f), nullptr);
}

TEST(ImgMip, PixelReducersMatchTheirRules) {
    for (const RefFormat& rf : s_pixelFormats) {
        const u32 colours = (rf.bits[1] ? 3 : 1);
        const bool alpha = rf.bits[3] != 0;
        for (const Coord2u& dims : s_sizes) {
            Chain chain = MakeChain(rf.format, dims, rf.format + dims.x);
            const u32 count = (u32)chain.levels.size();
            ImgMipGenerate(chain.table.data(), rf.format, dims, nullptr, 1, count);
            // Reference: unpack level 0 into channels and filter level by level.
            std::vector<Ch> img((size_t)dims.x * dims.y);
            // Copies the pixel into a zeroed word and peels fields off from the lowest bit, so
            // pixels of one, two, three or four bytes share one path on a little-endian machine.
            auto unpack = [&](const u8* p) {
                u32 v = 0;
                memcpy(&v, p, rf.bytes);
                Ch ch;
                u32 shift = 0;
                for (u32 c = 0; c < 4; ++c) {
                    if (!rf.bits[c])
                        continue;
                    ch.push_back((v >> shift) & ((1u << rf.bits[c]) - 1));
                    shift += rf.bits[c];
                }
                // Reduce reads p[colours] whatever the format, so a format without alpha needs
                // this placeholder. It is never packed back, since its field width is 0.
                if (!alpha)
                    ch.push_back(0);
                return ch;
            };
            for (size_t i = 0; i < img.size(); ++i)
                img[i] = unpack(&chain.levels[0][i * rf.bytes]);
            Coord2u d = dims;
            for (u32 l = 1; l < count; ++l) {
                Coord2u next;
                // The reference goes on from its own result. That equals the stored level, because
                // the assertion below stops the test at the first difference.
                img = Shrink(img, d, &next, rf.rule, colours, alpha, alpha ? (1u << rf.bits[3]) - 1 : 0);
                d = next;
                for (size_t i = 0; i < img.size(); ++i) {
                    u32 v = 0, shift = 0, k = 0;
                    for (u32 c = 0; c < 4; ++c) {
                        if (!rf.bits[c])
                            continue;
                        // c walks the four possible fields and k the channels present. For AL88
                        // the alpha is field 3 but channel 1, so one index could not serve both.
                        v |= img[i][k++] << shift;
                        shift += rf.bits[c];
                    }
                    u32 got = 0;
                    memcpy(&got, &chain.levels[l][i * rf.bytes], rf.bytes);
                    ASSERT_EQ(got, v) << "format " << rf.format << " level " << l << " pixel " << i;
                }
            }
        }
    }
}

// One block format, the rule its reducer follows, and the modes handed to the block decoder and
// encoder.
struct Dxt {
    u32 format;
    RefRule rule;
    u32 alphaEnc, colorEnc;
};

// The parameter is a row number in the dxts table, not a format value.
class ImgMipBlocks : public ::testing::TestWithParam<u32> {};

TEST_P(ImgMipBlocks, DecodeFilterEncode) {
    const Dxt dxts[] = {
        {GR_FORMAT_DXT1, ONEBIT, 1, 0},   {GR_FORMAT_DXT2, WEIGHTED, 2, 1}, {GR_FORMAT_DXT3, WEIGHTED, 2, 0},
        {GR_FORMAT_DXT4, WEIGHTED, 3, 1}, {GR_FORMAT_DXT5, WEIGHTED, 3, 0}, {GR_FORMAT_DXTA, PLAIN, 3, 3},
        {GR_FORMAT_DXTL, PLAIN, 3, 0},
    };
    {
        const Dxt& x = dxts[GetParam()];
        for (const Coord2u& dims : s_sizes) {
            Chain chain = MakeChain(x.format, dims, x.format * 3 + dims.y);
            const u32 count = (u32)chain.levels.size();
            ImgMipGenerate(chain.table.data(), x.format, dims, nullptr, 1, count);
            for (u32 l = 1; l < count; ++l) {
                // Each level must come from the one above as stored, after its lossy encoding, so
                // the reference starts again from the chain's bytes on every pass.
                const Coord2u sd = ImgCalcLevelDims(dims, l - 1);
                // Decode the level above (as stored) into channels.
                std::vector<Ch> img((size_t)sd.x * sd.y);
                const u32 bb = ImgDxtBlockBytes(x.format);
                // Rounded up, so a level 1 or 2 texels wide still has one block per row.
                const u32 sbx = (sd.x + 3) / 4;
                for (u32 y = 0; y < sd.y; ++y)
                    for (u32 xx = 0; xx < sd.x; ++xx) {
                        u32 t[16];
                        ImgDxtDecodeBlock(t, &chain.levels[l - 1][((y / 4) * sbx + xx / 4) * bb], x.alphaEnc,
                                          x.colorEnc == DXT_COLOR_NONE ? 3 : 0);
                        u32 c = t[(y % 4) * 4 + xx % 4];
                        // Premultiplied colours are divided by alpha first; otherwise the weighted
                        // rule would apply the alpha a second time.
                        if (x.colorEnc == DXT_COLOR_PREMULT)
                            c = ImgUnpremultiplyTrunc(c);
                        // Blue, green, red, alpha: Reduce expects the alpha last.
                        img[(size_t)y * sd.x + xx] = {ImgB(c), ImgG(c), ImgR(c), ImgA(c)};
                    }
                Coord2u dd;
                img = Shrink(img, sd, &dd, x.rule, 3, true, 255);
                // Encode with the partial-block fill and compare every block.
                const u32 dbx = (dd.x + 3) / 4;
                for (u32 by = 0; by < (dd.y + 3) / 4; ++by)
                    for (u32 bx = 0; bx < dbx; ++bx) {
                        u32 t[16];
                        for (u32 i = 0; i < 16; ++i) {
                            const u32 px = 4 * bx + i % 4, py = 4 * by + i / 4;
                            if (px < dd.x && py < dd.y) {
                                const Ch& c = img[(size_t)py * dd.x + px];
                                t[i] = ImgArgb(c[3], c[2], c[1], c[0]);
                            } else {
                                // Texels outside the level repeat the one before them in row
                                // order, so a 2x1 level with texels a and b fills its block with a
                                // and then fifteen times b. Texel 0 of a block is always inside,
                                // so t[i - 1] never reads before the array.
                                t[i] = t[i - 1];
                            }
                        }
                        u32 words[4], n;
                        // The encoder reports in n how many words it wrote, and only those are
                        // compared.
                        ImgDxtEncodeBlock(words, &n, t, x.alphaEnc, x.colorEnc == DXT_COLOR_SCALED ? 0 : x.colorEnc);
                        const u8* got = &chain.levels[l][(by * dbx + bx) * bb];
                        for (u32 k = 0; k < n; ++k)
                            ASSERT_EQ(ImgLoad32(got + 4 * k), words[k])
                                << "format " << x.format << " level " << l << " block " << bx << "," << by;
                    }
            }
        }
    }
}

// The range excludes its end, giving rows 0 to 6; it must grow along with the dxts table.
INSTANTIATE_TEST_SUITE_P(Formats, ImgMipBlocks, ::testing::Range(0u, 7u));

TEST(ImgMip, EdgeCases) {
    // Alphas 255, 255, 0, 0 with red, red, blue, blue: pure red at alpha 127.
    u32 square[4] = {0xFFFF0000, 0xFFFF0000, 0x000000FF, 0x000000FF};
    u32 out = 0;
    u8* table[2] = {(u8*)square, (u8*)&out};
    ImgMipGenerate(table, GR_FORMAT_ARGB8888, {2, 2}, nullptr, 1, 2);
    // Alpha is 510 / 4 = 127 by truncation, where rounding would give 128. Red is 255 * 510 / 510
    // = 255, and the blue pixels have weight 0.
    EXPECT_EQ(out, 0x7FFF0000u);
    // ARGB1555: one opaque pixel gives its colour, transparent; two give their average, opaque.
    u16 p1555[4] = {0x8000 | 0x7C00, 0x001F, 0x001F, 0x001F};
    u16 o1555 = 0;
    u8* t1555[2] = {(u8*)p1555, (u8*)&o1555};
    ImgMipGenerate(t1555, GR_FORMAT_ARGB1555, {2, 2}, nullptr, 1, 2);
    EXPECT_EQ(o1555, 0x7C00);
    p1555[1] = 0x8000 | 0x0001;
    ImgMipGenerate(t1555, GR_FORMAT_ARGB1555, {2, 2}, nullptr, 1, 2);
    // Red is (31 + 0) / 2 = 15 and blue (0 + 1) / 2 = 0, both truncated.
    EXPECT_EQ(o1555, 0x8000 | (15 << 10) | 0);
    // 4x1 uses the horizontal pairs; pitches pass through.
    u8 row[4] = {10, 20, 30, 41}, half[2] = {}, one = 0;
    u8* chain[3] = {row, half, &one};
    ImgMipGenerate(chain, GR_FORMAT_L8, {4, 1}, nullptr, 1, 3);
    EXPECT_EQ(half[0], 15);
    EXPECT_EQ(half[1], 36);
    // Filtered from the rounded level above: (15 + 36 + 1) / 2 = 26.
    EXPECT_EQ(one, 26);
}

}  // namespace

}  // namespace ImgMipTests
