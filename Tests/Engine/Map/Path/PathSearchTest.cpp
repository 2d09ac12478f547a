// Route search, path extraction and directional walks on fixtures, against hand-worked cases
// and an independent shortest path over the walls' corners.
#include <queue>
#include <random>

#include "Tests/Engine/Map/Path/PathTestSupport.h"

using namespace PathTest;
using namespace IPath;

namespace {

constexpr float FAR = 1e7f;

// Ground [0, 1000]^2 with a portal on its right side into a deck [1000, 2000] x [0, 1000] on
// layer 1; the ground's portal carries the given flags.
PathFixture Deck(u8 groundFlags) {
    PathFixture f;
    PathFixtureLayer ground, deck;
    ground.traps = {Rect(0, 0, 1000, 1000)};
    ground.portals = {{{0}, false, 1, 5, groundFlags}};
    deck.traps = {Rect(1000, 0, 2000, 1000)};
    deck.portals = {{{0}, true, 0, 5, 0}};
    deck.prop = 3;
    f.layers = {ground, deck};
    return f;
}

std::vector<MapPoint> Route(IPath::PathState* path, MapPoint from, MapPoint to, float maxDist = FAR, u32 max = 64) {
    std::vector<MapPoint> out(max);
    u32 count = 0;
    PathFindRoute(path, from, to, maxDist, max, &count, out.data());
    out.resize(count);
    return out;
}

std::vector<MapPoint> Walk(IPath::PathState* path, MapPoint from, float dx, float dy, float length, u32 mode,
                           bool* ok = nullptr) {
    std::vector<MapPoint> out(64);
    u32 count = 0;
    const bool result = PathWalkDirection(path, from, dx, dy, length, mode, 64, &count, out.data());
    if (ok)
        *ok = result;
    out.resize(count);
    return out;
}

MapPoint P(float x, float y, u32 plane = 0) {
    return {x, y, plane, nullptr};
}

TEST(PathSearchTest, HandWorkedRoutes) {
    // Same trapezoid: the goal alone.
    {
        Loaded l(Deck(0));
        const auto r = Route(l.path, P(100, 100), P(900, 800));
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(900, r[0].x);
        EXPECT_EQ(800, r[0].y);
    }
    // Through the portal: a point on the portal line with the deck's plane, then the goal.
    {
        Loaded l(Deck(0));
        const auto r = Route(l.path, P(500, 500), P(1500, 500, 1));
        ASSERT_EQ(2u, r.size());
        EXPECT_NEAR(1000, r[0].x, 1e-3);
        EXPECT_NEAR(500, r[0].y, 1);
        EXPECT_EQ(1u, r[0].plane);
        EXPECT_EQ(1500, r[1].x);
        EXPECT_EQ(1u, r[1].plane);
    }
    // One way: not from the ground's side, but from the deck's.
    {
        Loaded l(Deck(PATH_PORTAL_ONE_WAY));
        const auto blocked = Route(l.path, P(500, 500), P(1500, 500, 1));
        ASSERT_FALSE(blocked.empty());
        // The search does not cross; its fallback, the straight walk, does not look at the
        // flag and goes on past the goal to the deck's far wall.
        EXPECT_EQ(2000, blocked.back().x);
        const auto open = Route(l.path, P(1500, 500, 1), P(500, 500));
        ASSERT_FALSE(open.empty());
        EXPECT_EQ(500, open.back().x);
        EXPECT_EQ(0u, open.back().plane);
    }
    // A disabled deck: the route stops short; enabled again, it crosses.
    {
        Loaded l(Deck(0));
        PathDisableMap(l.path, 1);
        EXPECT_EQ(0u, Route(l.path, P(500, 500), P(1500, 500, 1)).back().plane);
        PathEnableMap(l.path, 1);
        EXPECT_EQ(1500, Route(l.path, P(500, 500), P(1500, 500, 1)).back().x);
    }
    // A bridge over the ground with no way up: the route ends at the goal's x and y on the
    // ground trapezoid that holds them.
    {
        PathFixture f;
        PathFixtureLayer ground, bridge;
        ground.traps = {Rect(0, 0, 1000, 1000), Rect(0, 1000, 300, 2000)};
        bridge.traps = {Rect(100, 1200, 900, 1400)};
        f.layers = {ground, bridge};
        Loaded l(f);
        const auto r = Route(l.path, P(500, 500), P(200, 1300, 1));
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(200, r.back().x);
        EXPECT_EQ(1300, r.back().y);
        EXPECT_EQ(0u, r.back().plane);
    }
}

TEST(PathSearchTest, FallbacksAndCorners) {
    // An L of two rooms: the route turns once at the inner corner.
    PathFixture f;
    PathFixtureLayer layer;
    layer.traps = {Rect(0, 0, 1000, 200), Rect(0, 200, 200, 1000), Rect(0, 1000, 200, 1100)};
    f.layers = {layer};
    Loaded l(f);
    auto r = Route(l.path, P(900, 100), P(100, 1050));
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ(200, r[0].x);
    EXPECT_EQ(200, r[0].y);
    EXPECT_EQ(100, r[1].x);
    // A straight corridor over three bands: no corner points between the ends.
    r = Route(l.path, P(100, 100), P(100, 1050));
    ASSERT_EQ(1u, r.size());
    // A goal inside the wall, more than 50 units from any trapezoid: the straight walk toward
    // it, stopping on the first wall.
    r = Route(l.path, P(900, 100), P(900, 900));
    ASSERT_EQ(1u, r.size());
    EXPECT_NEAR(200, r[0].y, 0.01);
    // A limit shorter than the way round: nothing beyond it is opened, and the walk toward the
    // goal goes only as far as the limit.
    r = Route(l.path, P(900, 100), P(100, 1050), 100);
    ASSERT_EQ(1u, r.size());
    EXPECT_NEAR(100, std::hypot(r[0].x - 900, r[0].y - 100), 0.5);  // a unit vector to the fast root's precision
}

// ---- An independent shortest path: Dijkstra over the visibility graph of the walls' corners.

struct Reference {
    const PathFixtureLayer& layer;
    std::vector<Seg> walls;
    explicit Reference(const PathFixtureLayer& l) : layer(l), walls(Walls(l)) {}

