// The terrain flood on hand-made height grids: what it reaches by slope class and mode, the
// closed loops it traces, the simplification's bound, the fixed shuffle; and the obstacle
// grid's build and writer read back by the element's loader.
#include <cmath>
#include <functional>
#include <map>

#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Engine/Map/Path/PathBuildTestSupport.h"

using namespace PathTest;
using namespace IPath;

namespace {

constexpr f32 TILE = 96;
constexpr f32 X0 = 0, Y1 = 0;  // the terrain's top-left corner

struct Grid {
    u32 w, h;
    std::vector<f32> heights;  // (w + 1) x (h + 1), rows from the top
};

Grid MakeGrid(u32 w, u32 h, const std::function<f32(u32 i, u32 j)>& height) {
    Grid g{w, h, {}};
    for (u32 j = 0; j <= h; ++j)
        for (u32 i = 0; i <= w; ++i)
            g.heights.push_back(height(i, j));
    return g;
}

std::vector<Segment> Flood(const Grid& g, std::vector<std::pair<f32, f32>> starts, u32 mode = 0,
                           std::vector<f32> segmentPoints = {}) {
    std::vector<f32> xy;
    for (auto [x, y] : starts)
        xy.insert(xy.end(), {x, y});
    PathFloodInput in;
    in.mode = mode;
    in.w = g.w;
    in.h = g.h;
    in.heights = g.heights.data();
    in.x0 = X0;
    in.y1 = Y1;
    in.startCount = (u32)starts.size();
    in.startPoints = xy.data();
    in.segmentPointCount = (u32)segmentPoints.size() / 2;
    in.segmentPoints = segmentPoints.data();
    std::vector<Segment> out;
    PathFloodSegments(in, &out);
    return out;
}

f64 MaxX(const std::vector<Segment>& segments) {
    f64 x = -1e9;
    for (const Segment& s : segments)
        x = std::max({x, s.start.x, s.end.x});
    return x;
}

// Every end point is met by an even number of segments: the loops close.
bool Closed(const std::vector<Segment>& segments) {
    std::map<std::pair<f64, f64>, u32> degree;
    for (const Segment& s : segments) {
        ++degree[{s.start.x, s.start.y}];
        ++degree[{s.end.x, s.end.y}];
    }
    for (const auto& [p, n] : degree)
        if (n % 2)
            return false;
    return !segments.empty();
}

// A terrain 30 tiles wide rising along x through a band of columns 10 to 15 at `angle`
// degrees, and a second band of `second` degrees before it (columns 6 to 10) when nonzero.
Grid Band(f32 angle, f32 second = 0) {
    return MakeGrid(30, 6, [=](u32 i, u32) {
        auto rise = [](f32 deg, u32 tiles) { return -std::tan(deg * (f32)M_PI / 180) * TILE * (f32)tiles; };
        f32 z = 0;
        if (second)
            z += rise(second, std::min(std::max(i, 6u), 10u) - 6);
        z += rise(angle, std::min(std::max(i, 10u), 15u) - 10);
        return z;
    });
}

TEST(PathFloodTest, SlopesFloodByTheirClassAndMode) {
    struct Case {
        u32 mode;
        f32 angle, before;
        bool through;
    };
    const Case cases[] = {
        {0, 20, 0, true},  {0, 32, 0, false}, {0, 38, 0, false}, {0, 32, 20, true},
        {2, 20, 0, true},  {2, 32, 0, true},  {2, 38, 0, true},  {2, 42, 0, false}, {2, 50, 0, false},
        {2, 42, 34, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.angle << " degrees after " << c.before);
        const std::vector<Segment> out = Flood(Band(c.angle, c.before), {{2.5f * TILE, -2.5f * TILE}}, c.mode);
        ASSERT_TRUE(Closed(out));
        // Through the band the flood reaches the terrain's right edge (vertex column 31 of
        // the ring's frame is x = 30 tiles).
        EXPECT_EQ(c.through, MaxX(out) >= 29 * TILE) << MaxX(out) / TILE;
    }
}

TEST(PathFloodTest, BlockedStartsTheRingAndRepeatedRegions) {
    const Grid flat = MakeGrid(20, 10, [](u32, u32) { return -100.0f; });
    // A start on blocked ground (every corner below 40 units down) adds nothing.
    const Grid low = MakeGrid(20, 10, [](u32, u32) { return 100.0f; });
    EXPECT_TRUE(Flood(low, {{500, -500}}).empty());
    // On flat ground the loop is the terrain's edge, closed by the blocked ring.
    const std::vector<Segment> once = Flood(flat, {{500, -500}});
    ASSERT_TRUE(Closed(once));
    for (const Segment& s : once)
        for (const Vec2d& p : {s.start, s.end}) {
            EXPECT_TRUE(p.x == 0 || p.x == 20 * TILE || p.y == 0 || p.y == -10 * TILE) << p.x << ", " << p.y;
            EXPECT_TRUE(p.x >= 0 && p.x <= 20 * TILE && p.y <= 0 && p.y >= -10 * TILE);
        }
    // Two starts in one region trace it twice (each start traces all flooded so far).
    EXPECT_EQ(2 * once.size(), Flood(flat, {{500, -500}, {1500, -700}}).size());
    // The same order on every run.
    const std::vector<Segment> again = Flood(flat, {{500, -500}});
    ASSERT_EQ(once.size(), again.size());
    for (size_t i = 0; i < once.size(); ++i)
        EXPECT_TRUE(once[i].start.x == again[i].start.x && once[i].start.y == again[i].start.y &&
                    once[i].end.x == again[i].end.x && once[i].end.y == again[i].end.y);
}

TEST(PathFloodTest, SimplifiedBoundariesStayWithin136UnitsOfTheTiles) {
    // A round pit (blocked) in flat ground: the traced staircase around it is simplified.
    const u32 w = 40, h = 40;
    const f32 cx = 20, cy = 20, r = 9;
    const Grid g = MakeGrid(w, h, [&](u32 i, u32 j) {
        return std::hypot((f32)i - cx, (f32)j - cy) < r ? 100.0f : -100.0f;
    });
    const std::vector<Segment> out = Flood(g, {{2 * TILE, -2 * TILE}});
    ASSERT_TRUE(Closed(out));
    // Independently: a triangle is blocked when a corner lies in the pit (a mixed one is far
    // too steep), so the traced staircase runs through every vertex outside the pit that
    // shares a triangle with one inside; each lies within 136 units of the simplified loop.
    auto pit = [&](i32 i, i32 j) { return std::hypot((f32)i - cx, (f32)j - cy) < r; };
    auto dist = [&](f64 x, f64 y) {
        f64 best = 1e18;
        for (const Segment& s : out) {
            const f64 l = s.vector.x * s.vector.x + s.vector.y * s.vector.y;
            const f64 t = std::clamp(((x - s.start.x) * s.vector.x + (y - s.start.y) * s.vector.y) / l, 0.0, 1.0);
            best = std::min(best, std::hypot(s.start.x + t * s.vector.x - x, s.start.y + t * s.vector.y - y));
        }
        return best;
    };
    const i32 around[6][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {-1, 1}};
    u32 checked = 0;
    size_t pitPoints = 0;
    for (i32 j = 1; j < (i32)h; ++j)
        for (i32 i = 1; i < (i32)w; ++i) {
            bool edge = false;
            for (const auto& d : around)
                edge |= pit(i + d[0], j + d[1]);
            if (pit(i, j) || !edge)
                continue;
            ++checked;
            EXPECT_LE(dist(i * TILE, -j * TILE), 136.0 + 1e-3) << i << ", " << j;
        }
    for (const Segment& s : out)
        pitPoints += std::hypot(s.start.x / TILE - cx, -s.start.y / TILE - cy) < r + 2;
    EXPECT_GT(checked, 20u);
    // Simplified: far fewer corners than the staircase has.
    EXPECT_LT(pitPoints, checked / 2);
    EXPECT_GE(pitPoints, 6u);
}

// Inside or on the ground the segments bound (even-odd over all of them), in doubles.
bool InOrOnGround(const std::vector<Segment>& segments, f64 x, f64 y) {
    bool inside = false;
    for (const Segment& s : segments) {
        const Vec2d a = s.start, b = s.end;
        const f64 cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        if (cross == 0 && std::min(a.x, b.x) <= x && x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= y &&
            y <= std::max(a.y, b.y))
            return true;
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y))
            inside = !inside;
    }
    return inside;
}

