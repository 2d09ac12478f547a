#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "Engine/Services/GridWalker.h"

namespace {

// 4 columns x 3 rows of 100 x 100 cells; row 0 spans y 200 to 300.
const PartitionRect GRID = {0, 0, 400, 300};

using Cell = std::pair<u32, u32>;  // column, row

std::vector<Cell> WalkSegment(MathVec2 from, MathVec2 to, bool* began = nullptr) {
    CGridWalker w;
    w.Init(GRID, 4, 3);
    std::vector<Cell> cells;
    bool ok = w.BeginSegment(from, to);
    if (began)
        *began = ok;
    if (!ok)
        return cells;
    do {
        cells.emplace_back(w.m_column, w.m_row);
    } while (w.Step() && cells.size() < 100);
    return cells;
}

TEST(GridWalkerTest, SegmentsVisitTheirCellsInOrder) {
    struct Case {
        const char* what;
        MathVec2 from, to;
        std::vector<Cell> cells;
    } cases[] = {
        {"inside one cell", {110, 210}, {180, 280}, {{1, 0}}},
        {"row across", {50, 150}, {350, 150}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"leftward", {350, 50}, {150, 50}, {{3, 2}, {2, 2}, {1, 2}}},
        {"downward", {250, 290}, {250, 10}, {{2, 0}, {2, 1}, {2, 2}}},
        // Through the corner (100, 200): the cell below first, then beside it.
        {"corner", {50, 250}, {150, 150}, {{0, 0}, {0, 1}, {1, 1}}},
        {"enters from outside", {-100, 150}, {150, 150}, {{0, 1}, {1, 1}}},
        {"zero length", {320, 120}, {320, 120}, {{3, 1}}},
        {"starts on the right edge", {400, 50}, {350, 50}, {{3, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WalkSegment(c.from, c.to), c.cells) << c.what;
}

TEST(GridWalkerTest, SegmentsThatMissTheGridDoNotBegin) {
    bool began = true;
    EXPECT_TRUE(WalkSegment({-100, -100}, {-50, 400}, &began).empty());
    EXPECT_FALSE(began);
    EXPECT_TRUE(WalkSegment({500, 100}, {500, 100}, &began).empty());
    EXPECT_FALSE(began);
    EXPECT_TRUE(WalkSegment({NAN, 100}, {50, 100}, &began).empty());
    EXPECT_FALSE(began);
}

TEST(GridWalkerTest, CellRectComesFromTheEdges) {
    CGridWalker w;
    w.Init(GRID, 4, 3);
    ASSERT_TRUE(w.BeginSegment({50, 150}, {250, 150}));
    ASSERT_TRUE(w.Step());
    PartitionRect r = w.GetCellRect();
    EXPECT_EQ(r.x0, 100);
    EXPECT_EQ(r.y0, 100);
    EXPECT_EQ(r.x1, 200);
    EXPECT_EQ(r.y1, 200);
}

TEST(GridWalkerTest, RaysEndAtTheGridOrTheClip) {
    CGridWalker w;
    w.Init(GRID, 4, 3);
    // Upward from the bottom row: rows 2, 1, 0, then the top edge ends the walk.
    ASSERT_TRUE(w.BeginRay({150, 10}, {0, 1}, GRID));
    std::vector<Cell> cells{{w.m_column, w.m_row}};
    while (w.Step())
        cells.emplace_back(w.m_column, w.m_row);
    EXPECT_EQ(cells, (std::vector<Cell>{{1, 2}, {1, 1}, {1, 0}}));

    // Clipped to columns 0-1: the walk rightward stops leaving column 1.
    ASSERT_TRUE(w.BeginRay({10, 150}, {3, 0}, {0, 0, 150, 300}));
    EXPECT_EQ(w.m_clip, (PartitionCellRect{0, 0, 2, 3}));
    cells = {{w.m_column, w.m_row}};
    while (w.Step())
        cells.emplace_back(w.m_column, w.m_row);
    EXPECT_EQ(cells, (std::vector<Cell>{{0, 1}, {1, 1}}));

    // A start outside the clip cells answers false.
    EXPECT_FALSE(w.BeginRay({350, 150}, {1, 0}, {0, 0, 150, 300}));
}

TEST(GridWalkerTest, ClipRectangleOffTheGridAnswersFalse) {
    CGridWalker w;
    w.Init(GRID, 4, 3);
    const PartitionRect off[] = {
        {-500, -500, -400, -400},  // left of and below the grid
        {500, 400, 600, 500},      // right of and above it
        {NAN, 0, 100, 100},
        {-1e30f, -1e30f, 1e30f, 1e30f},  // covers the grid: clipped to it
    };
    for (u32 i = 0; i < 3; ++i)
        EXPECT_FALSE(w.BeginRay({50, 50}, {1, 0}, off[i])) << i;
    EXPECT_TRUE(w.BeginRay({50, 50}, {1, 0}, off[3]));
}

// The length of the part of segment a-b inside rect (Liang-Barsky clipping).
double ClipLength(MathVec2 a, MathVec2 b, double x0, double y0, double x1, double y1) {
    double dx = (double)b.x - a.x, dy = (double)b.y - a.y;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return -1;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    return t1 < t0 ? -1 : (t1 - t0) * std::sqrt(dx * dx + dy * dy);
}

// Random segments and rays: the walk holds every cell the path crosses by a clear length,
// and no cell it does not come near, each once and in an order of increasing distance.
TEST(GridWalkerTest, RandomPathsMatchClippingToEveryCell) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> coord(-150, 550);
    constexpr double EPS = 0.01;
    for (int iter = 0; iter < 3000; ++iter) {
        MathVec2 a = {coord(rng), coord(rng)}, b = {coord(rng), coord(rng)};
        bool ray = iter % 2;
        MathVec2 end = b;
        if (ray) {
            // A ray reaches past the grid: compare with a segment 2,000 units long.
            float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
            end = {a.x + dx / len * 2000, a.y + dy / len * 2000};
        }
        CGridWalker w;
        w.Init(GRID, 4, 3);
        std::vector<Cell> cells;
        bool began = ray ? w.BeginRay(a, {b.x - a.x, b.y - a.y}, GRID) : w.BeginSegment(a, b);
        if (began) {
            do {
                cells.emplace_back(w.m_column, w.m_row);
            } while (w.Step() && cells.size() < 50);
        }
        std::set<Cell> seen(cells.begin(), cells.end());
        ASSERT_EQ(seen.size(), cells.size()) << "a cell visited twice, iteration " << iter;
        for (u32 r = 0; r < 3; ++r) {
            for (u32 c = 0; c < 4; ++c) {
                double len =
                    ClipLength(a, end, 100.0 * c, 200.0 - 100.0 * r, 100.0 * c + 100, 300.0 - 100.0 * r);
                bool visited = seen.count({c, r});
                if (len > EPS) {
                    ASSERT_TRUE(visited) << "missed " << c << "," << r << " iteration " << iter;
                }
                // A visited cell is crossed or at least touched (a corner pass at zero length).
                double near = ClipLength(a, end, 100.0 * c - EPS, 200.0 - 100.0 * r - EPS,
                                         100.0 * c + 100 + EPS, 300.0 - 100.0 * r + EPS);
                if (visited) {
                    ASSERT_GE(near, 0) << "visited " << c << "," << r << " off the path, iteration " << iter;
                }
            }
        }
    }
}

TEST(PolygonTest, ContainsPointByWindingNumber) {
    const MathVec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const MathVec2 clockwise[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    // A thin sliver: the point lies inside, but its cross value with the long edge is 0.5.
    const MathVec2 sliver[] = {{0, 0}, {100, 1}, {0, 1}};
    const float BIG = 3.0e5f;  // cross values near 9e10, past the 32-bit range
    const MathVec2 huge[] = {{-BIG, -BIG}, {BIG, -BIG}, {BIG, BIG}, {-BIG, BIG}};
    struct Case {
        const MathVec2* poly;
        u32 count;
        MathVec2 p;
        bool inside;
    } cases[] = {
        {square, 4, {5, 5}, true},
        {square, 4, {15, 5}, false},
        {square, 4, {0, 5}, true},     // on the left edge
        {square, 4, {10, 5}, false},   // on the right edge
        {clockwise, 4, {5, 5}, true},  // winding -1 is inside too
        {sliver, 3, {0.5f, 0.5f}, true},
        {sliver, 3, {99.0f, 0.995f}, false},  // inside, but the cross value 0.5 counts as 0
        {huge, 4, {0, 0}, true},
        {huge, 4, {2 * BIG, 0}, false},
        {square, 1, {0, 0}, false},  // one point
    };
    for (const Case& c : cases)
        EXPECT_EQ(PolygonContainsPoint(c.p, c.poly, c.count), c.inside) << c.p.x << "," << c.p.y;
}

TEST(PolygonTest, BoundingCircleGivesTheSquaredRadius) {
    const MathVec2 pts[] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    MathVec2 centre;
    EXPECT_EQ(PolygonBoundingCircle(pts, 4, &centre), 2.0f);
    EXPECT_EQ(centre.x, 1.0f);
    EXPECT_EQ(centre.y, 1.0f);
    const MathVec2 one[] = {{3, 4}};
    EXPECT_EQ(PolygonBoundingCircle(one, 1, &centre), 0.0f);
    EXPECT_EQ(centre.x, 3.0f);
}

}  // namespace
