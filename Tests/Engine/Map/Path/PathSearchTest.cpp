// Route search, path extraction and directional walks on fixtures, against hand-worked cases
// and an independent shortest path over the walls' corners.
#include <algorithm>
#include <cmath>
#include <numbers>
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

std::vector<MapPoint> Route(IPath::PathState* path, MapPoint from, MapPoint to, float maxDist = FAR,
                            u32 max = 64) {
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
    EXPECT_NEAR(100, std::hypot(r[0].x - 900, r[0].y - 100),
                0.5);  // a unit vector to the fast root's precision
}

// ---- An independent shortest path: Dijkstra over the visibility graph of the walls' corners.
//
// The walkable ground is the closed union of the trapezoids: a route may run along a wall but
// not through one, nor over blocked ground between two walls that meet end to end, nor through
// a point where walls close in from both sides (a pinch, where two free cells touch at a corner
// alone). So a corner is a node once for each free sector around it (an angular gap between the
// walls that end at or pass through it, with walkable ground inside), and a segment leaves or
// reaches a corner only within the sector of that node.

struct Reference {
    static constexpr double PI = std::numbers::pi;
    struct Sector {
        double lo, hi;  // angles, lo < hi <= lo + 2 pi
        bool Admits(double angle) const {
            const double d = std::fmod(angle - lo + 8 * PI, 2 * PI);
            return d <= hi - lo + 1e-9 || d >= 2 * PI - 1e-9;
        }
    };
    struct Corner {
        double x, y;
        std::vector<Sector> free;
    };

    const PathFixtureLayer& layer;
    std::vector<Seg> walls;
    std::vector<Corner> corners;

    explicit Reference(const PathFixtureLayer& l) : layer(l), walls(Walls(l)) {
        std::vector<std::pair<double, double>> points;
        for (const Seg& w : walls) {
            points.push_back({w.ax, w.ay});
            points.push_back({w.bx, w.by});
        }
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        for (auto [x, y] : points)
            corners.push_back({x, y, FreeSectors(x, y)});
    }

    bool OnWalkableGround(double x, double y) const {
        for (const PathFixtureTrap& t : layer.traps)
            if (InsideClosed(t, x, y, 1e-9))
                return true;
        return false;
    }

    // The sectors around (x, y) between the walls that end there or pass through it, kept when
    // a point just inside lies on walkable ground.
    std::vector<Sector> FreeSectors(double x, double y) const {
        std::vector<double> rays;
        for (const Seg& w : walls) {
            const double wl = std::hypot(w.bx - w.ax, w.by - w.ay);
            if (wl == 0)
                continue;
            const bool atA = std::hypot(w.ax - x, w.ay - y) < 1e-9,
                       atB = std::hypot(w.bx - x, w.by - y) < 1e-9;
            const bool through =
                !atA && !atB &&
                std::fabs((x - w.ax) * (w.by - w.ay) - (y - w.ay) * (w.bx - w.ax)) / wl < 1e-9 &&
                (x - w.ax) * (w.bx - w.ax) + (y - w.ay) * (w.by - w.ay) > 0 &&
                (x - w.bx) * (w.ax - w.bx) + (y - w.by) * (w.ay - w.by) > 0;
            if (atA || through)
                rays.push_back(std::atan2(w.by - w.ay, w.bx - w.ax));
            if (atB || through)
                rays.push_back(std::atan2(w.ay - w.by, w.ax - w.bx));
        }
        std::sort(rays.begin(), rays.end());
        rays.erase(std::unique(rays.begin(), rays.end(), [](double a, double b) { return b - a < 1e-9; }),
                   rays.end());
        if (rays.size() > 1 && rays.front() + 2 * PI - rays.back() < 1e-9)
            rays.pop_back();
        if (rays.empty())
            rays.push_back(0);
        std::vector<Sector> free;
        for (size_t i = 0; i < rays.size(); ++i) {
            const Sector s = {rays[i], i + 1 < rays.size() ? rays[i + 1] : rays[0] + 2 * PI};
            const double mid = (s.lo + s.hi) / 2;
            if (OnWalkableGround(x + 0.01 * std::cos(mid), y + 0.01 * std::sin(mid)))
                free.push_back(s);
        }
        return free;
    }

