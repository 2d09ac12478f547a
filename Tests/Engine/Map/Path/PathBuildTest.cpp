// The layer builder and its segment BSP: built layers loaded by the element's own loader and
// checked against independent references (a brute-force point in trapezoid, the shoelace area
// of the walkable polygon with its holes, the trapezoids a seed reaches), the builder's cases
// (open regions, shared vertices, zero-height trapezoids, portals, progress) and the BSP's cut
// points.
#include <algorithm>
#include <memory>
#include <random>

#include "Tests/Engine/Map/Path/PathBuildTestSupport.h"
#include "Tests/Engine/Map/MapTestSupport.h"

using namespace PathTest;
using namespace IPath;

namespace {

struct Shape {
    const char* name;
    Poly outer;
    std::vector<Poly> holes;
    std::pair<double, double> seed;
};

// A star of n points around (cx, cy), radii drawn from the seed.
Poly Star(u32 n, double cx, double cy, double r0, double r1, u32 seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> radius(r0, r1);
    Poly p;
    for (u32 i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = radius(gen);
        p.push_back({std::round(cx + r * std::cos(a)), std::round(cy + r * std::sin(a))});
    }
    return p;
}

std::vector<Shape> Shapes() {
    return {
        {"square with a slanted hole",
         {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}},
         {{{300, 300}, {700, 350}, {650, 700}, {250, 600}}},
         {100, 100}},
        {"star with two holes",
         Star(40, 0, 0, 1200, 2000, 7),
         {Star(12, -300, 0, 150, 400, 8), {{500, -100}, {800, -100}, {800, 300}, {500, 300}}},
         {0, 900}},
        {"comb with horizontal and vertical walls",
         {{0, 0}, {1200, 0}, {1200, 800}, {1000, 800}, {1000, 200}, {800, 200}, {800, 800}, {600, 800}, {600, 200},
          {400, 200}, {400, 800}, {0, 800}},
         {},
         {100, 100}},
    };
}

TEST(PathBuildTest, BuiltLayersLocateMeasureAndReachAsTheirPolygons) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        std::vector<Segment> segments;
        AddPoly(&segments, shape.outer);
        for (const Poly& hole : shape.holes)
            AddPoly(&segments, hole);
        const BuiltLayer built = BuildLayer(segments, {{shape.seed.first, shape.seed.second, 0}});
        ASSERT_TRUE(built.ok);
        Loaded loaded(ElementAround({built.bytes}, BUILD_RECT), &BUILD_RECT);
        ASSERT_TRUE(loaded.path);
        const PathMap& map = loaded.path->staticData->map[0];

        // The area of the walkable polygon with its holes.
        double area = 0, want = Shoelace(shape.outer);
        for (const Poly& hole : shape.holes)
            want -= Shoelace(hole);
        for (const Trapezoid& t : map.trapezoids)
            area += TrapArea(t);
        EXPECT_NEAR(area, want, want * 1e-6);

        // Every trapezoid is reached from the seed's.
        const Trapezoid* seedTrap = FindTrapezoid(loaded.path, (f32)shape.seed.first, (f32)shape.seed.second, 0);
        ASSERT_TRUE(seedTrap);
        EXPECT_EQ(map.trapezoids.size(), Reached(map, seedTrap));

        // 100,000 random points: the located trapezoid is the one brute force finds; no point
        // lies in two; a point outside every trapezoid is located nowhere.
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const auto& [x, y] : shape.outer)
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        std::mt19937 gen(11);
        std::uniform_real_distribution<double> rx(x0 - 200, x1 + 200), ry(y0 - 200, y1 + 200);
        u32 checked = 0, outside = 0, wrong = 0, overlaps = 0;
        for (u32 i = 0; i < 100000; ++i) {
            const f32 x = (f32)rx(gen), y = (f32)ry(gen);
            const Trapezoid* brute = nullptr;
            u32 inside = 0, near = 0;
            for (const Trapezoid& t : map.trapezoids) {
                if (InsideTrap(t, x, y, 0.05)) {
                    brute = &t;
                    ++inside;
                } else if (InsideTrap(t, x, y, -0.05)) {
                    ++near;
                }
            }
            overlaps += inside > 1;
            if (near)
                continue;  // on an edge: either side is right
            ++checked;
            const Trapezoid* located = FindTrapezoid(loaded.path, x, y, 0);
            outside += !brute;
            wrong += located != brute;
        }
        EXPECT_EQ(0u, overlaps);
        EXPECT_EQ(0u, wrong) << "of " << checked;
        EXPECT_GT(outside, 1000u);
        EXPECT_GT(checked, 99000u);
    }
}

