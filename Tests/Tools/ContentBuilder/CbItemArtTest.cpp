// The item windows' art as the windows read it: each file an image of the size its image list
// or cursor cuts (stretched to powers of two), one level; every slot background a window picks (the equipment slots' empty
// looks, the bag bar's bag kinds, the open bag, the filled and the cape slots) a picture of its
// own that fills its cell; the two coins apart; every cursor drawn where its hot spot lies.
#include <gtest/gtest.h>

#include <set>

#include "Engine/Gr/GrImage.h"
#include "Tools/ContentBuilder/CbItemArt.h"

namespace CbItemArtTest {

constexpr u32 SLOTS = 157728, COINS = 122674;
constexpr u32 CURSORS[] = {9075, 9085, 265534, 111825, 9079, 152353};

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
    std::vector<Size> expected = {{SLOTS, 260, 256, 512, 256}, {COINS, 64, 32, 64, 32}};
    for (u32 id : CURSORS)
        expected.push_back({id, 32, 32, 32, 32});
    EXPECT_EQ(files.size(), expected.size());
    for (const Size& e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_EQ(files.count(e.id), 1u);
        const std::string& data = files.at(e.id);
        u32 format, levels;
        Coord2u dims;
        ASSERT_TRUE(GrImageReadData((u32)data.size(), data.data(), nullptr, nullptr, &format, &dims, &levels));
        EXPECT_EQ(format, (u32)GR_FORMAT_DXT5);
        EXPECT_EQ(dims.x, e.fileWidth);
        EXPECT_EQ(dims.y, e.fileHeight);
        EXPECT_EQ(levels, 1u);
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

}  // namespace CbItemArtTest