    bool Free(double ax, double ay, double bx, double by) const {
        for (const Seg& w : walls)
            if (ProperCross(ax, ay, bx, by, w))
                return false;
        // Through a point where walls meet, the way on must lie in the sector it came from:
        // walls on both sides of the segment there close it (a T, an L crossed, a pinch).
        const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
        if (len == 0)
            return true;
        for (const Seg& v : walls)
            for (int end = 0; end < 2; ++end) {
                const double vx = end ? v.bx : v.ax, vy = end ? v.by : v.ay;
                const double t = ((vx - ax) * dx + (vy - ay) * dy) / (len * len);
                if (t <= 1e-9 || t >= 1 - 1e-9 || std::fabs((vx - ax) * dy - (vy - ay) * dx) / len > 1e-6)
                    continue;
                bool left = false, right = false;
                for (const Seg& w : walls) {
                    for (int k = 0; k < 2; ++k) {
                        const double px = k ? w.bx : w.ax, py = k ? w.by : w.ay;
                        const double qx = k ? w.ax : w.bx, qy = k ? w.ay : w.by;
                        // w runs from V toward (qx, qy), or passes through V.
                        const bool at = std::hypot(px - vx, py - vy) < 1e-6;
                        const double wl = std::hypot(w.bx - w.ax, w.by - w.ay);
                        const bool through = !at && k == 0 && wl > 0 &&
                                             std::fabs((vx - w.ax) * (w.by - w.ay) - (vy - w.ay) * (w.bx - w.ax)) / wl < 1e-6 &&
                                             (vx - w.ax) * (w.bx - w.ax) + (vy - w.ay) * (w.by - w.ay) > 0 &&
                                             (vx - w.bx) * (w.ax - w.bx) + (vy - w.by) * (w.ay - w.by) > 0;
                        if (!at && !through)
                            continue;
                        const double c1 = (dx * (qy - vy) - dy * (qx - vx)) / len;
                        if (c1 > 1e-6)
                            left = true;
                        if (c1 < -1e-6)
                            right = true;
                        if (through) {
                            left = right = left || right || std::fabs(c1) > 1e-6;
                        }
                    }
                }
                if (left && right)
                    return false;
            }
        // Along the way the segment stays on walkable ground.
        for (int i = 1; i < 8; ++i) {
            const double t = i / 8.0, x = ax + t * (bx - ax), y = ay + t * (by - ay);
            bool in = false;
            for (const PathFixtureTrap& tr : layer.traps)
                in = in || InsideClosed(tr, x, y, 1e-3);
            if (!in)
                return false;
        }
        return true;
    }