TEST(PathFloodTest, SimplificationKeepsTheStartOnTheGround) {
    // Flat ground in the top rows and a corridor one tile wide running down from it, whose last
    // tile floods only its upper-left triangle; the start lies on the corridor's left edge in
    // that triangle. A shortcut across the corridor above the start stays within the bounds
    // without crossing the start's tile, and would leave the start (and its seed) off the
    // ground, so the layer's seed would lie outside.
    for (u32 length = 3; length <= 10; ++length)
        for (f32 up : {0.04f, 0.3f, 0.6f}) {
            SCOPED_TRACE(testing::Message() << "corridor of " << length << " tiles, start " << up << " tiles up");
            const u32 top = 4, tip = top + length;
            const Grid g = MakeGrid(20, 18, [&](u32 i, u32 j) {
                const bool low = j <= top || ((i == 10 || i == 11) && j <= tip && !(i == 11 && j == tip));
                return low ? -100.0f : 100.0f;
            });
            const f32 x = 10 * TILE, y = -((f32)tip - up) * TILE;
            const std::vector<Segment> out = Flood(g, {{x, y}});
            ASSERT_TRUE(Closed(out));
            EXPECT_TRUE(InOrOnGround(out, x, y));
            // The seed: rounded, divided by 4 toward zero, times 4.
            EXPECT_TRUE(InOrOnGround(out, x, (f64)(std::lround(y) / 4 * 4)));
        }
}

