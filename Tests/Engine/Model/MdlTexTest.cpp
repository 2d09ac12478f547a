// The mip-level view: levels recoloured red, green and blue by their number, read back through
// the block decoder; DXT1 blocks keep their mode, DXT5 blocks keep their alpha.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Model/MdlTex.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlTexTests {

namespace {

constexpr u32 WHITE = 0xFFFFFFFF, RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF;

// Every block of every level: opaque white in four-colour mode (c0 white, c1 black, index 0).
u8** WhiteChain(u32 format, Coord2u dims) {
    u8** bits = ImgMemAlloc(format, dims, 0, nullptr);
    const u32 blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    for (u32 l = 0; l < ImgCalcLevelCount(dims); ++l) {
        const size_t bytes = ImgCalcLevelBytes(format, dims, l);
        for (size_t at = 0; at < bytes; at += blockBytes) {
            u8* b = bits[l] + at;
            std::memset(b, 0, blockBytes);
            if (blockBytes == 16)
                std::memset(b, 0xFF, 2);  // alpha 255 at both ends
            StoreLe16(b + blockBytes - 8, 0xFFFF);
        }
    }
    return bits;
}

u32 Pixel(const u8* block, u32 format, u32 i) {
    u32 pixels[16];
    if (format == GR_FORMAT_DXT1)
        ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    else
        ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_INTERP, DXT_COLOR_PLAIN);
    return pixels[i];
}

TEST(MdlTex, MipViewColoursLevelsByNumber) {
    const Coord2u dims{256, 64};
    for (u32 format : {(u32)GR_FORMAT_DXT1, (u32)GR_FORMAT_DXT5}) {
        u8** bits = WhiteChain(format, dims);
        const std::unique_ptr<u8*, void (*)(void*)> owner(bits, GrImageFree);
        const u32 blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
        // DXT1: level 3's first block in three-colour mode (c0 <= c1), showing c1 everywhere.
        u8* odd = bits[3];
        if (format == GR_FORMAT_DXT1) {
            StoreLe16(odd, 0x0000);
            StoreLe16(odd + 2, 0xFFFF);
            StoreLe32(odd + 4, 0x55555555);
        }
        EXPECT_EQ(ModelMipViewRecolor(bits, format, dims, ImgCalcLevelCount(dims)), 7u) << format;
        // Level 0 untouched; 1 (128x32) red; 2 (64x16) green; 3 to 5 blue, 5 (8x2) in both
        // its blocks; 6 (4x1) has fewer than sixteen pixels and stays.
        const u32 expected[] = {WHITE, RED, GREEN, BLUE, BLUE, BLUE, WHITE};
        for (u32 l = 0; l < 7; ++l) {
            const size_t bytes = ImgCalcLevelBytes(format, dims, l);
            for (size_t at = 0; at < bytes; at += blockBytes)
                for (u32 p : {0u, 15u})
                    ASSERT_EQ(Pixel(bits[l] + at, format, p), expected[l]) << format << " level " << l << " at " << at;
        }
        if (format == GR_FORMAT_DXT1)
            EXPECT_LT(LoadLe16(odd), LoadLe16(odd + 2)) << "a three-colour block stays one";
        else
            EXPECT_EQ(LoadLe16(bits[1]), 0xFFFFu) << "the alpha block is kept";
    }
}

TEST(MdlTex, MipViewStopsAtTheLevelsItIsGiven) {
    const Coord2u dims{16, 16};
    u8** bits = WhiteChain(GR_FORMAT_DXT1, dims);
    EXPECT_EQ(ModelMipViewRecolor(bits, GR_FORMAT_DXT1, dims, 2), 2u);
    EXPECT_EQ(Pixel(bits[1], GR_FORMAT_DXT1, 0), RED);
    EXPECT_EQ(Pixel(bits[2], GR_FORMAT_DXT1, 0), WHITE);
    GrImageFree(bits);
}

TEST(MdlTex, MipViewOfAnUnreadableTextureIsRefused) {
    MdlTest::LogCapture log;
    EXPECT_EQ(ModelMipViewTextureLoad(u"models/tree.mdl", u""), nullptr);
    EXPECT_EQ(ModelMipViewTextureLoad(u"models/tree.mdl", u"../up.tex"), nullptr);
    EXPECT_EQ(ModelMipViewTextureLoad(u"models/tree.mdl", u"no-such.tex"), nullptr);
    EXPECT_TRUE(log.Has("MdlTex: can't load texture 'models"));
}

}  // namespace

}  // namespace MdlTexTests
