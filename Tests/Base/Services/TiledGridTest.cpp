/*
 * Seeks a cursor over a grid of 32 x 32 tiles and checks where it lands, how long its run is and
 * where its first and last value pointers lead. Each stored value is computed from its
 * coordinates, so a pointer into a wrong tile or row reads as a wrong number. The word cursor is
 * sought first and its copy then walks the byte grid, so both must agree on the run.
 */
#include "Base/Services/TiledGrid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A grid of 4 x 3 tiles whose values are their own coordinates, 4 bytes (x << 16 | y) or one
// byte ((x + 3 y) & 0xFF).
struct Grid {
    // The vectors own the tile memory, the pointer tables point into it and the grids point at the
    // tables, so a copied Grid would still refer to the source's tables.
    std::vector<std::vector<u32>> words;
    std::vector<std::vector<u8>> bytes;
    std::vector<u8*> wordTiles, byteTiles;
    TiledGrid wordGrid, byteGrid;
    Grid() {
        for (u32 ty = 0; ty < 3; ++ty) {
            for (u32 tx = 0; tx < 4; ++tx) {
                words.emplace_back(1024);
                bytes.emplace_back(1024);
                for (u32 y = 0; y < 32; ++y)
                    for (u32 x = 0; x < 32; ++x) {
                        words.back()[32 * y + x] = (32 * tx + x) << 16 | (32 * ty + y);
                        bytes.back()[32 * y + x] = (u8)((32 * tx + x) + 3 * (32 * ty + y));
                    }
            }
        }
        for (size_t i = 0; i < words.size(); ++i) {
            wordTiles.push_back(reinterpret_cast<u8*>(words[i].data()));
            byteTiles.push_back(bytes[i].data());
        }
        wordGrid = {wordTiles.data(), 4, 12};
        byteGrid = {byteTiles.data(), 4, 12};
    }
};

TEST(TiledGridCursor, SeeksRunsAndValues) {
    Grid g;
    const struct {
        u32 x, y, x1;
        u32 atX, atY, run;
    } cases[] = {
        {30, 5, 100, 30, 5, 2},    // the run stops at the tile edge
        {64, 40, 70, 64, 40, 6},   // and at the rect's end
        {127, 95, 128, 127, 95, 1},
        {128, 95, 200, 0, 0, 32},  // past the tile table: (0, 0)
        {5, 96, 200, 0, 0, 32},
        {10, 3, 10, 10, 3, 0},     // at the rect's end: an empty run
    };
    for (const auto& c : cases) {
        TiledGridCursor words;
        words.grid = &g.wordGrid;
        words.x0 = 0, words.y0 = 0, words.x1 = c.x1, words.y1 = 96;
        TiledGridCursorSeek(&words, c.x, c.y);
        EXPECT_EQ(words.x, c.atX) << c.x << "," << c.y;
        EXPECT_EQ(words.y, c.atY) << c.x << "," << c.y;
        EXPECT_EQ(words.run, c.run) << c.x << "," << c.y;
        TiledGridCursor bytes = words;
        bytes.grid = &g.byteGrid;
        TiledGridCursorSeekByte(&bytes, c.x, c.y);
        EXPECT_EQ(bytes.run, c.run);
        if (!c.run)
            continue;
        EXPECT_EQ(*reinterpret_cast<u32*>(words.value), c.atX << 16 | c.atY);
        // The last pointer is inclusive: seeking (30, 5) gives a run of 2, so it reads x = 31.
        EXPECT_EQ(*reinterpret_cast<u32*>(words.last), (c.atX + c.run - 1) << 16 | c.atY);
        // The stored byte wraps: at (127, 95) the sum is 412, kept as 156.
        EXPECT_EQ(*bytes.value, (u8)(c.atX + 3 * c.atY));
        EXPECT_EQ(bytes.last - bytes.value, (ptrdiff_t)c.run - 1);
    }
}

}  // namespace