    // Whether the whole segment lies on the closed trapezoids: the stretches of it that each
    // one holds (clipped against its four sides, widened by 1e-6) cover it without a gap.
    bool Covered(double ax, double ay, double bx, double by) const {
        const double dx = bx - ax, dy = by - ay, eps = 1e-6;
        std::vector<std::pair<double, double>> spans;
        for (const PathFixtureTrap& t : layer.traps) {
            double lo = 0, hi = 1;
            // Keeps the parameters s with c0 + c1 s >= 0.
            auto keep = [&](double c0, double c1) {
                if (c1 == 0) {
                    if (c0 < 0)
                        lo = 2;
                } else if (c1 > 0) {
                    lo = std::max(lo, -c0 / c1);
                } else {
                    hi = std::min(hi, -c0 / c1);
                }
            };
            const double h = (double)t.topY - t.bottomY;
            const double kl = ((double)t.topLeftX - t.bottomLeftX) / h,
                         kr = ((double)t.topRightX - t.bottomRightX) / h;
            keep(ay - t.bottomY + eps, dy);
            keep(t.topY - ay + eps, -dy);
            keep(ax - t.bottomLeftX - (ay - t.bottomY) * kl + eps, dx - dy * kl);
            keep(t.bottomRightX + (ay - t.bottomY) * kr - ax + eps, dy * kr - dx);
            if (lo <= hi)
                spans.push_back({lo, hi});
        }
        std::sort(spans.begin(), spans.end());
        double at = 0;
        for (auto [lo, hi] : spans) {
            if (lo > at)
                return false;
            at = std::max(at, hi);
        }
        return at >= 1;
    }

    // A segment crosses no wall, passes a corner on its way only within one free sector there,
    // and stays on walkable ground.
    bool Free(double ax, double ay, double bx, double by) const {
        for (const Seg& w : walls)
            if (ProperCross(ax, ay, bx, by, w))
                return false;
        const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
        if (len == 0)
            return true;
        const double forward = std::atan2(dy, dx), back = std::atan2(-dy, -dx);
        for (const Corner& c : corners) {
            const double t = ((c.x - ax) * dx + (c.y - ay) * dy) / (len * len);
            if (t <= 1e-9 || t >= 1 - 1e-9 || std::fabs((c.x - ax) * dy - (c.y - ay) * dx) / len > 1e-6)
                continue;
            if (std::none_of(c.free.begin(), c.free.end(),
                             [&](const Sector& s) { return s.Admits(forward) && s.Admits(back); }))
                return false;
        }
        return Covered(ax, ay, bx, by);
    }

    // +infinity when unreachable.
    double Shortest(double sx, double sy, double gx, double gy) const {
        struct Node {
            double x, y;
            const Sector* sector;  // null for the start and the goal, which lie inside
        };
        std::vector<Node> nodes = {{sx, sy, nullptr}, {gx, gy, nullptr}};
        for (const Corner& c : corners)
            for (const Sector& s : c.free)
                nodes.push_back({c.x, c.y, &s});
        auto joined = [&](const Node& u, const Node& v) {
            if (u.x == v.x && u.y == v.y)
                return false;
            return (!u.sector || u.sector->Admits(std::atan2(v.y - u.y, v.x - u.x))) &&
                   (!v.sector || v.sector->Admits(std::atan2(u.y - v.y, u.x - v.x))) &&
                   Free(u.x, u.y, v.x, v.y);
        };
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
                const double d = std::hypot(nodes[v].x - nodes[u].x, nodes[v].y - nodes[u].y);
                if (dist[u] + d < dist[v] && joined(nodes[u], nodes[v]))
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
        EXPECT_EQ(connected, reached) << seed;
    }
}

// Ground that meets only at a point, or along a line with blocked cells on both sides, is no
// way through: neither the search nor the reference passes there.
TEST(PathSearchTest, NoRouteThroughAPinchOrAlongAClosedLine) {
    const std::vector<std::vector<std::string>> grids = {
        {".########", "#........", "........."},  // the top left cell meets the next row at a corner
        {".########", "##......#", "........."},  // its bottom edge runs on between blocked cells
    };
    for (const auto& rows : grids) {
        PathFixture f;
        f.layers = {TestSupport::PathFixtureFromGrid(rows, 100, 0, 300)};
        Loaded l(f);
        ASSERT_TRUE(l.path);
        const MapPoint from = P(850, 50), to = P(50, 250);
        EXPECT_EQ(HUGE_VAL, Reference(f.layers[0]).Shortest(from.x, from.y, to.x, to.y)) << rows[1];
        const auto r = Route(l.path, from, to);
        ASSERT_FALSE(r.empty());
        EXPECT_FALSE(r.back().x == to.x && r.back().y == to.y) << rows[1];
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