TEST(PathFloodTest, PortalSegmentsAreFloodedOver) {
    // A blocked wall across the terrain with a portal segment through it: the flood passes.
    const Grid wall = MakeGrid(30, 6, [](u32 i, u32) { return i >= 14 && i <= 16 ? 100.0f : -100.0f; });
    EXPECT_LT(MaxX(Flood(wall, {{2 * TILE, -3 * TILE}})), 20 * TILE);
    EXPECT_GE(MaxX(Flood(wall, {{2 * TILE, -3 * TILE}}, 0, {12 * TILE, -3 * TILE, 18 * TILE, -3 * TILE})), 29 * TILE);
}

// ---- Obstacles ----------------------------------------------------------------------------------

TEST(PathObstacleBuildTest, BuiltGridsReadBackCellByCell) {
    const MapRect rect = {0, 0, 3000, 2048};  // 3 x 2 cells
    const ObstaclePlacement placements[] = {
        {500, 1500, 50},    // one cell: column 0, row 0
        {1030, 1500, 20},   // its margin crosses x = 1024: columns 0 and 1
        {2000, 500, 0},     // radius 0: nothing
        {-900, 500, 10},    // its margin lies off the map: nothing
    };
    ObstacleBuild grid;
    ASSERT_TRUE(PathObstacleGridBuild(rect, 4, placements, &grid));
    TArray<u8> out;
    PathObstacleGridWrite(grid, &out);
    PathObstacleGrid read;
    const u8* cursor = out.Ptr();
    ASSERT_TRUE(PathObstacleGridRead(&read, &cursor, out.Ptr() + out.Count()));
    EXPECT_EQ(out.Ptr() + out.Count(), cursor);
    ASSERT_EQ(3u, read.columns);
    ASSERT_EQ(2u, read.rows);
    EXPECT_EQ(2u, read.cells[0].count);
    EXPECT_EQ(1u, read.cells[1].count);
    EXPECT_EQ(1030, read.obstacles[read.cells[1].first].x);
    for (u32 c = 2; c < 6; ++c)
        EXPECT_EQ(0u, read.cells[c].count) << c;
    EXPECT_TRUE(PathObstacleGridTestPoint(read, rect, 510, 1500));
    EXPECT_TRUE(PathObstacleGridTestPoint(read, rect, 1040, 1500));
    EXPECT_FALSE(PathObstacleGridTestPoint(read, rect, 2000, 500));
}

TEST(PathObstacleBuildTest, CapsAreLoggedAndHugeMapsRefused) {
    MapTest::LogCapture log;
    std::vector<ObstaclePlacement> many(300, {100, 100, 5});
    ObstacleBuild grid;
    ASSERT_TRUE(PathObstacleGridBuild({0, 0, 1024, 1024}, (u32)many.size(), many.data(), &grid));
    TArray<u8> out;
    PathObstacleGridWrite(grid, &out);
    PathObstacleGrid read;
    const u8* cursor = out.Ptr();
    ASSERT_TRUE(PathObstacleGridRead(&read, &cursor, out.Ptr() + out.Count()));
    EXPECT_EQ(255u, read.cells[0].count);
    EXPECT_EQ(255u, read.obstacles.size());
    EXPECT_EQ(1u, log.Count(u"the rest were dropped"));
    EXPECT_FALSE(PathObstacleGridBuild({0, 0, 1024.0f * 70000, 1024}, 0, nullptr, &grid));
}

}  // namespace
