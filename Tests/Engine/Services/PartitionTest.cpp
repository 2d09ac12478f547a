/*
 * Exercises the grid partition by comparing its state with expected cells, first on small
 * hand-worked layouts and then on random data against models that loop over the cells. Objects
 * enter through Update or InsertCircle, which tag them in the cells they cover; Query and
 * CollectVisible then list cells in m_result, and the tests walk the tags from the cell or the
 * object side. Rows count down from the top edge of the map, so row 0 has the highest y, and cell
 * rectangles exclude their x1 and y1. The last two tests cover the window rebasing of cell
 * rectangles and the growth of a linked two-dimensional bit array.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "Base/Rtl/Math.h"
#include "Engine/Services/BitArray2d.h"
#include "Engine/Services/Partition.h"

namespace {

// The partition is handed the object's address and keeps its bookkeeping in the embedded entry, so
// the entry must live as long as the object is tagged.
struct Obj {
    int id;
    CPartition::Entry entry;
};

// Gives each test a fresh partition with its first corner at the origin, and two untagged objects.
// Cells are 32 tiles of 96 units, 3,072 in all, so 12,288 / 3,072 gives four on each axis.
class PartitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Update and InsertCircle receive a pointer to the object, not to its entry, so the offset
        // has to be in place before the first object goes in.
        part.m_entryOffset = (u32)offsetof(Obj, entry);
        part.Create({0, 0, 12288, 12288}, 32);  // 4 x 4 cells of 3,072
    }
    // The cells an object is tagged in, as (column, row), in tag order.
    static std::vector<std::pair<int, int>> Cells(const Obj& o) {
        std::vector<std::pair<int, int>> out;
        for (IPartition::Tag* t = o.entry.tags.Head(); t; t = o.entry.tags.Next(t))
            out.emplace_back(t->column, t->row);
        return out;
    }
    // Lists the cells of a half-open rectangle row by row: (1, 0, 3, 2) gives (1,0), (2,0), (1,1),
    // (2,1).
    static std::vector<std::pair<int, int>> RectCells(u32 x0, u32 y0, u32 x1, u32 y1) {
        std::vector<std::pair<int, int>> out;
        for (u32 r = y0; r < y1; ++r)
            for (u32 c = x0; c < x1; ++c)
                out.emplace_back(c, r);
        return out;
    }
    // Drops order and duplicates, so that a comparison does not depend on tag order. A cell tagged
    // twice would go unnoticed here, which is why the reshaping test also compares counts.
    static std::set<std::pair<int, int>> Set(const std::vector<std::pair<int, int>>& v) {
        return {v.begin(), v.end()};
    }

    // Declared before the partition, which they outlive.
    Obj a{1, {}}, b{2, {}};
    CPartition part;
};

TEST_F(PartitionTest, CreateLaysOutCellsFromTheTop) {
    EXPECT_EQ(part.m_dims[0], 4u);
    EXPECT_EQ(part.m_dims[1], 4u);
    EXPECT_EQ(part.m_fullCellRect, (PartitionCellRect{0, 0, 4, 4}));
    ASSERT_EQ(part.m_cells.Count(), 16u);
    const PartitionRect& top = part.CellAt(0, 0)->rect;
    EXPECT_EQ(top.x0, 0);
    EXPECT_EQ(top.x1, 3072);
    // Row 0 hangs from the top edge: 12,288 - 3,072 = 9,216.
    EXPECT_EQ(top.y0, 9216);
    EXPECT_EQ(top.y1, 12288);
    const PartitionRect& last = part.CellAt(3, 3)->rect;
    EXPECT_EQ(last.x0, 9216);
    EXPECT_EQ(last.y0, 0);
}

// The far edges are exclusive, so a rectangle ending exactly on a border stays out of the next
// cell. For y from 0 to 1 the distances from the top are 12,287 and 12,288, which give row 3 and
// an exclusive end of 4. Misses, zero widths and NaN must all come back as the same all-zero
// rectangle.
TEST_F(PartitionTest, CellRectOfWorldRectangles) {
    struct Case {
        PartitionRect world;
        PartitionCellRect cells;
    } cases[] = {
        {{0, 9216, 3072, 12288}, {0, 0, 1, 1}},       // exactly one cell
        {{0, 9216, 3073, 12288}, {0, 0, 2, 1}},       // one unit wider reaches the neighbour
        {{3072, 6144, 6144, 9216}, {1, 1, 2, 2}},     // left and top edges on borders
        {{-500, -500, 20000, 20000}, {0, 0, 4, 4}},   // clipped to the grid
        {{13000, 0, 14000, 100}, {0, 0, 0, 0}},       // misses the map
        {{100, 100, 100, 200}, {0, 0, 0, 0}},         // no width
        {{NAN, 0, 100, 100}, {0, 0, 0, 0}},           // unreadable coordinates
        {{-INFINITY, 0, INFINITY, 1}, {0, 3, 4, 4}},  // infinite extent, clipped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(part.GetCellRect(c.world), c.cells)
            << c.world.x0 << "," << c.world.y0 << "," << c.world.x1 << "," << c.world.y1;
    }
}

TEST_F(PartitionTest, QueryListsNonEmptyCellsAndAMissLeavesItEmpty) {
    part.Update(&a, {0, 9216, 3073, 12288});  // cells (0,0), (1,0)
    part.Update(&b, {9300, 100, 9400, 200});  // cell (3,3)
    part.Query(part.GetCellRect({0, 0, 12288, 12288}));
    ASSERT_EQ(part.m_result.Count(), 3u);
    // The listed cells must come row by row, and the 13 cells without tags must not appear.
    EXPECT_EQ(part.m_result[0], part.CellAt(0, 0));
    EXPECT_EQ(part.m_result[1], part.CellAt(1, 0));
    EXPECT_EQ(part.m_result[2], part.CellAt(3, 3));
    part.Query(part.GetCellRect({50000, 50000, 60000, 60000}));
    EXPECT_EQ(part.m_result.Count(), 0u);
    // Becomes (2, 2, 4, 4); of those four cells only (3,3), which holds b, has a tag.
    part.Query({2, 2, 9, 9});  // clamped to the grid
    EXPECT_EQ(part.m_result.Count(), 1u);
}

TEST_F(PartitionTest, MovingOneCellRightKeepsSharedTags) {
    Obj& o = a;
    part.Update(&o, {100, 6200, 6000, 12000});  // columns 0-1, rows 0-1
    EXPECT_EQ(Set(Cells(o)), Set(RectCells(0, 0, 2, 2)));
    // Remembers the tags of column 1 by address, since that is the only column the old and the new
    // position have in common. Moving must leave these in place and touch only columns 0 and 2.
    std::set<IPartition::Tag*> kept;
    for (IPartition::Tag* t = o.entry.tags.Head(); t; t = o.entry.tags.Next(t))
        if (t->column == 1)
            kept.insert(t);
    part.Update(&o, {3172, 6200, 9072, 12000});  // columns 1-2
    EXPECT_EQ(Set(Cells(o)), Set(RectCells(1, 0, 3, 2)));
    for (IPartition::Tag* t = o.entry.tags.Head(); t; t = o.entry.tags.Next(t))
        if (t->column == 1) {
            EXPECT_TRUE(kept.count(t)) << "tag of a shared cell was replaced";
        }
    EXPECT_TRUE(part.CellAt(0, 0)->tags.Empty());
    // The entry stores its rectangle as x0, y0, x1, y1, so index 0 is the first column and index 2
    // the column past the last.
    EXPECT_EQ(o.entry.cellRect[0], 1);
    EXPECT_EQ(o.entry.cellRect[2], 3);
}

// The steps run on one object without a reset, so each one tests the change from the previous
// rectangle to the next. Their order therefore matters: shrinking, growing, jumping clear and
// staying put each need the right predecessor.
TEST_F(PartitionTest, ReshapingLeavesExactlyTheNewCells) {
    struct Step {
        PartitionRect world;
        PartitionCellRect cells;
    } steps[] = {
        {{100, 100, 12000, 12000}, {0, 0, 4, 4}},
        {{3100, 3100, 9000, 9000}, {1, 1, 3, 3}},   // shrunk on both sides
        {{3100, 6200, 6000, 9000}, {1, 1, 2, 2}},   // shrunk again
        {{100, 6200, 12000, 12200}, {0, 0, 4, 2}},  // grown on both sides while moving up
        {{9300, 100, 9400, 200}, {3, 3, 4, 4}},     // no overlap
        {{9300, 100, 12200, 3000}, {3, 3, 4, 4}},   // same cells: nothing happens
    };
    Obj& o = a;
    for (const Step& s : steps) {
        part.Update(&o, s.world);
        EXPECT_EQ(Set(Cells(o)), Set(RectCells(s.cells.x0, s.cells.y0, s.cells.x1, s.cells.y1)));
        // Catches a cell tagged twice, which the set comparison above would hide.
        EXPECT_EQ(Cells(o).size(), (s.cells.x1 - s.cells.x0) * (s.cells.y1 - s.cells.y0));
    }
    part.Update(&o, {-900, -900, -100, -100});  // outside the map
    EXPECT_TRUE(o.entry.tags.Empty());
    for (u8 b : o.entry.cellRect)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(o.entry.stamps[0], 0xFFFFFFFFu);
}

TEST_F(PartitionTest, RecreateAndClearEmptyEveryObject) {
    // The centre lies on the corner where columns 0 and 1 meet rows 1 and 2, so even a radius of
    // 10 reaches four cells.
    part.InsertCircle(&a, 3072, 6144, 10);
    EXPECT_EQ(Cells(a).size(), 4u);
    part.Update(&b, {0, 0, 12288, 12288});
    // A value other than the reset one, so that the check after Create proves the stamp was really
    // put back.
    a.entry.stamps[0] = 7;
    part.Create({0, 0, 768, 384}, 2);  // 4 x 2 cells of 192
    EXPECT_TRUE(a.entry.tags.Empty());
    EXPECT_TRUE(b.entry.tags.Empty());
    EXPECT_EQ(a.entry.stamps[0], 0xFFFFFFFFu);
    EXPECT_EQ(part.m_dims[0], 4u);
    EXPECT_EQ(part.m_dims[1], 2u);
    part.Update(&a, {0, 0, 768, 384});
    PartitionClear(&part);
    EXPECT_TRUE(a.entry.tags.Empty());
    EXPECT_EQ(part.m_created, 0u);
    part.RemoveAll();  // uncreated: nothing to do
}

// Each statement dies in a child process, so p stays uncreated in the parent for the next check.
// The second argument must match the text of the failed assertion. The sizes sit just past the
// limits: 3 is no power of two, 64 is the next one after the accepted 32, and 256 * 192 units at
// 192 a cell make 256 columns, one too many.
TEST(PartitionDeathTest, ChecksItsOwnUse) {
    CPartition p;
    Obj o{1, {}};
    EXPECT_DEATH(p.Update(&o, {0, 0, 1, 1}), "m_created");
    EXPECT_DEATH(p.Create({0, 0, 1000, 1000}, 3), "MathIsPow2");
    EXPECT_DEATH(p.Create({0, 0, 1000, 1000}, 64), "chunkTilesXy <");
    EXPECT_DEATH(p.Create({0, 0, 256 * 192, 192}, 2), "m_dims.x < 256");
}

// Random updates and queries against a brute-force model of each object's cells.
TEST(PartitionRandomTest, MatchesBruteForceCellSets) {
    constexpr int OBJECTS = 64;
    constexpr int ROUNDS = 100000;
    // The corner is away from zero and differs per axis, so that a mistake in subtracting the
    // map's origin or in swapping the axes shows up.
    const PartitionRect map = {-1536, 500, -1536 + 16 * 384, 500 + 12 * 384};  // 16 x 12 cells of 384
    std::vector<Obj> objs(OBJECTS);
    CPartition part;
    part.m_entryOffset = (u32)offsetof(Obj, entry);
    part.Create(map, 4);
    ASSERT_EQ(part.m_dims[0], 16u);
    ASSERT_EQ(part.m_dims[1], 12u);
    // The model: the cell rectangle each object should occupy now, all zero while it is in none.
    std::vector<PartitionCellRect> want(OBJECTS, PartitionCellRect{0, 0, 0, 0});
    for (int i = 0; i < OBJECTS; ++i)
        objs[i].id = i;
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> coord(-2500, 6000);
    std::uniform_real_distribution<float> extent(0, 1200);
    // Clips the rectangle to the map, then tests each column and row for overlap instead of
    // dividing. For x from -999.5 to -499.5 the distances from the left edge are 536.5 and
    // 1,036.5, so columns 1 and 2 overlap and the result is x0 = 1, x1 = 3.
    auto brute = [&](const PartitionRect& w) {
        PartitionCellRect r = {0, 0, 0, 0};
        double ix0 = std::max(w.x0, map.x0), iy0 = std::max(w.y0, map.y0);
        double ix1 = std::min(w.x1, map.x1), iy1 = std::min(w.y1, map.y1);
        if (!(ix1 > ix0 && iy1 > iy0))
            return r;
        for (u32 c = 0; c < 16; ++c) {
            double cx0 = map.x0 + 384.0 * c, cx1 = cx0 + 384;
            if (ix0 < cx1 && ix1 > cx0) {
                // x1 is at least 1 once a column has matched, so 0 means that this is the first.
                if (r.x1 == 0)
                    r.x0 = c;
                r.x1 = c + 1;
            }
        }
        for (u32 row = 0; row < 12; ++row) {
            double cy1 = map.y1 - 384.0 * row, cy0 = cy1 - 384;
            if (iy0 < cy1 && iy1 > cy0) {
                if (r.y1 == 0)
                    r.y0 = row;
                r.y1 = row + 1;
            }
        }
        return r;
    };
    auto inRect = [](const PartitionCellRect& r, u32 c, u32 row) {
        return c >= r.x0 && c < r.x1 && row >= r.y0 && row < r.y1;
    };
    for (int round = 0; round < ROUNDS; ++round) {
        int i = (int)(rng() % OBJECTS);
        if (rng() % 16 == 0) {
            part.Remove(&objs[i]);
            want[i] = {0, 0, 0, 0};
        } else {
            // Half-unit coordinates never lie on a cell border.
            float x = std::round(coord(rng)) + 0.5f, y = std::round(coord(rng)) + 0.5f;
            // Extents are whole numbers, so the far edges keep the half unit too. An extent may
            // round to 0, which both sides must treat as an empty rectangle.
            PartitionRect w = {x, y, x + std::round(extent(rng)), y + std::round(extent(rng))};
            part.Update(&objs[i], w);
            want[i] = brute(w);
        }
        // A query: collect objects once each with the stamps.
        float qx = std::round(coord(rng)), qy = std::round(coord(rng));
        // These coordinates may lie on a border; that does no harm, as the same q drives both the
        // partition and the model.
        PartitionCellRect q =
            part.GetCellRect({qx, qy, qx + std::round(extent(rng)), qy + std::round(extent(rng))});
        part.Query(q);
        // A new stamp makes the marks of earlier queries stale without visiting the objects. An
        // object tagged in several listed cells is then taken at the first and skipped at the
        // others.
        ++part.m_queryStamp;
        std::set<int> got, expect;
        for (CPartition::Cell* cell : part.m_result) {
            for (IPartition::Tag* t = cell->tags.Head(); t; t = cell->tags.Next(t)) {
                Obj* o = (Obj*)t->object;
                if (o->entry.stamps[0] == part.m_queryStamp)
                    continue;
                o->entry.stamps[0] = part.m_queryStamp;
                got.insert(o->id);
            }
        }
        for (int j = 0; j < OBJECTS; ++j) {
            const PartitionCellRect& r = want[j];
            // Two half-open rectangles overlap when each starts before the other ends. The test is
            // on cells, not world units: an object counts as soon as it shares a cell with the
            // query.
            if (!q.Empty() && !r.Empty() && r.x0 < q.x1 && q.x0 < r.x1 && r.y0 < q.y1 && q.y0 < r.y1)
                expect.insert(j);
        }
        ASSERT_EQ(got, expect) << "round " << round;
        // The queries only show that an object turns up somewhere in the asked cells. This slower
        // pass, run on 20 of the rounds, checks the exact contents of each cell.
        if (round % 5000 == 0) {
            for (u32 row = 0; row < 12; ++row) {
                for (u32 c = 0; c < 16; ++c) {
                    std::set<int> inCell, wantCell;
                    CPartition::Cell* cell = part.CellAt(c, row);
                    for (IPartition::Tag* t = cell->tags.Head(); t; t = cell->tags.Next(t)) {
                        ASSERT_TRUE(inCell.insert(((Obj*)t->object)->id).second) << "tagged twice";
                        ASSERT_EQ(t->column, c);
                        ASSERT_EQ(t->row, row);
                    }
                    for (int j = 0; j < OBJECTS; ++j)
                        if (inRect(want[j], c, row))
                            wantCell.insert(j);
                    ASSERT_EQ(inCell, wantCell) << "cell " << c << "," << row << " round " << round;
                }
            }
        }
    }
}

// The visible cells against a loop over every cell that places the masks' window in world
// units: its corner 12 chunks of 3,072 before the eye's chunk, a mask cell 192 << level wide.
TEST(PartitionCollectVisibleTest, EqualsABruteForceOverCellsAndBothMasks) {
    struct Case {
        u32 tiles;  // per cell; the level is log2(tiles) - 1
        PartitionRect map;
    } cases[] = {
        {8, {-40000, -20000, -40000 + 180 * 768.0f, -20000 + 120 * 768.0f}},
        {16, {1000, 2000, 1000 + 100 * 1536.0f, 2000 + 70 * 1536.0f}},
        {2, {0, 0, 250 * 192.0f, 40 * 192.0f}},
    };
    std::mt19937 rng(97);
    for (const Case& k : cases) {
        // For 8 tiles the high bit is 3, so the level is 2, and both size and maskCell come to
        // 768. One mask cell thus has the width of one partition cell at each level tested.
        const u32 level = MathHighBitPos(k.tiles) - 1;
        const double size = k.tiles * 96.0, maskCell = 192.0 * (1 << level);
        // The window is 400 cells wide at level 0 and halves with each level. Rows are padded to
        // whole words: level 2 has 100 cells in 4 words, level 0 has 400 in 13.
        const u32 windowCells = 400 >> level, rowWords = (windowCells + 31) / 32;
        CPartition part;
        part.m_entryOffset = (u32)offsetof(Obj, entry);
        part.Create(k.map, k.tiles);
        ASSERT_EQ(part.VisLevel(), level);
        std::vector<Obj> objs(300);
        std::uniform_real_distribution<float> ux(k.map.x0, k.map.x1), uy(k.map.y0, k.map.y1);
        for (Obj& o : objs)
            part.InsertCircle(&o, ux(rng), uy(rng), (f32)(rng() % 3000));
        std::vector<u32> view(windowCells * rowWords), reflection(view.size());
        for (int round = 0; round < 200; ++round) {
            for (size_t w = 0; w < view.size(); ++w) {
                // Combining random words with AND thins the bits, to about a quarter here and an
                // eighth for the reflection, so that cells with no mark, either mark and both
                // marks all occur.
                view[w] = (u32)rng() & (u32)rng();
                reflection[w] = round % 4 ? (u32)rng() & (u32)rng() & (u32)rng() : 0;
            }
            // Puts some eyes outside the map, where the window is placed from the nearest point on
            // the map instead.
            const f32 margin = 8000;
            std::uniform_real_distribution<float> ex(k.map.x0 - margin, k.map.x1 + margin),
                ey(k.map.y0 - margin, k.map.y1 + margin);
            const f32 eye[3] = {ex(rng), ey(rng), -500};
            part.SetReach((f32)(rng() % 60000));
            const u32* reflectionMask = round % 8 == 7 ? nullptr : reflection.data();
            part.CollectVisible(eye, view.data(), reflectionMask);

            const double cx = std::clamp(eye[0], k.map.x0, k.map.x1), cy = std::clamp(eye[1], k.map.y0, k.map.y1);
            // For a map starting at 1,000 and an eye at 11,000, the eye is in chunk 3, so the
            // window starts 9 chunks before the map, at 1,000 - 27,648 = -26,648. Its 76,800 units
            // are 25 chunks: the eye's own and 12 on either side. In y the same count runs down
            // from the top edge.
            const double originX = k.map.x0 + 3072.0 * (std::floor((cx - k.map.x0) / 3072) - 12);
            const double originY = k.map.y1 - 3072.0 * (std::floor((k.map.y1 - cy) / 3072) - 12);
            // An eye on the far edge divides to one past the last column, for example 180 of 180,
            // and has to be pulled back to 179.
            const i64 eyeColumn = std::min<i64>((i64)((cx - k.map.x0) / size), part.m_dims[0] - 1);
            const i64 eyeRow = std::min<i64>((i64)((k.map.y1 - cy) / size), part.m_dims[1] - 1);
            // Reads the mask bit at a world position. A missing mask and a position outside the
            // window both read as 0. Column 70 is bit 6 of the row's third word.
            auto maskBit = [&](const u32* mask, double x, double y) -> u32 {
                const i64 c = (i64)std::floor((x - originX) / maskCell), r = (i64)std::floor((originY - y) / maskCell);
                if (!mask || c < 0 || r < 0 || c >= windowCells || r >= windowCells)
                    return 0;
                return mask[r * rowWords + c / 32] >> (c % 32) & 1;
            };
            std::vector<std::pair<CPartition::Cell*, u32>> want;
            for (u32 r = 0; r < part.m_dims[1]; ++r) {
                for (u32 c = 0; c < part.m_dims[0]; ++c) {
                    // The reach is a square of cells around the eye's cell. The subtraction is
                    // signed because cells left of or above the eye would wrap in u32.
                    if (std::abs((i64)c - eyeColumn) > (i64)part.ReachCells() ||
                        std::abs((i64)r - eyeRow) > (i64)part.ReachCells())
                        continue;
                    CPartition::Cell* cell = part.CellAt(c, r);
                    // The centre is sampled since it lies half a cell from any border, where
                    // rounding cannot push it into the neighbouring mask cell.
                    const double x = k.map.x0 + (c + 0.5) * size, y = k.map.y1 - (r + 0.5) * size;
                    // Bit 0 stands for the view and bit 1 for the reflection, so a cell in both
                    // has marks 3.
                    const u32 marks = maskBit(view.data(), x, y) | maskBit(reflectionMask, x, y) << 1;
                    if (marks && !cell->tags.Empty())
                        want.emplace_back(cell, marks);
                }
            }
            ASSERT_EQ(part.m_result.Count(), want.size()) << "tiles " << k.tiles << " round " << round;
            for (u32 i = 0; i < want.size(); ++i) {
                // Compared by position, so CollectVisible must list its cells row by row as the
                // loop does.
                ASSERT_EQ(part.m_result[i], want[i].first) << i;
                ASSERT_EQ(part.m_result[i]->marks, want[i].second) << i;
            }
        }
        // A camera that is not finite sees nothing.
        const f32 nan[3] = {NAN, 0, 0};
        part.CollectVisible(nan, view.data(), reflection.data());
        EXPECT_EQ(part.m_result.Count(), 0u);
        // The objects were declared after the partition and are destroyed before it, so they have
        // to leave their cells first.
        for (Obj& o : objs)
            part.Remove(&o);
    }
}

// The rectangle is moved by 12 chunks less the origin, both scaled to cells by a shift of 4 -
// level. At level 0 a chunk has 16 cells, so column 35 with origin 3 becomes 35 - 48 + 192 = 179,
// or 0xB3. In the third case 5 - 20 + 12 = -3 clamps to 0, and the end follows from the kept width
// of 2 rather than from its own subtraction.
TEST(CellRectToWindowTest, RebasesOnTheChunkTwelveBeforeTheOrigin) {
    struct Case {
        PartitionCellRect in;
        u32 origin, level;
        PartitionCellRect out;
    } cases[] = {
        {{0, 0, 3, 2}, 12, 4, {0, 0, 3, 2}},  // shift 0: value = min - origin + 12
        {{20, 30, 22, 35}, 15, 4, {17, 27, 19, 32}},
        {{5, 5, 7, 6}, 20, 4, {0, 0, 2, 1}},                         // negative start clamps, size kept
        {{0x23, 0x11, 0x25, 0x12}, 3, 0, {0xB3, 0xA1, 0xB5, 0xA2}},  // 16 cells a chunk
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellRectToWindow(c.in, c.origin, c.level), c.out);
}

// Row 0 is the object itself and further rows hang off next. Both Ensure functions take the
// highest index wanted, not a count: row 1 means two rows and word 70 means 71 words. Growing one
// dimension must keep the rows equally long, zero the new words and preserve the old ones.
TEST(BitArray2dTest, RowsAndWordsGrowTogether) {
    BitArray2d a;
    a.words.SetCount(3);
    a.words[0] = 1;
    a.words[1] = 2;
    a.words[2] = 3;
    BitArray2dEnsureRows(&a, 1);
    ASSERT_NE(a.next, nullptr);
    EXPECT_EQ(a.next->words.Count(), 3u);
    // A value in the last old word of the linked row, to be found again after each later growth.
    BitArray2dRow(&a, 1)->Ptr()[2] = 9;
    BitArray2dEnsureWords(&a, 70);
    for (u32 row = 0; row < 2; ++row) {
        TArray<u32>* words = BitArray2dRow(&a, row);
        ASSERT_EQ(words->Count(), 71u);
        for (u32 i = 3; i < 71; ++i)
            EXPECT_EQ((*words)[i], 0u);
    }
    EXPECT_EQ(a.words[1], 2u);
    EXPECT_EQ((*BitArray2dRow(&a, 1))[2], 9u);
    BitArray2dEnsureRows(&a, 3);  // rows 2 and 3 join with 71 zero words
    EXPECT_EQ(BitArray2dRow(&a, 3)->Count(), 71u);
    EXPECT_EQ((*BitArray2dRow(&a, 3))[70], 0u);
    EXPECT_EQ(BitArray2dRow(&a, 1)->Ptr()[2], 9u);
    // Row 3 is the last, so asking for row 4 must stop the program instead of returning a row.
    EXPECT_DEATH(BitArray2dRow(&a, 4), "array");
}

}  // namespace
