// The strip of one chain in one cell, against the strip's rules: vertex and index counts, the
// band's width from the texture's height (96 units per 112 texels), u along the chain from its
// width, the edge alphas, the smoothed normals, the cell that draws a segment, and the u16 limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/Map/Shore/ShrInt.h"

namespace {

constexpr f32 FIRST_CELL[4] = {0, 0, 3072, 3072};

struct Strip {
    std::vector<ShrVertex> v;
    std::vector<u16> i;
    bool limit = false;
};

Strip Build(const std::vector<ShrPoint>& points, bool closed, u32 w = 128, u32 h = 128, f32 alpha = 1,
            f32 height = 0, const f32* cell = FIRST_CELL) {
    Strip s;
    const ShrStripInput in{
        {cell[0], cell[1], cell[2], cell[3]}, points.data(), (u32)points.size(), height, closed, w, h, alpha};
    ShrBuildStrip(in, &s.v, &s.i, &s.limit);
    return s;
}

u32 Alpha(const ShrVertex& v) {
    return v.color >> 24;
}

TEST(ShrBuildTest, EdgeCases) {
    // An open pair: outer A, inner A, outer B, inner B; both inner ends transparent at an open
    // chain's ends; indices base, base + 3, base + 1, base, base + 2, base + 3.
    {
        const Strip s = Build({{100, 100}, {200, 100}}, false, 128, 128, 0.5f, 6);
        ASSERT_EQ(4u, s.v.size());
        EXPECT_EQ((std::vector<u16>{0, 3, 1, 0, 2, 3}), s.i);
        EXPECT_EQ(0u, Alpha(s.v[1]));
        EXPECT_EQ(0u, Alpha(s.v[3]));
        EXPECT_EQ(0u, Alpha(s.v[0]));
        EXPECT_EQ(0xFFFFFFu, s.v[1].color & 0xFFFFFF);
        // Inner z = h - 1, outer z = (h - 1) / 2; v 1 outside, 0 on the line.
        EXPECT_EQ(5, s.v[1].z);
        EXPECT_EQ(2.5f, s.v[0].z);
        EXPECT_EQ(1, s.v[0].v);
        EXPECT_EQ(0, s.v[1].v);
        // Left normal of (+x): (0, 1); a 128-texel texture gives 128 x 96 / 112 = 109.714 units.
        EXPECT_NEAR(100, s.v[0].x, 1e-4);
        EXPECT_NEAR(100 + 109.714f, s.v[0].y, 1e-3);
        EXPECT_EQ(100, s.v[1].y);
    }
    // A three-point open chain: the middle inner vertex has the chain's alpha floor(255 x 0.5).
    {
        const Strip s = Build({{100, 100}, {200, 100}, {300, 100}}, false, 128, 128, 0.5f);
        ASSERT_EQ(6u, s.v.size());
        EXPECT_EQ(12u, s.i.size());
        EXPECT_EQ(0u, Alpha(s.v[1]));
        EXPECT_EQ(127u, Alpha(s.v[3]));
        EXPECT_EQ(0u, Alpha(s.v[5]));
    }
    // A closed chain of n points: 2n + 2 vertices, the first point again at the end with the
    // whole length in u; every inner vertex at the chain's alpha.
    {
        const Strip s = Build({{100, 100}, {200, 100}, {200, 200}, {100, 200}}, true, 64, 64, 1);
        ASSERT_EQ(10u, s.v.size());
        EXPECT_EQ(24u, s.i.size());
        EXPECT_EQ(s.v[1].x, s.v[9].x);
        EXPECT_EQ(s.v[1].y, s.v[9].y);
        // 400 units at 64 texels wide: u = 400 x 112 / (96 x 64) = 7.2917.
        EXPECT_NEAR(400.0 * 112 / (96 * 64), s.v[9].u, 1e-4);
        for (u32 k = 1; k < 10; k += 2)
            EXPECT_EQ(255u, Alpha(s.v[k])) << k;
    }
    // A texture 64 texels wide advances u by 1 every 54.86 units.
    {
        const Strip s = Build({{0, 0}, {54.857143f, 0}}, false, 64, 16);
        EXPECT_NEAR(1, s.v[2].u, 1e-5);
        EXPECT_NEAR(16 * 96.0 / 112, s.v[0].y, 1e-4);
    }
    // All points outside the cell: nothing (the geoset would be null).
    {
        const Strip s = Build({{-10, 5}, {-20, 5}, {4000, 5}}, false);
        EXPECT_TRUE(s.v.empty());
        EXPECT_TRUE(s.i.empty());
    }
    // The cell holding a segment's start draws it whole, its end outside appended at once.
    {
        const Strip s = Build({{3000, 10}, {3100, 10}, {3200, 10}}, false);
        ASSERT_EQ(4u, s.v.size());
        EXPECT_EQ(3100, s.v[3].x);
        EXPECT_EQ(255u, Alpha(s.v[3]));  // not the chain's last point
        const f32 next[4] = {3072, 0, 6144, 3072};
        const Strip t = Build({{3000, 10}, {3100, 10}, {3200, 10}}, false, 128, 128, 1, 0, next);
        ASSERT_EQ(4u, t.v.size());
        EXPECT_EQ(3100, t.v[1].x);
        EXPECT_EQ(0, t.v[1].u);  // u counts from the cell's first segment
    }
}

TEST(ShrBuildTest, Normals) {
    const std::vector<ShrPoint> line{{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    const ShrPoint n = ShrPointNormal(line.data(), 4, false, 0);
    EXPECT_EQ(0, n.x);
    EXPECT_EQ(1, n.y);
    // A corner: the sum of (0, 10) and (-10, 0) normalised.
    const std::vector<ShrPoint> corner{{0, 0}, {10, 0}, {10, 10}};
    const ShrPoint c = ShrPointNormal(corner.data(), 3, false, 1);
    EXPECT_NEAR(-std::sqrt(0.5f), c.x, 1e-6);
    EXPECT_NEAR(std::sqrt(0.5f), c.y, 1e-6);
    // Doubling back: the normals cancel, the outer vertex lies on the chain.
    const std::vector<ShrPoint> back{{0, 0}, {10, 0}, {0, 0}};
    const ShrPoint z = ShrPointNormal(back.data(), 3, false, 1);
    EXPECT_EQ(0, z.x);
    EXPECT_EQ(0, z.y);
    // Its outer vertex (v 1) lies on the chain, wherever the facing pass put it.
    const Strip s = Build({{100, 100}, {110, 100}, {100, 100}}, false);
    ASSERT_EQ(6u, s.v.size());
    EXPECT_EQ(1, std::count_if(s.v.begin(), s.v.end(),
                               [](const ShrVertex& v) { return v.v == 1 && v.x == 110 && v.y == 100; }));
    // A closed chain wraps the reach: at index 0 of a square, (0, -1) and (1, 0) sum.
    const std::vector<ShrPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const ShrPoint w = ShrPointNormal(square.data(), 4, true, 4);  // index n is index 0
    EXPECT_NEAR(std::sqrt(0.5f), w.x, 1e-6);
    EXPECT_NEAR(std::sqrt(0.5f), w.y, 1e-6);
}

// A chain whose strip in one cell would pass what u16 indices reach stops there: every index
// names a vertex, no more than 65,536 vertices, and the stop is reported for the log.
TEST(ShrBuildTest, StopsAtTheIndexRange) {
    std::vector<ShrPoint> points;
    for (u32 k = 0; k < 40000; ++k)
        points.push_back({1 + (f32)(k % 1000) * 3, 1 + (f32)(k / 1000) * 60});
    const Strip s = Build(points, false);
    EXPECT_TRUE(s.limit);
    EXPECT_LE(s.v.size(), 65536u);
    EXPECT_GE(s.v.size(), 65530u);
    EXPECT_EQ(0u, s.i.size() % 6);
    for (u16 index : s.i)
        ASSERT_LT(index, s.v.size());
    // The last quad's end exists: six indices per segment, two vertices per point and one end.
    EXPECT_EQ(s.v.size(), s.i.size() / 3 + 2);
    const Strip small = Build({{1, 1}, {2, 1}}, false);
    EXPECT_FALSE(small.limit);
}

}  // namespace