TEST(PathBuildTest, AnOpenRegionFailsWithItsSubSectionsWritten) {
    MapTest::LogCapture log;
    const BuiltLayer built = BuildLayer({Seg1(0, 0, 1000, 1000)}, {{0, 500, 0}});
    EXPECT_FALSE(built.ok);
    EXPECT_GE(log.Count(u"Failure: Infinite trapezoid bounds"), 1u);
    // All ten sub-sections: the header says what the rest holds.
    EXPECT_GT(built.bytes.size(), 10u * 5 + 32);
    EXPECT_GE(LayerCount(built.bytes, 2), 1u);
}

TEST(PathBuildTest, ASeedOnAWallBelongsToItsClosedSide) {
    // A square with a notch cut from its bottom edge: across the notch's walls lies a trapezoid
    // bounded on every side, but the notch is open below, so only the square's side is closed.
    // A seed exactly on a wall or a corner of the notch reaches the square's trapezoids alone.
    const Poly notched = {{0, 0}, {400, 0}, {400, 500}, {600, 500}, {600, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    std::vector<Segment> segments;
    AddPoly(&segments, notched);
    const std::pair<f64, f64> seeds[] = {{600, 200}, {400, 200}, {500, 500}, {600, 0}, {400, 500}, {600, 500}};
    for (const auto& [x, y] : seeds) {
        SCOPED_TRACE(testing::Message() << "seed (" << x << ", " << y << ")");
        MapTest::LogCapture log;
        const BuiltLayer built = BuildLayer(segments, {{x, y, 0}});
        ASSERT_TRUE(built.ok);
        EXPECT_EQ(0u, log.Count(u"Infinite trapezoid bounds"));
        Loaded loaded(ElementAround({built.bytes}, BUILD_RECT), &BUILD_RECT);
        ASSERT_TRUE(loaded.path);
        double area = 0;
        for (const Trapezoid& t : loaded.path->staticData->map[0].trapezoids)
            area += TrapArea(t);
        EXPECT_NEAR(Shoelace(notched), area, 1e-3);
    }
}

TEST(PathBuildTest, ASharedEndpointIsOneVertex) {
    const BuiltLayer built = BuildLayer({Seg1(0, 0, 500, 1000), Seg1(500, 1000, 1000, 0), Seg1(1000, 0, 0, 0)},
                                        {{500, 300, 0}});
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(3u, LayerCount(built.bytes, 1));
    // -0.0 and 0.0 are one vertex too.
    const BuiltLayer signs = BuildLayer({Seg1(-0.0, 0, 500, 1000), Seg1(500, 1000, 1000, 0), Seg1(1000, 0, 0, -0.0)},
                                        {{500, 300, 0}});
    ASSERT_TRUE(signs.ok);
    EXPECT_EQ(3u, LayerCount(signs.bytes, 1));
}

TEST(PathBuildTest, ZeroHeightTrapezoidsGoUnlessAPortalKeepsThem) {
    struct Case {
        const char* name;
        i16 topPortal;
        bool zeroHeightKept;
    };
    for (const Case& c : {Case{"walls", -1, false}, Case{"a portal along the top", 0, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<Segment> segments = {Seg1(0, 1000, 1000, 1000, 0, c.topPortal), Seg1(1000, 1000, 1000, 0),
                                         Seg1(1000, 0, 0, 0), Seg1(0, 0, 0, 1000)};
        const BuiltLayer built = BuildLayer(segments, {{500, 500, 0}}, {{0, 0, 3, 0x3}});
        ASSERT_TRUE(built.ok);
        Loaded loaded(ElementAround({built.bytes}, BUILD_RECT), &BUILD_RECT);
        ASSERT_TRUE(loaded.path);
        u32 flat = 0;
        for (const Trapezoid& t : loaded.path->staticData->map[0].trapezoids)
            flat += t.topY == t.bottomY;
        EXPECT_EQ(c.zeroHeightKept, flat > 0);
    }
}

TEST(PathBuildTest, PortalsWithinALayerSplitAndTheOtherLayersMustBeOneSided) {
    // A square halved by a portal at x = 500 (side bit 0x1: one way), walkable on both sides.
    std::vector<Segment> square;
    AddPoly(&square, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
    std::vector<Segment> halved = square;
    halved.push_back(Seg1(500, 0, 500, 1000, 0, 0));
    const std::vector<Seed> both = {{250, 500, 0}, {750, 500, 0}};
    {
        const BuiltLayer built = BuildLayer(halved, both, {{0, 0, 9, 0x1}});
        ASSERT_TRUE(built.ok);
        Loaded loaded(ElementAround({built.bytes}, BUILD_RECT), &BUILD_RECT);
        ASSERT_TRUE(loaded.path);
        const PathMap& map = loaded.path->staticData->map[0];
        ASSERT_EQ(2u, map.portals.size());
        // The first keeps the left side, the copy (appended) the right side and the one-way bit.
        EXPECT_EQ(0, map.portals[0].flags);
        EXPECT_EQ(PATH_PORTAL_ONE_WAY, map.portals[1].flags);
        // (The zero-height trapezoids at the corners where the portal meets the square's edges
        // stay: the portal is one of their sides.)
        for (u32 p = 0; p < 2; ++p) {
            ASSERT_GE(map.portals[p].trapezoidCount, 1u);
            for (u32 i = 0; i < map.portals[p].trapezoidCount; ++i) {
                const Trapezoid& t = *map.portals[p].trapezoids[i];
                EXPECT_EQ(p, p ? t.portalLeft : t.portalRight);
                EXPECT_EQ(500, p ? t.topLeftX : t.bottomRightX);
            }
        }
        // A portal bounds what a seed reaches like a wall: each half has its seed.
        const BuiltLayer leftOnly = BuildLayer(halved, {both[0]}, {{0, 0, 9, 0x1}});
        ASSERT_TRUE(leftOnly.ok);
        Loaded half(ElementAround({leftOnly.bytes}, BUILD_RECT), &BUILD_RECT);
        ASSERT_TRUE(half.path);
        EXPECT_FALSE(FindTrapezoid(half.path, 750, 500, 0));
        EXPECT_EQ(1u, half.path->staticData->map[0].portals.size());
    }
    {
        MapTest::LogCapture log;
        const BuiltLayer built = BuildLayer(halved, both, {{0, 1, 9, 0x3}});
        EXPECT_FALSE(built.ok);
        EXPECT_EQ(1u, log.Count(u"Failure: Dual-sided portal singleton at (500.000000, 1000.000000)"));
        EXPECT_TRUE(built.bytes.empty());
    }
}

TEST(PathBuildTest, APortalSideKeepsItsTopmostContiguousRun) {
    // The square's right side is a portal to layer 1; a block against it from y 400 to 600 cuts
    // the walkable side in two.
    std::vector<Segment> segments = {Seg1(1000, 0, 1000, 1000, 0, 0)};
    AddPoly(&segments, {{1000, 1000}, {0, 1000}, {0, 0}, {1000, 0}});
    AddPoly(&segments, {{800, 400}, {1000, 400}, {1000, 600}, {800, 600}});
    PortalEdgeTable* shared = PathBuildCreateShared();
    const BuiltLayer built = BuildLayer(segments, {{100, 100, 0}}, {{0, 1, 4, 0x3}}, 0, shared);
    const BuiltLayer empty = BuildLayer({}, {}, {}, 1, shared);
    ASSERT_TRUE(built.ok && empty.ok);
    Loaded loaded(ElementAround({built.bytes, empty.bytes}, BUILD_RECT), &BUILD_RECT);
    ASSERT_TRUE(loaded.path);
    const Portal& portal = loaded.path->staticData->map[0].portals[0];
    ASSERT_GE(portal.trapezoidCount, 1u);
    EXPECT_EQ(1000, portal.trapezoids[0]->topY);
    EXPECT_EQ(600, portal.trapezoids[portal.trapezoidCount - 1]->bottomY);
    // The edge the other layers are cut to.
    ASSERT_EQ(1u, shared->edges.count(4));
    EXPECT_EQ(1000, shared->edges[4].top.y);
    EXPECT_EQ(600, shared->edges[4].bottom.y);
    PathBuildDestroyShared(shared);
}

TEST(PathBuildTest, APropPortalIsCutToTheGroundsEdge) {
    // The ground keeps the portal from y 600 to 1000 on its right side (the block below cuts
    // the rest off); the prop layer beside it has its whole left side as the same portal back.
    std::vector<Segment> ground = {Seg1(1000, 0, 1000, 1000, 0, 0)};
    AddPoly(&ground, {{1000, 1000}, {0, 1000}, {0, 0}, {1000, 0}});
    AddPoly(&ground, {{800, 400}, {1000, 400}, {1000, 600}, {800, 600}});
    struct Case {
        const char* name;
        f64 bottom, top;      // the prop's portal side
        f64 portalTop, portalBottom;  // its portal trapezoids' span; 0, 0: none
    };
    const Case cases[] = {
        {"longer than the edge", 0, 1000, 1000, 600},
        {"reaching above it", 700, 1300, 1000, 700},
        {"within it", 650, 900, 900, 650},
        {"beside it", 0, 500, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortalEdgeTable* shared = PathBuildCreateShared();
        const BuiltLayer built = BuildLayer(ground, {{100, 100, 0}}, {{0, 1, 4, 0x3}}, 0, shared);
        std::vector<Segment> prop = {Seg1(1000, c.bottom, 1000, c.top, 1, 0)};
        AddPoly(&prop, {{1000, c.top}, {1400, c.top}, {1400, c.bottom}, {1000, c.bottom}}, 1);
        const BuiltLayer layer1 = BuildLayer(prop, {{1200, (c.top + c.bottom) / 2, 1}}, {{1, 0, 4, 0x3}}, 1, shared);
        PathBuildDestroyShared(shared);
        ASSERT_TRUE(built.ok && layer1.ok);
        Loaded loaded(ElementAround({built.bytes, layer1.bytes}, BUILD_RECT), &BUILD_RECT);
        ASSERT_TRUE(loaded.path);
        const PathMap& map = loaded.path->staticData->map[1];
        // The prop's area is whole: the cut adds vertices, not holes.
        double area = 0;
        for (const Trapezoid& t : map.trapezoids)
            area += TrapArea(t);
        EXPECT_NEAR(400 * (c.top - c.bottom), area, 1e-3);
        ASSERT_EQ(1u, map.portals.size());
        const Portal& portal = map.portals[0];
        if (c.portalTop == 0) {
            EXPECT_EQ(0u, portal.trapezoidCount);
            continue;
        }
        ASSERT_GE(portal.trapezoidCount, 1u);
        EXPECT_EQ(c.portalTop, portal.trapezoids[0]->topY);
        EXPECT_EQ(c.portalBottom, portal.trapezoids[portal.trapezoidCount - 1]->bottomY);
        // Off the edge the side is a wall (the zero-height trapezoids where the portal ends keep it).
        for (const Trapezoid& t : map.trapezoids) {
            if (t.topY > t.bottomY && (t.bottomY >= c.portalTop || t.topY <= c.portalBottom)) {
                EXPECT_EQ(PORTAL_NONE, t.portalLeft) << t.bottomY << " .. " << t.topY;
            }
        }
    }
}

TEST(PathBuildTest, ProgressGrowsWithTheInsertionsToTheirShare) {
    static std::vector<float> seen;
    seen.clear();
    MsProgress progress([](void*, float p) { seen.push_back(p); });
    std::vector<Segment> segments;
    AddPoly(&segments, Star(30, 0, 0, 500, 900, 3));
    ASSERT_TRUE(BuildLayer(segments, {{0, 0, 0}}, {}, 0, nullptr, &progress).ok);
    ASSERT_GE(seen.size(), 30u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_NE(std::find(seen.begin(), seen.end(), 0.8f), seen.end());
    EXPECT_FLOAT_EQ(1.0f, seen.back());
}

// ---- Segment BSP ---------------------------------------------------------------------------------

TEST(PathBspTest, CutPoints) {
    struct Case {
        const char* name;
        std::vector<Segment> filed;
        Segment s;
        std::vector<BspSplit> want;  // empty: nothing appended
    };
    const std::vector<Case> cases = {
        {"the first segment", {}, Seg1(0, 0, 0, 100), {{0, 1}, {1, 1}}},
        {"a crossing inside", {Seg1(-50, 50, 50, 50)}, Seg1(0, 100, 0, 0), {{0, 1}, {0.5, 1}, {1, 1}}},
        {"starting on a filed end", {Seg1(0, 100, 50, 150)}, Seg1(0, 100, 0, 0), {{0, 0}, {1, 1}}},
        {"through a filed end", {Seg1(0, 50, 50, 80)}, Seg1(0, 100, 0, 0), {{0, 1}, {0.5, 0}, {1, 1}}},
        {"wholly on a collinear one", {Seg1(0, 200, 0, -100)}, Seg1(0, 100, 0, 0), {}},
        {"its lower half on a collinear one", {Seg1(0, 50, 0, -100)}, Seg1(0, 100, 0, 0), {{0, 1}, {0.5, 0}}},
        {"its middle on a collinear one",
         {Seg1(0, 75, 0, 25)},
         Seg1(0, 100, 0, 0),
         {{0, 1}, {0.25, 0}, {0.75, 0}, {1, 1}}},
        {"two at one point, both crossings",
         {Seg1(-50, 50, 50, 50), Seg1(-50, 0, 50, 100)},
         Seg1(0, 100, 0, 0),
         {{0, 1}, {0.5, 1}, {1, 1}}},
        {"two at one point, one a touch",
         {Seg1(-50, 50, 50, 50), Seg1(0, 50, 50, 100)},
         Seg1(0, 100, 0, 0),
         {{0, 1}, {0.5, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CPathBsp, decltype(&PathBspDestroy)> bsp(PathBspCreate(0), &PathBspDestroy);
        std::vector<BspSplit> splits;
        Segment clipped;
        for (const Segment& f : c.filed) {
            splits.clear();
            PathBspSplit(bsp.get(), f, &clipped, &splits);
        }
        splits.clear();
        PathBspSplit(bsp.get(), c.s, &clipped, &splits);
        ASSERT_EQ(c.want.size(), splits.size());
        for (size_t i = 0; i < splits.size(); ++i) {
            EXPECT_DOUBLE_EQ(c.want[i].t, splits[i].t) << i;
            EXPECT_EQ(c.want[i].flag, splits[i].flag) << i;
        }
        if (!c.want.empty()) {
            EXPECT_DOUBLE_EQ(c.s.start.y + c.s.vector.y * c.want.front().t, clipped.start.y);
            EXPECT_DOUBLE_EQ(c.s.start.y + c.s.vector.y * c.want.back().t, clipped.end.y);
        }
    }
}

}  // namespace
