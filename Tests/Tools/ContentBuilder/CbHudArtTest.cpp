// The status HUD's art as its image lists and the weapon bar read it: each file an image of the
// size its list cuts its cells from (party flags 128 x 32, dots and combo states 32 x 32, the
// clear button 64 x 16), one level, every listed image drawn and no two alike; the weapon bar's
// background two square halves that differ.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Tests/Tools/ContentBuilder/CbArtTestUtil.h"
#include "Kx/Ui/Game/GmHudArt.h"
#include "Tools/ContentBuilder/CbHudArt.h"

namespace {

// The pixels of a size x size cell at (x0, y0) of a picture width wide.
std::vector<u32> Cell(const std::vector<u32>& pixels, u32 width, u32 x0, u32 y0, u32 size) {
    std::vector<u32> cell;
    for (u32 y = y0; y < y0 + size; ++y)
        for (u32 x = x0; x < x0 + size; ++x)
            cell.push_back(pixels[y * width + x]);
    return cell;
}

bool Drawn(const std::vector<u32>& cell) {
    for (u32 p : cell)
        if (p >> 24)
            return true;
    return false;
}

}  // namespace

TEST(CbHudArt, FilesAreImagesOfTheListsSizesWithDistinctImages) {
    const std::map<u32, std::string> files = CbHudArtFiles();
    struct Expect {
        u32 id, width, height, cell, images;
    };
    const Expect expected[] = {{301080, 128, 32, 32, 3},
                               {143004, 32, 32, 16, 4},
                               {164481, 32, 32, 16, 3},
                               {293019, 64, 16, 16, 3},
                               {144758, 128, 64, 64, 2}};
    EXPECT_EQ(files.size(), std::size(expected));
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_EQ(files.count(e.id), 1u);
        ASSERT_NO_FATAL_FAILURE(CbArtTest::ExpectDxt5Image(files.at(e.id), e.width, e.height));
        // The lists' own table agrees with the sizes drawn.
        for (const GmHudArtFile& f : GM_HUD_ART_FILES)
            if (f.fileId == e.id) {
                EXPECT_EQ(f.width, e.width);
                EXPECT_EQ(f.height, e.height);
                EXPECT_EQ(f.cell, e.cell);
                EXPECT_EQ(f.images, e.images);
            }
        Coord2u drawn{};
        const std::vector<u32> pixels = CbHudArtPixels(e.id, &drawn);
        ASSERT_EQ(pixels.size(), (size_t)e.width * e.height);
        // Images side by side from the top left, as many a row as the width holds.
        const u32 columns = e.width / e.cell;
        std::vector<std::vector<u32>> cells;
        for (u32 i = 0; i < e.images; ++i) {
            cells.push_back(Cell(pixels, e.width, i % columns * e.cell, i / columns * e.cell, e.cell));
            EXPECT_TRUE(Drawn(cells.back())) << "image " << i << " is empty";
            for (u32 j = 0; j < i; ++j)
                EXPECT_NE(cells[j], cells[i]) << "images " << j << " and " << i << " are alike";
        }
    }
    EXPECT_TRUE(CbHudArtPixels(143032).empty()) << "the key glyphs are the skill image's art";
}
