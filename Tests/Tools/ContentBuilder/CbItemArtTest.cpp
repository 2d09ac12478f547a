// The item windows' art as the windows read it: each file an image of the size its image list
// or cursor cuts (stretched to powers of two), one level; every slot background a window picks (the equipment slots' empty
// looks, the bag bar's bag kinds, the open bag, the filled and the cape slots) a picture of its
// own that fills its cell; the two coins apart; every cursor drawn where its hot spot lies.
#include <gtest/gtest.h>

#include <set>

#include "Engine/Gr/GrImage.h"
#include "Tests/Tools/ContentBuilder/CbArtTestUtil.h"
#include "Tools/ContentBuilder/CbItemArt.h"

namespace CbItemArtTest {

constexpr u32 SLOTS = 157728, COINS = 122674;
constexpr u32 CURSORS[] = {9075, 9085, 265534, 111825, 9079, 152353};
// The item image's sheets: backgrounds and overlays (cells of 52 x 64), the count's digits (20 x 20).
constexpr u32 IMAGE_BACKGROUNDS = 108152, IMAGE_OVERLAYS = 108154, IMAGE_DIGITS = 107278;

// Cell i of a sheet of w-wide rows of cells cw x ch.
std::vector<u32> Cell(const std::vector<u32>& pixels, u32 i, u32 cw, u32 ch, u32 w) {
    const u32 columns = w / cw;
    std::vector<u32> c;
    for (u32 y = 0; y < ch; ++y)
        for (u32 x = 0; x < cw; ++x)
            c.push_back(pixels[((i / columns) * ch + y) * w + (i % columns) * cw + x]);
    return c;
}

u32 Opaque(const std::vector<u32>& pixels) {
    u32 n = 0;
    for (u32 p : pixels)
        n += (p >> 24) >= 0x80;
    return n;
}


TEST(CbItemArt, FilesAreImagesOfTheSizesTheWindowsCut) {
    const std::map<u32, std::string> files = CbItemArtFiles();
    // The art's size as the windows cut it, and the texture's: textures load only at powers of
    // two, so the slot backgrounds' 260 x 256 art is stretched to 512 x 256.
    struct Size {
        u32 id, width, height, fileWidth, fileHeight;
    };
    std::vector<Size> expected = {{SLOTS, 260, 256, 512, 256},
                                  {COINS, 64, 32, 64, 32},
                                  {IMAGE_BACKGROUNDS, 128, 128, 128, 128},
                                  {IMAGE_OVERLAYS, 128, 128, 128, 128},
                                  {IMAGE_DIGITS, 128, 64, 128, 64}};
    for (u32 id : CURSORS)
        expected.push_back({id, 32, 32, 32, 32});
    EXPECT_EQ(files.size(), expected.size());
    for (const Size& e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_EQ(files.count(e.id), 1u);
        ASSERT_NO_FATAL_FAILURE(CbArtTest::ExpectDxt5Image(files.at(e.id), e.fileWidth, e.fileHeight));
        EXPECT_EQ(CbItemArtPixels(e.id).size(), (size_t)e.width * e.height);
    }
    EXPECT_TRUE(CbItemArtPixels(1).empty());
}

TEST(CbItemArt, EveryBackgroundAWindowPicksIsAPictureOfItsOwn) {
    const std::vector<u32> sheet = CbItemArtPixels(SLOTS);
    // The equipment slots' empty looks by slot 0..8, the bag bar's by button (pack, pouch, bag,
    // bag, pouch), the open bag, a filled equipment slot, the cape without and with a guild.
    const u32 picked[] = {6, 7, 1, 3, 0, 5, 2, 14, 9, 10, 11, 12, 13, 16, 17, 18};
    std::set<std::vector<u32>> pictures;
    for (u32 i : picked) {
        SCOPED_TRACE(i);
        const std::vector<u32> c = Cell(sheet, i, 52, 64, 260);
        // A slot well over most of the cell: at least two thirds of it drawn solid.
        EXPECT_GT(Opaque(c), 52u * 64u * 2 / 3);
        pictures.insert(c);
    }
    EXPECT_EQ(pictures.size(), sizeof picked / sizeof picked[0]);

    const std::vector<u32> coins = CbItemArtPixels(COINS);
    const std::vector<u32> platinum = Cell(coins, 0, 32, 32, 64), gold = Cell(coins, 1, 32, 32, 64);
    EXPECT_GT(Opaque(platinum), 32u * 32u / 2);
    EXPECT_GT(Opaque(gold), 32u * 32u / 2);
    EXPECT_NE(platinum, gold);
}

// The cursors take their hot spot at 7, 14: each draws within two pixels of it, and is small
// beside the 32 x 32 square so that what lies under it shows.
TEST(CbItemArt, CursorsAreDrawnAtTheirHotSpot) {
    std::set<std::vector<u32>> pictures;
    for (u32 id : CURSORS) {
        SCOPED_TRACE(id);
        const std::vector<u32> c = CbItemArtPixels(id);
        ASSERT_EQ(c.size(), 32u * 32u);
        u32 near = 0;
        for (u32 y = 12; y <= 16; ++y)
            for (u32 x = 5; x <= 9; ++x)
                near += (c[y * 32 + x] >> 24) >= 0x80;
        EXPECT_GT(near, 0u);
        EXPECT_LT(Opaque(c), 32u * 32u / 2);
        pictures.insert(c);
    }
    EXPECT_EQ(pictures.size(), sizeof CURSORS / sizeof CURSORS[0]);
}

// The count's digits, 0 to 9 in the first ten cells of six to a row, each differs from the others,
// and a digit of more strokes covers more: 8 the most, then 0, 7 and 1 the least. The
// backgrounds the image picks (cells 0, 2, 3) fill the part it shows; the overlays it draws over
// the icon (cells 0 to 3) leave the middle where the icon is to be seen clear, but for the
// dimming veil of cell 2.
TEST(CbItemArt, TheItemImagesDigitsAndCellsAreDrawn) {
    const std::vector<u32> digits = CbItemArtPixels(IMAGE_DIGITS);
    ASSERT_EQ(digits.size(), 128u * 64u);
    std::vector<std::vector<u32>> cells;
    for (u32 d = 0; d < 10; ++d) {
        cells.push_back(Cell(digits, d, 20, 20, 128));
        EXPECT_GT(Opaque(cells.back()), 20u) << d;
        for (u32 e = 0; e < d; ++e)
            EXPECT_NE(cells[e], cells[d]) << e << " and " << d;
    }
    EXPECT_GT(Opaque(cells[8]), Opaque(cells[0]));
    EXPECT_GT(Opaque(cells[0]), Opaque(cells[7]));
    EXPECT_GT(Opaque(cells[7]), Opaque(cells[1]));
    EXPECT_GT(Opaque(Cell(digits, 11, 20, 20, 128)), 20u);  // the marker

    // The middle of a 52 x 64 cell: a square of 16 round (23, 32).
    auto middle = [](const std::vector<u32>& cell) {
        u32 opaque = 0;
        for (u32 y = 24; y < 40; ++y)
            for (u32 x = 15; x < 31; ++x)
                opaque += (cell[y * 52 + x] >> 24) >= 0x80;
        return opaque;
    };
    const std::vector<u32> backgrounds = CbItemArtPixels(IMAGE_BACKGROUNDS);
    for (u32 cell : {0u, 2u, 3u})
        EXPECT_EQ(middle(Cell(backgrounds, cell, 52, 64, 128)), 16u * 16u) << cell;
    const std::vector<u32> overlays = CbItemArtPixels(IMAGE_OVERLAYS);
    for (u32 cell : {0u, 1u, 3u})
        EXPECT_EQ(middle(Cell(overlays, cell, 52, 64, 128)), 0u) << cell;
    const std::vector<u32> veil = Cell(overlays, 2, 52, 64, 128);
    EXPECT_GT(veil[32 * 52 + 23] >> 24, 0x40u);
    EXPECT_LT(veil[32 * 52 + 23] >> 24, 0xC0u);
    EXPECT_GT(Opaque(Cell(overlays, 1, 52, 64, 128)), 100u);  // the lit rim
}

}  // namespace CbItemArtTest