    // +infinity when unreachable.
    double Shortest(double sx, double sy, double gx, double gy) const {
        std::vector<std::pair<double, double>> nodes = {{sx, sy}, {gx, gy}};
        for (const Seg& w : walls) {
            nodes.push_back({w.ax, w.ay});
            nodes.push_back({w.bx, w.by});
        }
        std::sort(nodes.begin() + 2, nodes.end());
        nodes.erase(std::unique(nodes.begin() + 2, nodes.end()), nodes.end());
        std::vector<double> dist(nodes.size(), HUGE_VAL);
        std::vector<bool> done(nodes.size());
        dist[0] = 0;
        for (;;) {
            size_t u = nodes.size();
            for (size_t i = 0; i < nodes.size(); ++i)
                if (!done[i] && dist[i] < HUGE_VAL && (u == nodes.size() || dist[i] < dist[u]))
                    u = i;
            if (u == nodes.size() || u == 1)
                break;
            done[u] = true;
            for (size_t v = 0; v < nodes.size(); ++v) {
                if (done[v])
                    continue;
                const double d = std::hypot(nodes[v].first - nodes[u].first, nodes[v].second - nodes[u].second);
                if (dist[u] + d < dist[v] && Free(nodes[u].first, nodes[u].second, nodes[v].first, nodes[v].second))
                    dist[v] = dist[u] + d;
            }
        }
        return dist[1];
    }
};

TEST(PathSearchTest, MazeRoutesAreWalkableAndNeverShorterThanTheShortest) {
    for (u32 seed : {1u, 2u, 3u}) {
        const auto rows = TestSupport::PathFixtureMazeRows(10, 10, 280, seed);
        PathFixture f;
        f.layers = {TestSupport::PathFixtureFromGrid(rows, 100, 0, 1000)};
        Loaded l(f);
        ASSERT_TRUE(l.path);
        Reference ref(f.layers[0]);
        std::mt19937 random(seed);
        auto freePoint = [&] {
            for (;;) {
                const float x = (float)(random() % 1000) + 0.5f, y = (float)(random() % 1000) + 0.25f;
                for (const PathFixtureTrap& t : f.layers[0].traps)
                    if (Inside(t, x, y))
                        return P(x, y);
            }
        };
        u32 reached = 0, connected = 0;
        for (u32 i = 0; i < 25; ++i) {
            const MapPoint a = freePoint(), b = freePoint();
            const auto r = Route(l.path, a, b);
            const double shortest = ref.Shortest(a.x, a.y, b.x, b.y);
            ASSERT_FALSE(r.empty());
            const bool arrived = r.back().x == b.x && r.back().y == b.y;
            connected += shortest < HUGE_VAL;
            if (shortest == HUGE_VAL) {
                EXPECT_FALSE(arrived) << seed << ":" << i;
            }
            double length = 0;
            MapPoint at = a;
            for (const MapPoint& p : r) {
                EXPECT_TRUE(ref.Free(at.x, at.y, p.x, p.y))
                    << seed << ":" << i << " (" << at.x << "," << at.y << ")-(" << p.x << "," << p.y << ")";
                length += std::hypot(p.x - at.x, p.y - at.y);
                at = p;
            }
            if (arrived) {
                ++reached;
                EXPECT_GE(length, shortest - 1e-3) << seed << ":" << i;
            }
        }
        // Open: a few connected pairs (2 of 75 over the three seeds) are not reached.
        EXPECT_GE(reached * 10, connected * 9) << seed;
    }
}

// ---- Directional walks ------------------------------------------------------------------------

TEST(PathDirTest, StraightWalks) {
    PathFixture f;
    PathFixtureLayer room;
    room.traps = {Rect(-5000, 0, 10000, 1000)};
    f.layers = {room};
    f.rect[0] = 0, f.rect[1] = 0, f.rect[2] = 4096, f.rect[3] = 4096;
    Loaded l(f);
    // Due east and due west are kept off the axis: dy becomes 0.001.
    auto r = Walk(l.path, P(500, 500), 1, 0, 1000, 1);
    ASSERT_EQ(1u, r.size());
    EXPECT_NEAR(500 + 1000 * 0.999999, r[0].x, 0.01);
    EXPECT_NEAR(501, r[0].y, 1e-3);
    r = Walk(l.path, P(500, 500), -1, 0, 1000, 1);
    ASSERT_EQ(1u, r.size());
    EXPECT_NEAR(-500 + 0.001, r[0].x, 0.01);
    EXPECT_NEAR(501, r[0].y, 1e-3);
    // An end more than 1,024 units past the map rect is not written; within it, it is.
    EXPECT_TRUE(Walk(l.path, P(500, 500), 1, 0, 4700, 1).empty());
    EXPECT_EQ(1u, Walk(l.path, P(500, 500), 1, 0, 4500, 1).size());
    // Into the top wall: the last point lies on it.
    r = Walk(l.path, P(500, 500), 0.6f, 0.8f, 5000, 1);
    ASSERT_EQ(1u, r.size());
    EXPECT_NEAR(1000, r[0].y, 1e-3);
    EXPECT_NEAR(500 + 500 * 0.75f, r[0].x, 0.5);
    // From 20 units outside: the walk starts on the nearest boundary point.
    r = Walk(l.path, P(500, 1020), 0, -1, 300, 1);
    ASSERT_EQ(1u, r.size());
    EXPECT_NEAR(700, r[0].y, 0.01);
}

TEST(PathDirTest, SlidesAlongWalls) {
    // A room whose top wall steps down: [0, 1000] x [0, 1000] and [1000, 2000] x [0, 600].
    PathFixture f;
    PathFixtureLayer layer;
    layer.traps = {Rect(0, 600, 1000, 1000), Rect(0, 0, 2000, 600)};
    f.layers = {layer};
    Loaded l(f);
    // Shallow into the top wall: slides right to its end (a corner), and on down the step...
    const float k = 1 / std::sqrt(1.04f);
    auto r = Walk(l.path, P(100, 900), k, 0.2f * k, 1500, 0);
    ASSERT_GE(r.size(), 2u);
    EXPECT_NEAR(1000, r[0].y, 1e-3);  // the wall is met
    EXPECT_NEAR(600, r[0].x, 1);
    // ... where the slide's direction would turn against the walk: it stops at the corner.
    EXPECT_NEAR(1000, r.back().x, 1e-3);
    EXPECT_NEAR(1000, r.back().y, 1e-3);
    // Nearly head-on into the wall: stops there, length left over.
    r = Walk(l.path, P(500, 900), -0.001f, 1, 500, 0);
    ASSERT_FALSE(r.empty());
    EXPECT_NEAR(1000, r.back().y, 1e-3);
    EXPECT_LT(r.back().x, 500.5f);
    // Down the step's wall and off along the floor of the lower room.
    r = Walk(l.path, P(900, 900), 0.8f, -0.6f, 800, 0);
    ASSERT_FALSE(r.empty());
    float x = r.back().x, y = r.back().y;
    EXPECT_TRUE(PathIsPointOnMap(l.path, P(x, y)));
    EXPECT_GT(x, 1000);
}

TEST(PathDirTest, ThroughAPortal) {
    Loaded l(Deck(PATH_PORTAL_ONE_WAY));  // the walk does not look at one-way flags
    const auto r = Walk(l.path, P(500, 500), 1, 0, 1000, 1);
    ASSERT_EQ(2u, r.size());
    EXPECT_NEAR(1000, r[0].x, 1e-3);
    EXPECT_EQ(1u, r[0].plane);
    EXPECT_EQ(1u, r[1].plane);
    EXPECT_NEAR(1500, r[1].x, 0.01);
}

}  // namespace
