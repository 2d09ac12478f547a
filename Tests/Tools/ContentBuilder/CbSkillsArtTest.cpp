// The skills windows' art as their image lists and image controls read it: each file an image of
// the size they cut their cells from, one level; the buttons' cells differ by state, and the
// disabled cells are grey.
#include <gtest/gtest.h>

#include <set>

#include "Engine/Gr/GrImage.h"
#include "Kx/Ui/Skills/Attrib.h"
#include "Kx/Ui/Skills/AttribFrame.h"
#include "Kx/Ui/Skills/GmDeckBuilderSkills.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Tools/ContentBuilder/CbSkillsArt.h"

TEST(CbSkillsArt, FilesAreImagesOfTheListsSizesWithDistinctCells) {
    const std::map<u32, std::string> files = CbSkillsArtFiles();
    struct Expect {
        u32 id, width, height;
    };
    std::vector<Expect> expected = {{ATTRIB_BTN_ART, 128, 64},      {GM_DECK_TOGGLE_ART, 64, 64},
                                    {TEMPLATES_STORAGE_FACE_ART, 64, 32}, {TEMPLATES_STORAGE_ICON_ART, 128, 64},
                                    {TEMPLATES_STORAGE_HIGHLIGHT_ART, 32, 32}, {TEMPLATES_LIST_ICON_ART, 64, 16}};
    for (u32 icon : ATTRIB_FACTION_ICONS)
        expected.push_back({icon, 32, 32});
    // The skill bar's backgrounds: a row and a column, locked and unlocked, read in thirds of 64.
    for (u32 bar : {143021u, 143022u, 143023u, 143024u})
        expected.push_back({bar, 64, 64});
    EXPECT_EQ(files.size(), expected.size());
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
    // The eight button cells are eight different pictures.
    const std::vector<u32> pixels = CbSkillsArtPixels(ATTRIB_BTN_ART);
    ASSERT_EQ(pixels.size(), 128u * 64u);
    std::set<std::vector<u32>> cells;
    for (u32 cell = 0; cell < 8; ++cell) {
        std::vector<u32> c;
        for (u32 y = 0; y < 32; ++y)
            for (u32 x = 0; x < 32; ++x)
                c.push_back(pixels[((cell / 4) * 32 + y) * 128 + (cell % 4) * 32 + x]);
        cells.insert(c);
    }
    EXPECT_EQ(cells.size(), 8u);

    // A bar's background is opaque all through its middle third, where the slots stretch it, and
    // an unlocked bar's differs from a locked one's.
    for (u32 bar : {143021u, 143022u, 143023u, 143024u}) {
        SCOPED_TRACE(bar);
        const std::vector<u32> art = CbSkillsArtPixels(bar);
        ASSERT_EQ(art.size(), 64u * 64u);
        for (u32 y = 22; y < 42; ++y)
            for (u32 x = 22; x < 42; ++x)
                ASSERT_EQ(art[y * 64 + x] >> 24, 0xFFu) << x << ", " << y;
    }
    EXPECT_NE(CbSkillsArtPixels(143021), CbSkillsArtPixels(143023));

    // The storage menu's ten icon images (five icons, unlit and lit, in rows of five) and the
    // list's three item icons are as many different pictures, none empty.
    struct Sheet {
        u32 id, width, side, count;
    };
    for (const Sheet& sheet : {Sheet{TEMPLATES_STORAGE_ICON_ART, 128, 24, 10}, Sheet{TEMPLATES_LIST_ICON_ART, 64, 16, 3}}) {
        SCOPED_TRACE(sheet.id);
        const std::vector<u32> art = CbSkillsArtPixels(sheet.id);
        const u32 columns = sheet.width / sheet.side;
        std::set<std::vector<u32>> images;
        for (u32 image = 0; image < sheet.count; ++image) {
            std::vector<u32> c;
            bool drawn = false;
            for (u32 y = 0; y < sheet.side; ++y)
                for (u32 x = 0; x < sheet.side; ++x) {
                    const u32 px = art[((image / columns) * sheet.side + y) * sheet.width + (image % columns) * sheet.side + x];
                    c.push_back(px);
                    drawn = drawn || (px >> 24) != 0;
                }
            EXPECT_TRUE(drawn) << image;
            images.insert(c);
        }
        EXPECT_EQ(images.size(), sheet.count);
    }
}
