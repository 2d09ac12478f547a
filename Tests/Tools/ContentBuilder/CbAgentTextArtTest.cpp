// The art of the texts over agents as the texts read it: every file the texts ask for an image
// of its size in one level; each glyph inside the middle 16 columns of its cell (the number's
// quads stand 16 apart) and the four cells past the signs empty; the minus and the plus told
// apart; and the bubble's picture even along the bands its mesh stretches, its tail only in the
// middle column of the lowest band.
#include <gtest/gtest.h>

#include <set>

#include "Engine/Gr/GrImage.h"
#include "Kx/Ui/Game/AgentText/AgentText.h"
#include "Tools/ContentBuilder/CbAgentTextArt.h"

namespace CbAgentTextArtTestNs {

u32 Alpha(u32 argb) {
    return argb >> 24;
}

// The opaque pixels' columns and rows in a cell of a sheet.
struct Extent {
    u32 x0 = 32, x1 = 0, y0 = 32, y1 = 0, count = 0;
};
Extent CellExtent(const std::vector<u32>& sheet, u32 glyph) {
    Extent e;
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x)
            if (Alpha(sheet[(32 * (glyph >> 2) + y) * 128 + 32 * (glyph & 3) + x]) > 16) {
                e.x0 = std::min(e.x0, x), e.x1 = std::max(e.x1, x);
                e.y0 = std::min(e.y0, y), e.y1 = std::max(e.y1, y);
                ++e.count;
            }
    return e;
}

TEST(CbAgentTextArt, EveryFileTheTextsAskForIsAnImageOfItsSize) {
    std::set<u32> asked(std::begin(AT_NUMBER_SHEET_FILES), std::end(AT_NUMBER_SHEET_FILES));
    asked.insert({AT_BUBBLE_FILE, AT_MARKER_FILE, AT_PANEL_FILE, AT_PARTY_ICON_FILE});
    const std::map<u32, std::string> files = CbAgentTextArtFiles();
    EXPECT_EQ(files.size(), asked.size());
    for (u32 id : asked)
        EXPECT_EQ(files.count(id), 1u) << id;
    for (const CbAgentTextArtFile& f : CB_AGENT_TEXT_ART_FILES) {
        SCOPED_TRACE(f.fileId);
        const std::string& data = files.at(f.fileId);
        u32 format, levels;
        Coord2u dims;
        ASSERT_TRUE(
            GrImageReadData((u32)data.size(), data.data(), nullptr, nullptr, &format, &dims, &levels));
        EXPECT_EQ(dims.x, f.width);
        EXPECT_EQ(dims.y, f.height);
        EXPECT_EQ(levels, 1u);
        EXPECT_EQ(CbAgentTextArtPixels(f.fileId).size(), (size_t)f.width * f.height);
    }
    // The party icon is one 16 x 16 image; the name's marker and panel 32 x 32.
    EXPECT_EQ(CB_AGENT_TEXT_ART_FILES[8].fileId, AT_PARTY_ICON_FILE);
    EXPECT_EQ(CB_AGENT_TEXT_ART_FILES[8].width, 16u);
    EXPECT_TRUE(CbAgentTextArtPixels(12345).empty());
    EXPECT_TRUE(CbAgentTextArt(12345).empty());
}

TEST(CbAgentTextArt, GlyphsKeepToTheMiddleOfTheirCells) {
    for (u32 sheet : AT_NUMBER_SHEET_FILES) {
        SCOPED_TRACE(sheet);
        const std::vector<u32> px = CbAgentTextArtPixels(sheet);
        ASSERT_EQ(px.size(), 128u * 128u);
        for (u32 g = 0; g < AT_GLYPHS; ++g) {
            const Extent e = CellExtent(px, g);
            EXPECT_GT(e.count, 20u) << g;
            EXPECT_GE(e.x0, 8u) << g;
            EXPECT_LE(e.x1, 23u) << g;
            EXPECT_GE(e.y0, 1u) << g;
            EXPECT_LE(e.y1, 30u) << g;
        }
        for (u32 g = AT_GLYPHS; g < 16; ++g)
            EXPECT_EQ(CellExtent(px, g).count, 0u) << g;
        // The plus stands taller than the minus; the 1 is narrower than the 8.
        EXPECT_LT(CellExtent(px, AT_GLYPH_MINUS).y1 - CellExtent(px, AT_GLYPH_MINUS).y0,
                  CellExtent(px, AT_GLYPH_PLUS).y1 - CellExtent(px, AT_GLYPH_PLUS).y0);
        EXPECT_LT(CellExtent(px, 1).count, CellExtent(px, 8).count);
    }
    // Each sheet its own colour.
    std::set<u32> colors(std::begin(CB_AGENT_TEXT_SHEET_COLORS), std::end(CB_AGENT_TEXT_SHEET_COLORS));
    EXPECT_EQ(colors.size(), 5u);
}

TEST(CbAgentTextArt, TheBubbleIsEvenWhereItsMeshStretchesIt) {
    const std::vector<u32> px = CbAgentTextArtPixels(AT_BUBBLE_FILE);
    ASSERT_EQ(px.size(), 64u * 64u);
    auto at = [&](u32 x, u32 y) { return px[y * 64 + x]; };
    // The mesh's columns 0, 4, 28, 36, 60, 64 and rows 0, 4, 54, 64: the stretched middle rows
    // alike, the stretched middle columns alike (outside the tail's column).
    for (u32 y = 4; y < 54; ++y)
        for (u32 x = 0; x < 64; ++x)
            ASSERT_EQ(at(x, y), at(x, 20)) << x << "," << y;
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 4; x < 60; ++x) {
            if (x < 28 || x >= 36) {
                ASSERT_EQ(at(x, y), at(16, y)) << x << "," << y;
            }
        }
    // Solid inside, clear past the lower edge but for the tail, which points down in the middle.
    EXPECT_EQ(Alpha(at(32, 30)), 0xFFu);
    EXPECT_EQ(Alpha(at(16, 61)), 0u);
    EXPECT_EQ(Alpha(at(2, 62)), 0u);
    EXPECT_GT(Alpha(at(32, 61)), 0xC0u);
    EXPECT_EQ(Alpha(at(29, 62)), 0u);
}

}  // namespace CbAgentTextArtTestNs
