// Flips: every format and flag pair against flipping the decoded image.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFlip.h"
#include "Engine/Gr/Img/ImgInt.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

namespace ImgFlipTests {

namespace {

// Decodes one level to ARGB8888 through one-entry pointer tables, giving d.x * d.y words row by
// row with no padding. Tests compare these pixels, so a block format is judged by its image and
// not by how its bytes are arranged.
std::vector<u32> DecodeLevel(u32 format, const u8* bits, const Coord2u& d, const u32* palette) {
    std::vector<u32> out((size_t)d.x * d.y);
    u8* table[1] = {(u8*)out.data()};
    const u8* src[1] = {bits};
    ImgBlt(table, nullptr, GR_FORMAT_ARGB8888, nullptr, src, palette, format, nullptr, d, 1, 0, nullptr);
    return out;
}

// Reference flip: pixel (x, y) is written to its mirrored place, so each output word is set
// exactly once. With d.x = 4 and fx set, x = 0 lands in column 3 and x = 3 in column 0.
std::vector<u32> Mirror(const std::vector<u32>& px, const Coord2u& d, bool fx, bool fy) {
    std::vector<u32> out(px.size());
    for (u32 y = 0; y < d.y; ++y)
        for (u32 x = 0; x < d.x; ++x)
            out[(size_t)(fy ? d.y - 1 - y : y) * d.x + (fx ? d.x - 1 - x : x)] = px[(size_t)y * d.x + x];
    return out;
}

TEST(ImgFlip, RegistryHas24Flippers) {
    EXPECT_EQ(ImgFlipCount(), 24u);
    EXPECT_EQ(ImgFlipFind(32, 0, 0), nullptr);
    EXPECT_NE(ImgFlipFind(IMG_FLIP_KIND_DXTA, 1, 1), nullptr);
}

TEST(ImgFlip, EveryFormatEqualsTheFlippedDecodedImageAndTwiceRestores) {
    // The two long chains pass through levels thinner than a 4x4 block in one direction only, such
    // as 2x8 and 1x4 from 16x64, where whole blocks still change places while pixels move inside a
    // partly used block.
    const Coord2u chains[] = {{16, 64}, {64, 16}, {4, 4}};
    u32 palette[256];
    // The multiplier is odd, so all 256 entries differ and a wrong palette index shows up as a
    // wrong colour.
    for (u32 i = 0; i < 256; ++i)
        palette[i] = i * 0x01030507u;
    for (u32 format = 0; format < GR_FORMATS; ++format)
        for (const Coord2u& dims : chains)
            for (u32 flags = 1; flags < 4; ++flags) {
                // Bit 0 mirrors left to right and bit 1 top to bottom. Flags 0 is left out here
                // because EdgeCases covers it.
                const bool fx = flags & 1, fy = flags & 2;
                u8** bits = ImgMemAlloc(format, dims, 0, nullptr);
                const u32 levels = ImgCalcLevelCount(dims);
                std::vector<std::vector<u8>> original;
                for (u32 l = 0; l < levels; ++l) {
                    // The flip works in place, so a copy of every level is kept for both the
                    // expected image and the final byte comparison.
                    original.push_back(ImgTestBytes(ImgCalcLevelBytes(format, dims, l), format * 7 + l + flags));
                    memcpy(bits[l], original.back().data(), original.back().size());
                }
                ImgFlip(bits, format, dims, levels, fx, fy);
                for (u32 l = 0; l < levels; ++l) {
                    const Coord2u d = ImgCalcLevelDims(dims, l);
                    const std::vector<u32> want = Mirror(DecodeLevel(format, original[l].data(), d, palette), d, fx, fy);
                    ASSERT_EQ(DecodeLevel(format, bits[l], d, palette), want)
                        << "format " << format << " flags " << flags << " level " << d.x << "x" << d.y;
                }
                // Flipping again along the same axes must give back the exact bytes, which is
                // stricter than equal pixels: block data has to be rearranged without any
                // re-encoding.
                ImgFlip(bits, format, dims, levels, fx, fy);
                for (u32 l = 0; l < levels; ++l)
                    ASSERT_EQ(memcmp(bits[l], original[l].data(), original[l].size()), 0)
                        << "format " << format << " flags " << flags << " level " << l;
                ImgMemFree(bits);
            }
}

TEST(ImgFlip, EdgeCases) {
    // A 4x1 row flipped top to bottom is unchanged; both ways it is mirrored.
    u32 row[4] = {1, 2, 3, 4};
    u8* t[1] = {(u8*)row};
    ImgFlip(t, GR_FORMAT_ARGB8888, {4, 1}, 1, false, true);
    EXPECT_EQ(row[0], 1u);
    ImgFlip(t, GR_FORMAT_ARGB8888, {4, 1}, 1, true, true);
    EXPECT_EQ(row[0], 4u);
    EXPECT_EQ(row[3], 1u);
    // An 8x8 DXT1 level flipped top to bottom: block rows exchanged, index bytes reversed.
    u8 level[32];
    // Each byte holds its own offset, so a result tells where it came from. The level is 2x2
    // blocks of 8 bytes: block row 0 is bytes 0 to 15 and block row 1 is bytes 16 to 31.
    for (u32 i = 0; i < 32; ++i)
        level[i] = (u8)i;
    u8* lt[1] = {level};
    ImgFlip(lt, GR_FORMAT_DXT1, {8, 8}, 1, false, true);
    // The first block is now old bytes 16 to 23. Its colours keep their order, so byte 0 is 16,
    // while the four index bytes 20 to 23 are reversed, so byte 4 is 23 and byte 7 is 20.
    EXPECT_EQ(level[0], 16);
    EXPECT_EQ(level[4], 23);
    EXPECT_EQ(level[7], 20);
    // Both flags clear: nothing happens.
    ImgFlip(lt, GR_FORMAT_DXTN, {8, 8}, 1, false, false);
    EXPECT_EQ(level[0], 16);
}

TEST(ImgFlip, NonPowerOfTwoBlocksReencodeWithinTheEncodersError) {
    // At width 6 the mirrored columns 0 to 3 come from columns 5, 4, 3 and 2, which straddle two
    // blocks, so the blocks cannot simply change places.
    const Coord2u dims{12, 24};
    const u32 levels = 3;  // 12x24, 6x12 (decoded, flipped, encoded), 3x6
    u8** bits = ImgMemAlloc(GR_FORMAT_DXT1, dims, levels, nullptr);
    // A ramp along one line of colours, which the encoder follows closely.
    std::vector<u32> photo((size_t)dims.x * dims.y);
    for (u32 y = 0; y < dims.y; ++y)
        for (u32 x = 0; x < dims.x; ++x)
            photo[(size_t)y * dims.x + x] = ImgArgb(255, 4 * x + 3 * y, (4 * x + 3 * y) / 2, 255 - (4 * x + 3 * y) / 2);
    u8* src[1] = {(u8*)photo.data()};
    for (u32 l = 0; l < levels; ++l) {
        const Coord2u d = ImgCalcLevelDims(dims, l);
        std::vector<u32> scaled((size_t)d.x * d.y);
        // Each level takes every (1 << l)-th pixel of the photo. At level 2, 3x6, the last sample
        // is column 8 of row 20, still inside 12x24.
        for (u32 y = 0; y < d.y; ++y)
            for (u32 x = 0; x < d.x; ++x)
                scaled[(size_t)y * d.x + x] = photo[(size_t)(y << l) * dims.x + (x << l)];
        src[0] = (u8*)scaled.data();
        u8* dst[1] = {bits[l]};
        ImgBlt(dst, nullptr, GR_FORMAT_DXT1, nullptr, src, nullptr, GR_FORMAT_ARGB8888, nullptr, d, 1, 0, nullptr);
    }
    // The reference is decoded after the first encoding, so the loss of that encoding is not
    // counted and only the flip's own error is measured.
    std::vector<std::vector<u32>> before;
    for (u32 l = 0; l < levels; ++l)
        before.push_back(DecodeLevel(GR_FORMAT_DXT1, bits[l], ImgCalcLevelDims(dims, l), nullptr));
    ImgFlip(bits, GR_FORMAT_DXT1, dims, levels, true, true);
    for (u32 l = 0; l < levels; ++l) {
        const Coord2u d = ImgCalcLevelDims(dims, l);
        const std::vector<u32> want = Mirror(before[l], d, true, true);
        const std::vector<u32> got = DecodeLevel(GR_FORMAT_DXT1, bits[l], d, nullptr);
        double sum = 0;
        for (size_t i = 0; i < got.size(); ++i)
            for (u32 s = 0; s < 32; s += 8) {
                const double e = (double)((got[i] >> s) & 0xFF) - (double)((want[i] >> s) & 0xFF);
                sum += e * e;
            }
        // Root mean square error over all four channels, in steps of 0 to 255. It is taken per
        // level, so a bad small level cannot hide behind a large exact one.
        EXPECT_LT(std::sqrt(sum / (4.0 * got.size())), 6.0) << "level " << l;
    }
    ImgMemFree(bits);
}

}  // namespace

}  // namespace ImgFlipTests
