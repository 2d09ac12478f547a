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
    const Expect expected[] = {{PT_COMMANDER_BTN_ART, 64, 32}, {PT_COMMANDER_BTN_HIGHLIGHT_ART, 32, 32}};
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
