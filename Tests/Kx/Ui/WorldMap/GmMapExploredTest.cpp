// The explored overlay's data: masks bounded by the sides and by the words the server sent,
// corner values and the satellite's DXT3 alpha of a known pattern against nibbles worked out by
// hand, the regions an update writes, and what an explored change rebuilds.
#include <gtest/gtest.h>

#include <vector>

#include "Kx/Ui/WorldMap/GmMapExplored.h"

namespace GmMapExploredTests {

// 64 x 3 cells (two words a row) with only cell (1, 1), bit 65, explored.
struct Pattern {
    std::vector<u32> words = std::vector<u32>(6, 0);
    Pattern() { words[2] = 1u << 1; }
    GmMapExplored Bits() const { return {words.data(), (u32)words.size(), 64, 3}; }
};

TEST(GmMapExploredTest, MasksCountCellsOutsideTheSidesOrTheWordsAsUnexplored) {
    Pattern p;
    const GmMapExplored e = p.Bits();
    // b4 the cell itself, b8 its lower-right neighbour, b5 its right one, b0 upper-left.
    EXPECT_EQ(GmMapExploredMask(e, 1, 1), 1u << 4);
    EXPECT_EQ(GmMapExploredMask(e, 0, 0), 1u << 8);
    EXPECT_EQ(GmMapExploredMask(e, 0, 1), 1u << 5);
    EXPECT_EQ(GmMapExploredMask(e, 2, 2), 1u << 0);
    EXPECT_EQ(GmMapExploredMask(e, 5, 1), 0u);
    EXPECT_EQ(GmMapExploredMask(e, -1, -1), 0u);
    // A full set: a corner cell sees only its neighbours inside.
    std::vector<u32> full(6, 0xFFFFFFFFu);
    const GmMapExplored f{full.data(), 6, 64, 3};
    EXPECT_EQ(GmMapExploredMask(f, 0, 0), 0x1B0u);   // b4 b5 b7 b8
    EXPECT_EQ(GmMapExploredMask(f, 63, 2), 0x1Bu);   // b0 b1 b3 b4
    EXPECT_EQ(GmMapExploredMask(f, 10, 1), 0x1FFu);
    // The server says 64 x 3 but sent two words (row 0 only): row 1 is unexplored, and nothing
    // past the two words is read (the vector is exactly that long).
    std::vector<u32> shortWords(2, 0xFFFFFFFFu);
    const GmMapExplored s{shortWords.data(), 2, 64, 3};
    EXPECT_EQ(GmMapExploredMask(s, 10, 1), 0x7u);
    EXPECT_EQ(GmMapExploredMask(s, 10, 2), 0u);
    // Sides far past any words, and no words at all.
    const GmMapExplored huge{shortWords.data(), 2, 0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(GmMapExploredMask(huge, 0x7FFFFFFF, 0x7FFFFFFF), 0u);
    const GmMapExplored none{nullptr, 0, 64, 3};
    EXPECT_EQ(GmMapExploredMask(none, 1, 1), 0u);
}

TEST(GmMapExploredTest, CornerValuesAreQuarterSums) {
    const GmMapCorners a = GmMapCornersOf(1u << 4);
    EXPECT_EQ((std::vector<f32>{a.tl, a.tr, a.bl, a.br}), (std::vector<f32>{0.25f, 0.25f, 0.25f, 0.25f}));
    const GmMapCorners b = GmMapCornersOf(0x1FF);
    EXPECT_EQ((std::vector<f32>{b.tl, b.tr, b.bl, b.br}), (std::vector<f32>{1, 1, 1, 1}));
    // b0 b1 b3: the top-left corner three quarters, the others by their share.
    const GmMapCorners c = GmMapCornersOf(0x0B);
    EXPECT_EQ((std::vector<f32>{c.tl, c.tr, c.bl, c.br}), (std::vector<f32>{0.75f, 0.25f, 0.25f, 0}));
}

TEST(GmMapExploredTest, SatelliteAlphaBlocksOfAKnownPattern) {
    Pattern p;
    const GmMapExplored e = p.Bits();
    // The cell itself: every texel a quarter, floor(3.75) = 3.
    EXPECT_EQ(GmMapBlockAlpha(e, 1, 1), 0x3333333333333333ull);
    // The upper-left neighbour: only its lower-right corner a quarter; texel (k, m) is
    // k m / 64, floor(15 k m / 64): 1 at (2, 3) and (3, 2), 2 at (3, 3).
    EXPECT_EQ(GmMapBlockAlpha(e, 0, 0), (1ull << 44) | (1ull << 56) | (2ull << 60));
    // The left edge cell: its right corners a quarter, each row 0, 0, 1, 2.
    EXPECT_EQ(GmMapBlockAlpha(e, 0, 1), 0x2100210021002100ull);
    EXPECT_EQ(GmMapBlockAlpha(e, 5, 1), 0u);
    const GmMapExplored none{};
    EXPECT_EQ(GmMapBlockAlpha(none, 1, 1), 0u);

    // A region of 8 x 4 texels from texel (0, 4): blocks of cells (0, 1) and (1, 1), alpha in
    // the low eight bytes little-endian, colour halves zero.
    const std::vector<u8> image = GmMapSatelliteAlphaImage(e, {0, 0, 0, 4, 8, 4});
    const std::vector<u8> expected = {0x00, 0x21, 0x00, 0x21, 0x00, 0x21, 0x00, 0x21, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(image, expected);
}

TEST(GmMapExploredTest, TileCornersFollowTheNeighbours) {
    Pattern p;
    std::vector<GmMapTileVertex> v;
    std::vector<u16> idx;
    GmMapTileGeometry(512, 1024, p.Bits(), 0, 0, &v, &idx);
    ASSERT_EQ(v.size(), 16u * 16 * 4);
    ASSERT_EQ(idx.size(), 16u * 16 * 6);
    // Cell (0, 0): its lower-right corner a quarter, at (544, -1056).
    EXPECT_EQ(v[3].a0, 0.25f);
    EXPECT_EQ(v[3].a1, 0.25f);
    EXPECT_EQ(v[0].a0, 0.0f);
    EXPECT_EQ(v[3].x, 544.0f);
    EXPECT_EQ(v[3].y, -1056.0f);
    EXPECT_EQ(v[3].u, 1.0f / 16);
    EXPECT_EQ(v[3].v, 1.0f / 16);
    // Cell (1, 1) (the 17th): all four corners a quarter; indices base + (0, 3, 2, 0, 1, 3).
    for (u32 k = 0; k < 4; ++k)
        EXPECT_EQ(v[17 * 4 + k].a0, 0.25f) << k;
    EXPECT_EQ((std::vector<u16>(idx.begin() + 17 * 6, idx.begin() + 18 * 6)),
              (std::vector<u16>{68, 71, 70, 68, 69, 71}));
    // An empty set: every corner 0.
    GmMapTileGeometry(0, 0, GmMapExplored{}, 0, 0, &v, &idx);
    for (const GmMapTileVertex& t : v)
        ASSERT_EQ(t.a0, 0.0f);
}

TEST(GmMapExploredTest, UpdateRegionsAreWholeBlocksPowersOfTwoAndClipped) {
    struct Case {
        u32 x0, y0, x1, y1;
        std::vector<GmMapSatelliteRegion> expected;
    } cases[] = {
        // 12 texels at cell 0's right edge: a 16-texel image that reaches 4 into cell 1 (the
        // blit clips it to cell 0).
        {244, 0, 256, 4, {{0, 0, 244, 0, 16, 4}}},
        // Rounded down to a block.
        {246, 1, 256, 4, {{0, 0, 244, 0, 16, 4}}},
        // Over both cells: one region each.
        {250, 0, 262, 8, {{0, 0, 248, 0, 8, 8}, {1, 0, 256, 0, 8, 8}}},
        // At the area's right edge the image moves back to end there.
        {500, 0, 512, 4, {{1, 0, 496, 0, 16, 4}}},
        // The whole area: each cell whole.
        {0, 0, 512, 256, {{0, 0, 0, 0, 256, 256}, {1, 0, 256, 0, 256, 256}}},
    };
    for (const Case& c : cases) {
        const std::vector<GmMapSatelliteRegion> got = GmMapSatelliteRegions(256, 2, 1, c.x0, c.y0, c.x1, c.y1);
        ASSERT_EQ(got.size(), c.expected.size()) << c.x0;
        for (size_t i = 0; i < got.size(); ++i) {
            const GmMapSatelliteRegion &a = got[i], &b = c.expected[i];
            EXPECT_EQ((std::vector<u32>{a.column, a.row, a.x, a.y, a.width, a.height}),
                      (std::vector<u32>{b.column, b.row, b.x, b.y, b.width, b.height}))
                << c.x0 << " region " << i;
        }
    }
    // Images that are not whole blocks write nothing.
    EXPECT_TRUE(GmMapSatelliteRegions(74, 6, 3, 0, 0, 444, 222).empty());
}

TEST(GmMapExploredTest, TheSatelliteWaitsForMatchingSides) {
    std::vector<u32> words(4, 0);
    // 64 cells across are 256 texels: two images of 128.
    EXPECT_TRUE(GmMapSatelliteFits(128, 2, {words.data(), 4, 64, 2}));
    EXPECT_FALSE(GmMapSatelliteFits(128, 2, {words.data(), 4, 0, 0}));  // before the server spoke
    EXPECT_FALSE(GmMapSatelliteFits(128, 2, {words.data(), 4, 32, 2}));
    EXPECT_FALSE(GmMapSatelliteFits(74, 6, {words.data(), 4, 111, 2}));
}

TEST(GmMapExploredTest, AnExploredChangeRebuildsTilesWithin128AndTexelsWithin16) {
    const f32 rect[4] = {1000, 600, 1100, 700};
    // (1000 - 128) / 512 = 1.7 -> 1; (600 - 128) / 512 -> 0; (1228 / 512) -> 3; 828 / 512 -> 2.
    EXPECT_EQ(GmMapExploredTiles(rect), (GmMapRange{1, 0, 3, 2}));
    // 8 pixels a texel: 125 - 16, 75 - 16, 137.5 + 16 -> 154, 87.5 + 16 -> 104.
    EXPECT_EQ(GmMapExploredTexels(rect, 8), (GmMapRange{109, 59, 154, 104}));
    const f32 corner[4] = {0, 0, 10, 10};
    EXPECT_EQ(GmMapExploredTexels(corner, 8), (GmMapRange{0, 0, 18, 18}));
}

}  // namespace GmMapExploredTests
