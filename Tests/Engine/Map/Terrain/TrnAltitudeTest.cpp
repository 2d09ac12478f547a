// The altitude under a disc: on the full grid against the exact highest point of analytic
// surfaces, on the drawn triangulation against a dense sampling of what the chunks draw, the
// edge cases of the queries, and the grid conversions against values worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Tests/Engine/Map/Terrain/TrnWorld.h"

namespace TrnAltitudeTests {

using namespace ITerrain;

namespace {

using TrnTest::DrawnGround;

class TrnAltitude : public TrnTest::TrnWorld {};

// Surfaces whose triangulation on the grid is exact: planes, a ridge along a grid column and
// an upturned pyramid with its point on a vertex (z = -H + s |x - xr| and z = P - s (|dx| + |dy|),
// world units; smaller z is higher), each with the highest ground over a disc inside the terrain.
struct Surface {
    const char* name;
    std::function<double(double x, double y)> z;
    std::function<double(double x, double y, double r)> highest;
};

std::vector<Surface> Surfaces() {
    std::vector<Surface> s;
    for (const auto& [a, b] : {std::pair{0.0, 0.0}, {0.2, 0.0}, {0.0, -0.7}, {1.5, 0.9}, {-3.0, 2.0}}) {
        s.push_back({"plane", [a, b](double x, double y) { return -200 + a * x + b * y; },
                     [a, b](double x, double y, double r) { return -200 + a * x + b * y - r * std::hypot(a, b); }});
    }
    const double ridge = 96 * 50, peak = 96 * 40;
    s.push_back({"ridge", [=](double x, double) { return -1000 + 0.8 * std::abs(x - ridge); },
                 [=](double x, double, double r) { return -1000 + 0.8 * std::max(0.0, std::abs(x - ridge) - r); }});
    s.push_back({"pit", [=](double x, double y) { return 300 - 0.5 * (std::abs(x - peak) + std::abs(y - peak)); },
                 [=](double x, double y, double r) {
                     return 300 - 0.5 * (std::abs(x - peak) + std::abs(y - peak) + r * std::sqrt(2.0));
                 }});
    return s;
}

TEST_F(TrnAltitude, GridAltitudeIsTheHighestGroundOverTheDisc) {
    std::mt19937 rng(93);
    for (const Surface& surface : Surfaces()) {
        CTerrain* t = Field(3, 3, [&](u32 x, u32 y) { return (float)surface.z(96.0 * x, 9216.0 - 96.0 * y); });
        for (u32 i = 0; i < 200; ++i) {
            const float r = i % 5 == 0 ? 0 : std::uniform_real_distribution<float>(1, 2000)(rng);
            const float reach = std::max(r, 1.0f);
            std::uniform_real_distribution<float> at(reach, 9216 - reach);
            const float x = at(rng), y = at(rng);
            float altitude = 0;
            ASSERT_TRUE(TrnQueryAltitude(t, {x, y, r}, &altitude, nullptr));
            const double want = surface.highest(x, y, reach);
            EXPECT_NEAR(want, altitude, 1e-3 * std::max(1.0, std::abs(want))) << surface.name << " at " << x << "," << y << " r " << r;
        }
    }
}

// The drawn altitude is never below the highest of a dense sampling of the drawn ground over
// the disc and its rim, and above it by no more than the drawn slopes allow between samples.
TEST_F(TrnAltitude, DrawnAltitudeFollowsTheDrawnGround) {
    std::mt19937 rng(94);
    const Surface ridge = Surfaces()[5];
    std::vector<CTerrain*> terrains = {Builder(3, 3, 11), Field(3, 3, [&](u32 x, u32 y) {
                                           return (float)(ridge.z(96.0 * x, 9216.0 - 96.0 * y) +
                                                          40 * std::sin(0.3 * x) * std::cos(0.2 * y));
                                       })};
    for (CTerrain* t : terrains) {
        for (const auto& [vx, vy] : {std::pair{4600.0f, 4600.0f}, {100.0f, 9100.0f}}) {  // near and far
            MoveTo(t, vx, vy);
            std::vector<std::array<float, 3>> discs;
            for (u32 i = 0; i < 40; ++i) {
                const float r = std::uniform_real_distribution<float>(0, 700)(rng);
                std::uniform_real_distribution<float> at(0, 9216);
                discs.push_back({at(rng), at(rng), r});
            }
            std::vector<float> got;
            for (const auto& d : discs) {
                float altitude = 0;
                TrnQueryAltitudeLod(t, {d[0], d[1], d[2]}, &altitude);
                got.push_back(altitude);
            }
            const DrawnGround ground(t);  // after the queries' own work
            double slope = 0;
            for (const TrnTest::WorldTri& tri : ground.All()) {
                const double ax = tri[1][0] - tri[0][0], ay = tri[1][1] - tri[0][1], az = tri[1][2] - tri[0][2];
                const double bx = tri[2][0] - tri[0][0], by = tri[2][1] - tri[0][1], bz = tri[2][2] - tri[0][2];
                const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
                slope = std::max(slope, std::hypot(nx, ny) / std::abs(nz));
            }
            for (size_t i = 0; i < discs.size(); ++i) {
                const double x = discs[i][0], y = discs[i][1], r = std::max(discs[i][2], 1.0f);
                constexpr double STEP = 8;
                double highest = INFINITY;
                auto sample = [&](double px, double py) {
                    const double h = ground.Height(px, py);
                    if (!std::isnan(h))
                        highest = std::min(highest, h);
                };
                for (double py = y - r; py <= y + r; py += STEP)
                    for (double px = x - r; px <= x + r; px += STEP)
                        if (std::hypot(px - x, py - y) <= r)
                            sample(px, py);
                for (u32 k = 0; k < 720; ++k)
                    sample(x + r * std::cos(k * M_PI / 360), y + r * std::sin(k * M_PI / 360));
                ASSERT_FALSE(std::isinf(highest));
                EXPECT_LE(got[i], highest + 1e-3) << x << "," << y << " r " << r;
                EXPECT_GE(got[i], highest - slope * STEP - 1e-3) << x << "," << y << " r " << r;
            }
        }
    }
}

TEST_F(TrnAltitude, EdgeCases) {
    // Flat ground at 0 but one vertex raised by a cell: the lower triangle of cell (10, 10)
    // climbs toward its lower-right corner, the upper one stays flat.
    CTerrain* t = Field(3, 3, [](u32 x, u32 y) { return x == 11 && y == 11 ? -96.0f : 0.0f; });
    // Cell (10, 10) spans x 960..1056, y 8160..8256; its diagonal runs from (1056, 8256) to (960, 8160).
    float altitude = 0, normal[3];
    ASSERT_TRUE(TrnQueryAltitude(t, {1008, 8208, 10}, &altitude, normal));
    EXPECT_NEAR(-10 * std::sqrt(2.0), altitude, 1e-3);  // the lower triangle's rim, not the flat 0
    // Both triangles touched: the normals (0, 0, -1) and (-1, 1, -1) / sqrt 3 summed.
    const double s = 1 / std::sqrt(3.0), n[3] = {-s, s, -1 - s}, len = std::hypot(n[0], n[1], n[2]);
    for (u32 k = 0; k < 3; ++k)
        EXPECT_NEAR(n[k] / len, normal[k], 1e-5) << k;
    // A radius of 0 is measured as 1.
    float zero = 0, one = 0;
    TrnQueryAltitude(t, {1008, 8208, 0}, &zero, nullptr);
    TrnQueryAltitude(t, {1008, 8208, 1}, &one, nullptr);
    EXPECT_EQ(one, zero);
    EXPECT_NEAR(-std::sqrt(2.0), zero, 1e-4);

    // Ground at 30 (below z = 0): with map flag bit 0 the altitude is 0 and the normal upward.
    CTerrain* low = Field(2, 2, [](u32 x, u32) { return 30.0f + (float)x; });
    EXPECT_TRUE(TrnQueryAltitude(low, {3000, 3000, 5}, &altitude, normal));
    EXPECT_NEAR(30 + (3000 - 5) / 96.0, altitude, 1e-3);
    EXPECT_GT(std::abs(normal[0]), 0.001f);
    low->mapFlags |= 1;
    EXPECT_TRUE(TrnQueryAltitude(low, {3000, 3000, 5}, &altitude, normal));
    EXPECT_EQ(0, altitude);
    EXPECT_EQ(0, normal[0]);
    EXPECT_EQ(-1, normal[2]);

    // Off the terrain: no ground, altitude 0 and the upward normal.
    normal[2] = 5;
    EXPECT_FALSE(TrnQueryAltitude(t, {-500, 100, 10}, &altitude, normal));
    EXPECT_EQ(0, altitude);
    EXPECT_EQ(-1, normal[2]);
    EXPECT_FALSE(TrnQueryAltitudeLod(t, {100, -500, 10}, &altitude));
    // A centre or radius that is not finite: the same miss, before any arithmetic on it.
    for (const MathCircle& c : {MathCircle{NAN, 100, 10}, MathCircle{100, INFINITY, 10}, MathCircle{100, 100, NAN}}) {
        altitude = 7, normal[2] = 5;
        EXPECT_FALSE(TrnQueryAltitude(t, c, &altitude, normal));
        EXPECT_EQ(0, altitude);
        EXPECT_EQ(-1, normal[2]);
        altitude = 7;
        EXPECT_FALSE(TrnQueryAltitudeLod(t, c, &altitude));
        EXPECT_EQ(0, altitude);
    }

    // 48 units left of the left edge is column 0; 49 is off the terrain; likewise at the far sides.
    const struct {
        float x, y;
        bool on;
        u32 vx, vy;
    } points[] = {{-48, 9000, true, 0, 2},  {-49, 9000, false, 0, 0},   {9216 + 47.9f, 0, true, 96, 96},
                  {9216 + 48, 10, false, 0, 0}, {500, 9216 + 48, true, 5, 0}, {500, 9216 + 49, false, 0, 0},
                  {NAN, 100, false, 0, 0},     {100, -INFINITY, false, 0, 0}};
    for (const auto& p : points) {
        TrnCoord v{77, 77};
        EXPECT_EQ(p.on, TrnWorldToVertex(t, p.x, p.y, &v)) << p.x << "," << p.y;
        if (p.on) {
            EXPECT_EQ(p.vx, v.x) << p.x << "," << p.y;
            EXPECT_EQ(p.vy, v.y) << p.x << "," << p.y;
        }
    }

    // A ray of 100,000 searches only 40,000: flat ground 50,000 below is out of its reach.
    const float down[3] = {0, 0, 1};
    for (const auto& [height, hit] : {std::pair{-50000.0f, false}, {-30000.0f, true}}) {
        const float origin[3] = {4000, 4000, height};
        float distance = 100000;
        EXPECT_EQ(hit, TrnQueryRay(t, origin, down, &distance)) << height;
        EXPECT_NEAR(hit ? -height : 100000, distance, 1e-2) << height;
    }
}

TEST_F(TrnAltitude, GridConversions) {
    CTerrain* t = Field(2, 2, [](u32, u32) { return 0.0f; });  // 64 x 64 cells, rect 0..6144
    const TrnVertexRect bounds = TrnGetVertexBounds(t);
    EXPECT_EQ(0u, bounds.x0);
    EXPECT_EQ(65u, bounds.x1);
    EXPECT_EQ(65u, bounds.y1);
    float size[2];
    TrnGetElementSize(0, size);
    EXPECT_EQ(3072, size[0]);
    TrnGetElementSize(1, size);
    EXPECT_EQ(96, size[1]);

    // Circle (500, 700, 150): x 350..650, y 550..850; columns floor(3.65) .. ceil(6.77), rows
    // floor((6144 - 850) / 96 = 55.1) .. ceil((6144 - 550) / 96 = 58.3).
    TrnVertexRect cells, chunks;
    ASSERT_TRUE(TrnCircleToRect(t, {500, 700, 150}, &cells, &chunks));
    EXPECT_EQ((std::array<u32, 4>{3, 55, 7, 59}), (std::array<u32, 4>{cells.x0, cells.y0, cells.x1, cells.y1}));
    EXPECT_EQ((std::array<u32, 4>{0, 1, 1, 2}), (std::array<u32, 4>{chunks.x0, chunks.y0, chunks.x1, chunks.y1}));
    EXPECT_FALSE(TrnCircleToRect(t, {-200, 700, 150}, &cells, &chunks));

    // Vertex rects, snapped by the centre. (100, 100, 300, 500): half sizes 100 and 200, centre
    // snapped to (192, 288); left 92, right 292, bottom 88, top 488; counts 3 - 1 + 1 and
    // 5 - 1 + 1; rect (1, 59, 4, 64) from 92 / 96, (6144 - 488) / 96 = 58.9, 292 / 96 + 1 and
    // (6144 - 88) / 96 + 1; aligned to 4: (0, 56, 4, 64).
    const struct {
        TrnRect world;
        u32 alignment;
        bool found;
        std::array<u32, 4> rect;
        std::array<u32, 2> centre, count;
    } cases[] = {
        {{100, 100, 300, 500}, 1, true, {1, 59, 4, 64}, {2, 61}, {3, 5}},
        {{100, 100, 300, 500}, 4, true, {0, 56, 4, 64}, {2, 61}, {3, 5}},
        // Off the right and top edges: clipped, the centre and count of the snapped rect.
        // Centre (6144 + 48 = 6192 -> 6144, 6144) ; left 5944, right 6344 -> 6144.
        {{5992, 5944, 6392, 6344}, 1, true, {62, 0, 65, 3}, {64, 0}, {5, 5}},
        {{5992, 5944, 6392, 6344}, 8, true, {56, 0, 64, 8}, {64, 0}, {5, 5}},
        // Wholly off the terrain.
        {{-900, 100, -500, 200}, 1, false, {0, 0, 0, 0}, {0, 62}, {5, 3}},
        // Not finite: refused.
        {{NAN, 0, 10, 10}, 1, false, {0, 0, 0, 0}, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        TrnVertexRect r{9, 9, 9, 9};
        TrnCoord centre{9, 9}, count{9, 9};
        EXPECT_EQ(c.found, TrnGetVertexRect(t, c.world, c.alignment, &r, &centre, &count)) << c.world.x0;
        EXPECT_EQ(c.rect, (std::array<u32, 4>{r.x0, r.y0, r.x1, r.y1})) << c.world.x0 << " " << c.alignment;
        EXPECT_EQ(c.centre, (std::array<u32, 2>{centre.x, centre.y})) << c.world.x0;
        EXPECT_EQ(c.count, (std::array<u32, 2>{count.x, count.y})) << c.world.x0;
    }
}

}  // namespace

}  // namespace TrnAltitudeTests
