// The party windows' art as the commander button's image lists read it: each file an image of
// the size they cut their cells from, one level; the unchecked and checked faces differ.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Kx/Ui/Party/Pt.h"
#include "Tools/ContentBuilder/CbPartyArt.h"

TEST(CbPartyArt, FilesAreImagesOfTheListsSizesWithDistinctFaces) {
    const std::map<u32, std::string> files = CbPartyArtFiles();
    struct Expect {
        u32 id, width, height;
    };
    const Expect expected[] = {{PT_COMMANDER_BTN_ART, 64, 32}, {PT_COMMANDER_BTN_HIGHLIGHT_ART, 32, 32},
                               {PT_BTN_HIGHLIGHT_ART, 32, 32},  {PT_MODE_BTN_ART, 128, 64},
                               {PT_INVITE_BTN_ART, 256, 64},    {PT_ASSIST_BTN_ART, 64, 32}};
    EXPECT_EQ(files.size(), std::size(expected));
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_EQ(files.count(e.id), 1u);
        const std::string& data = files.at(e.id);
        u32 format, levels;
        Coord2u dims;
        ASSERT_TRUE(
            GrImageReadData((u32)data.size(), data.data(), nullptr, nullptr, &format, &dims, &levels));
        EXPECT_EQ(format, (u32)GR_FORMAT_DXT5);
        EXPECT_EQ(dims.x, e.width);
        EXPECT_EQ(dims.y, e.height);
        EXPECT_EQ(levels, 1u);
    }
    // The faces are the 20 x 20 cells at x 0 and x 20 of the top row.
    const std::vector<u32> pixels = CbPartyArtPixels(PT_COMMANDER_BTN_ART);
    ASSERT_EQ(pixels.size(), 64u * 32u);
    std::vector<u32> faces[2];
    for (u32 face = 0; face < 2; ++face)
        for (u32 y = 0; y < 20; ++y)
            for (u32 x = 0; x < 20; ++x)
                faces[face].push_back(pixels[y * 64 + face * 20 + x]);
    EXPECT_NE(faces[0], faces[1]);
    EXPECT_NE(faces[0][10 * 20 + 10] >> 24, 0u) << "the face is opaque in its middle";
}

// The formation's buttons cut 22 x 22 cells row by row: the mode faces 0 to 5 differ from each
// other, and the invite faces 6 to 8 are drawn where the list reads them (row 0, x 132 to 198).
TEST(CbPartyArt, ButtonFacesSitInTheCellsTheListsCut) {
    auto cell = [](const std::vector<u32>& pixels, u32 width, u32 n) {
        const u32 columns = width / 22, x0 = n % columns * 22, y0 = n / columns * 22;
        std::vector<u32> out;
        for (u32 y = 0; y < 22; ++y)
            for (u32 x = 0; x < 22; ++x)
                out.push_back(pixels[(y0 + y) * width + x0 + x]);
        return out;
    };
    const std::vector<u32> mode = CbPartyArtPixels(PT_MODE_BTN_ART);
    ASSERT_EQ(mode.size(), 128u * 64u);
    for (u32 a = 0; a < 6; ++a)
        for (u32 b = a + 1; b < 6; ++b)
            EXPECT_NE(cell(mode, 128, a), cell(mode, 128, b)) << a << " " << b;
    const std::vector<u32> invite = CbPartyArtPixels(PT_INVITE_BTN_ART);
    ASSERT_EQ(invite.size(), 256u * 64u);
    for (u32 n = 6; n <= 8; ++n)
        EXPECT_NE(cell(invite, 256, n)[11 * 22 + 11] >> 24, 0u) << n;
    EXPECT_NE(cell(invite, 256, 6), cell(invite, 256, 8));
}
