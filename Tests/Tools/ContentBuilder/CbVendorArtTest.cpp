// The vendor window's art as its image lists read it: each file an image of the size the lists
// cut their cells from, one level; every profession's badge and every bag button's state a
// picture of its own, held down unlike released, and so every small button's picture; the check
// mark and the highlight leave most of the button showing through.
#include <gtest/gtest.h>

#include <set>

#include "Engine/Gr/GrImage.h"
#include "Tests/Tools/ContentBuilder/CbArtTestUtil.h"
#include "Kx/Ui/Items/Vendor/Vn.h"
#include "Kx/Ui/Items/Vendor/VnArt.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"
#include "Tools/ContentBuilder/CbVendorArt.h"

namespace {

// A cell of a sheet as the image lists cut it: a side-by-side cell, as many a row as the width
// holds (32 x 32 cells of a sheet 256 wide unless told).
std::vector<u32> Cell(const std::vector<u32>& pixels, u32 cell, u32 side = 32, u32 width = 256) {
    const u32 columns = width / side;
    std::vector<u32> c;
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x)
            c.push_back(pixels[((cell / columns) * side + y) * width + (cell % columns) * side + x]);
    return c;
}

u32 Transparent(const std::vector<u32>& pixels) {
    u32 n = 0;
    for (u32 p : pixels)
        n += (p >> 24) == 0;
    return n;
}

}  // namespace

TEST(CbVendorArt, FilesAreImagesOfTheListsSizes) {
    const std::map<u32, std::string> files = CbVendorArtFiles();
    const struct {
        u32 id, width, height;
    } expected[] = {{VN_ART_PROFESSIONS, 256, 128}, {VN_ART_PROFESSION_CHECK, 32, 32}, {VN_ART_HIGHLIGHT, 32, 32},
                    {VN_ART_BAG_BUTTONS, 256, 128}, {VN_ART_SMALL_BUTTONS, 128, 64}};
    EXPECT_EQ(files.size(), sizeof expected / sizeof expected[0]);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_EQ(files.count(e.id), 1u);
        ASSERT_NO_FATAL_FAILURE(CbArtTest::ExpectDxt5Image(files.at(e.id), e.width, e.height));
        EXPECT_EQ(CbVendorArtPixels(e.id).size(), (size_t)e.width * e.height);
    }
}

// The cells the buttons pick: professions 1 to 10 and none each their own badge, held down
// another; the strip's twenty cells twenty pictures, a disabled button's the held-down one.
TEST(CbVendorArt, EveryButtonStateHasItsOwnPicture) {
    const std::vector<u32> professions = CbVendorArtPixels(VN_ART_PROFESSIONS);
    std::set<std::vector<u32>> badges;
    for (u32 p = 0; p <= VN_PROFESSION_NONE; ++p)
        for (bool pushed : {false, true}) {
            const std::vector<u32> c = Cell(professions, VnProfessionCell(p, pushed));
            EXPECT_LT(Transparent(c), 32u * 32u / 4) << p;
            badges.insert(c);
        }
    EXPECT_EQ(badges.size(), 22u);  // 0 and 11 share theirs

    const std::vector<u32> bags = CbVendorArtPixels(VN_ART_BAG_BUTTONS);
    std::set<std::vector<u32>> cells;
    for (u32 cell = 0; cell < 20; ++cell)
        cells.insert(Cell(bags, cell));
    EXPECT_EQ(cells.size(), 20u);
    const struct {
        u32 bag;
        bool checked, pushed, enabled;
        u32 cell;
    } picks[] = {
        {0, false, false, true, 0},  {4, true, false, true, 2},   {1, true, true, true, 7},
        {3, false, true, true, 13},  {2, true, false, false, 9},  {VN_GROUP_EQUIPPED, true, false, true, 18},
        {VN_GROUP_EQUIPPED, false, false, false, 17},
    };
    for (const auto& p : picks)
        EXPECT_EQ(VnBagButtonCell(p.bag, p.checked, p.pushed, p.enabled), p.cell) << p.bag;

    // The small buttons: each flag its own picture, the first flag set winning, a plain face
    // without any; held down another picture.
    const std::vector<u32> small = CbVendorArtPixels(VN_ART_SMALL_BUTTONS);
    std::set<std::vector<u32>> faces;
    for (u32 cell = 0; cell < 10; ++cell) {
        const std::vector<u32> c = Cell(small, cell, 21, 128);
        EXPECT_LT(Transparent(c), 21u * 21u / 4) << cell;
        faces.insert(c);
    }
    EXPECT_EQ(faces.size(), 10u);
    const struct {
        u32 flags;
        bool pushed;
        u32 cell;
    } smallPicks[] = {
        {VN_SMALL_BUTTON_LEFT_LARGE, false, 0},
        {VN_SMALL_BUTTON_RIGHT_LARGE, true, 5},
        {VN_SMALL_BUTTON_LEFT, false, 6},
        {VN_SMALL_BUTTON_RIGHT, true, 9},
        {0, false, 2},
        {0, true, 3},
        {VN_SMALL_BUTTON_LEFT | VN_SMALL_BUTTON_RIGHT, false, 6},
    };
    for (const auto& p : smallPicks)
        EXPECT_EQ(VnSmallButtonCell(p.flags, p.pushed), p.cell) << p.flags;

    // The overlays cover an edge or a corner, not the badge under them.
    EXPECT_GT(Transparent(CbVendorArtPixels(VN_ART_PROFESSION_CHECK)), 32u * 32u * 3 / 4);
    const std::vector<u32> highlight = CbVendorArtPixels(VN_ART_HIGHLIGHT);
    EXPECT_LT(highlight[16 * 32 + 16] >> 24, 0x40u);
    EXPECT_GT(highlight[16 * 32 + 1] >> 24, 0x80u);
}
