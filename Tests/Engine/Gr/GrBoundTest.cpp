#include "Engine/Gr/GrBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "Engine/Gr/GrView.h"
#include "Tests/Engine/Gr/GrModelUtil.h"
#include "Tests/Engine/Gr/GrTestUtil.h"
#include "Tests/Support/GrFake.h"

namespace GrBoundTests {

namespace {

using GrTest::DMat;
using GrTest::Uniform;

constexpr float INF = std::numeric_limits<float>::infinity();

TEST(GrBound, BuildersAndTheirEdgeCases) {
    CGrBound b;
    const GrVec3 one[1] = {{3, 4, 5}};
    b.FromPoints(1, one, sizeof(GrVec3));
    EXPECT_EQ(b.m_center.x, 3.0f);
    EXPECT_EQ(b.m_boxExtent.z, 0.0f);
    EXPECT_EQ(b.m_sphereRadius, 0.0f) << "one point has no radius";
    b.FromPoints(0, one, sizeof(GrVec3));
    EXPECT_EQ(b.m_center.x, 0.0f);

    // A stride skips interleaved data; the sphere is tighter than the box's half-diagonal.
    const float verts[3][5] = {{0, 0, 0, 99, 99}, {2, 0, 0, 99, 99}, {1, 1, 0, 99, 99}};
    b.FromPoints(3, reinterpret_cast<const GrVec3*>(verts), sizeof verts[0]);
    EXPECT_EQ(b.m_center.x, 1.0f);
    EXPECT_EQ(b.m_center.y, 0.5f);
    EXPECT_NEAR(b.m_sphereRadius, std::sqrt(1.25f), 0.01f);

    // Non-finite vertices from a model file give an empty bound instead of a failure.
    for (float bad : {INF, -INF, std::nanf("")}) {
        const GrVec3 pts[2] = {{0, 0, 0}, {bad, 1, 1}};
        b.FromPoints(2, pts, sizeof(GrVec3));
        EXPECT_EQ(b.m_sphereRadius, 0.0f);
        EXPECT_EQ(b.m_boxExtent.x, 0.0f);
        const GrSphere s[1] = {{{bad, 0, 0}, 1}};
        b.FromSpheres(1, s);
        EXPECT_EQ(b.m_sphereRadius, 0.0f);
    }
    b.FromBox({1, 1, 1}, {1, 1, 1});
    EXPECT_EQ(b.m_boxExtent.y, 0.0f);
    const GrSphere two[2] = {{{0, 0, 0}, 1}, {{4, 0, 0}, 1}};
    b.FromSpheres(2, two);
    EXPECT_EQ(b.m_center.x, 2.0f);
    EXPECT_EQ(b.m_boxExtent.x, 3.0f);
    EXPECT_DEATH(b.FromSpheres(0, two), "");

    // Boxes sharing a face do not overlap.
    b.FromBox({0, 0, 0}, {1, 1, 1});
    EXPECT_FALSE(b.OverlapsBox({1, 0, 0}, {2, 1, 1}));
    EXPECT_TRUE(b.OverlapsBox({0.99f, 0, 0}, {2, 1, 1}));
}

TEST(GrBound, SphereRayAndConeTests) {
    const GrSphere s = {{0, 10, 0}, 2};
    EXPECT_NEAR(s.RayDistance({0, 0, 0}, {0, 1, 0}), 8, 0.05);
    EXPECT_EQ(s.RayDistance({0, 10, 1}, {0, 1, 0}), 0.0f);      // inside
    EXPECT_EQ(s.RayDistance({0, 20, 0}, {0, 1, 0}), INF);       // behind, outside
    EXPECT_EQ(s.RayDistance({5, 0, 0}, {0, 1, 0}), INF);        // miss
    EXPECT_TRUE(s.IntersectsCone({3, 0, 0}, {0, 1, 0}, 0.0f) == false);
    EXPECT_TRUE(s.IntersectsCone({3, 0, 0}, {0, 1, 0}, 0.11f));
}

TEST(GrBound, ModelsExtent) {
    float radius, range[2];
    GrModelsBounds(0, nullptr, 0, 0, &radius, range);
    EXPECT_EQ(radius, 0.0f);
    EXPECT_EQ(range[0], INF);
    EXPECT_EQ(range[1], -INF);
    // Group spheres from each group's points: a segment of half length 1 placed at (3, 4, 10), a
    // point (radius 0, left out) at (100, 0, 0), and a segment of half length 2 at (0, 0, -5).
    const CGrMatrix at[3] = {GrTest::Translation(3, 4, 10), GrTest::Translation(100, 0, 0), GrTest::Translation(0, 0, -5)};
    GrTest::GroupPerWorldModel a({{{0, 0, -1}, {0, 0, 1}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
                                 {at[0], at[1]});
    GrTest::GroupPerWorldModel b({{{0, 0, -2}, {0, 0, 2}, {0, 0, 0}}}, {at[2]});
    const HGrModel models[2] = {a.Handle(), b.Handle()};
    GrModelsBounds(2, models, 0, 0, &radius, range);
    // The groups' radii come from the fast square root (within 0.5%).
    EXPECT_NEAR(radius, 6, 0.05);
    EXPECT_NEAR(range[0], -7.0f, 0.01);
    EXPECT_NEAR(range[1], 11.0f, 0.005);
}

// The frustum from the stacks' matrices in double precision.
struct ExactFrustum {
    DMat clip, inv;
    bool ortho;

    // (X, Y, Q) of a world point.
    std::array<double, 3> Clip(double x, double y, double z) const { return clip.Apply(x, y, z); }
    // Inside by a margin that covers float rounding.
    bool Inside(double x, double y, double z) const {
        const auto c = Clip(x, y, z);
        const double m = 1e-3;
        if (ortho)
            return std::fabs(c[0]) < 1 - m && std::fabs(c[1]) < 1 - m && c[2] > m && c[2] < 1 - m;
        return c[2] > (1.0 / 1024) * (1 + m) && c[2] < 1 - m && std::fabs(c[0]) < c[2] * (1 - m) &&
               std::fabs(c[1]) < c[2] * (1 - m);
    }
    // Whether all the points lie outside one of the six planes (near included).
    bool Separated(const std::vector<std::array<double, 3>>& pts) const {
        for (int plane = 0; plane < 6; ++plane) {
            bool all = true;
            for (const auto& p : pts) {
                const auto c = Clip(p[0], p[1], p[2]);
                const double qn = ortho ? 1 : c[2];
                const double v[6] = {-c[0] - qn, -c[1] - qn, c[0] - qn, c[1] - qn, c[2] - 1,
                                     (ortho ? 0 : 1.0 / 1024) - c[2]};
                all &= v[plane] > 0;
            }
            if (all)
                return true;
        }
        return false;
    }
};

struct Sample {
    CGrBound bound;
    std::vector<std::array<double, 3>> points;  // points of the bound's content
    std::vector<std::array<double, 3>> corners;
};

Sample RandomBound(std::mt19937& rng, const ExactFrustum& f, float depth) {
    Sample s;
    const double q = Uniform(rng, -0.1f, 1.2f);
    const double sx = Uniform(rng, -1.6f, 1.6f), sy = Uniform(rng, -1.6f, 1.6f);
    const double k = f.ortho ? 1 : q;
    const auto c = f.inv.Apply(sx * k, sy * k, q);
    const float size = depth * Uniform(rng, 0, 0.08f);
    if (rng() & 1) {
        std::vector<GrVec3> pts(1 + rng() % 8);
        for (GrVec3& p : pts) {
            p = {(float)c[0] + Uniform(rng, -size, size), (float)c[1] + Uniform(rng, -size, size),
                 (float)c[2] + Uniform(rng, -size, size)};
            s.points.push_back({p.x, p.y, p.z});
        }
        s.bound.FromPoints((u32)pts.size(), pts.data(), sizeof(GrVec3));
    } else {
        std::vector<GrSphere> spheres(1 + rng() % 4);
        for (GrSphere& sp : spheres) {
            sp = {{(float)c[0] + Uniform(rng, -size, size), (float)c[1] + Uniform(rng, -size, size),
                   (float)c[2] + Uniform(rng, -size, size)},
                  Uniform(rng, 0, size)};
            s.points.push_back({sp.center.x, sp.center.y, sp.center.z});
            for (int axis = 0; axis < 3; ++axis)
                for (double sign : {-1.0, 1.0}) {
                    std::array<double, 3> p = {sp.center.x, sp.center.y, sp.center.z};
                    p[axis] += sign * sp.radius;
                    s.points.push_back(p);
                }
        }
        s.bound.FromSpheres((u32)spheres.size(), spheres.data());
    }
    const CGrBound& b = s.bound;
    for (int i = 0; i < 8; ++i)
        s.corners.push_back({b.m_center.x + ((i & 1) ? b.m_boxExtent.x : -b.m_boxExtent.x),
                             b.m_center.y + ((i & 2) ? b.m_boxExtent.y : -b.m_boxExtent.y),
                             b.m_center.z + ((i & 4) ? b.m_boxExtent.z : -b.m_boxExtent.z)});
    return s;
}

class GrBoundVisibility : public ::testing::Test {
protected:
    void SetUp() override { GrTest::ResetTransforms(); }
    void TearDown() override { GrTest::ResetTransforms(); }
    GrFake::ScopedDevice m_device;
};

TEST_F(GrBoundVisibility, RandomBoundsAreNeverWronglyCulled) {
    std::mt19937 rng(11);
    u64 outside = 0, outsideCulled = 0, total = 0;
    for (int cam = 0; cam < 200; ++cam) {
        const GrTest::Camera camera = GrTest::RandomCamera(rng, true);
        GrTest::ApplyCamera(camera);
        const CGrView* v = GrTransformGetView();
        ExactFrustum f;
        f.clip = GrTest::ClipOf();
        f.inv = f.clip.Inverse();
        f.ortho = camera.ortho;
        const double nearQ = f.ortho ? 0 : 1.0 / 1024;
        // |gradient of Q| turns clip depth into world distance.
        const double qGrad = std::sqrt(f.clip.m[2][0] * f.clip.m[2][0] + f.clip.m[2][1] * f.clip.m[2][1] +
                                       f.clip.m[2][2] * f.clip.m[2][2]);
        for (int i = 0; i < 500; ++i, ++total) {
            const Sample s = RandomBound(rng, f, v->m_depth);
            float z;
            const bool visible = s.bound.IsVisible(v->m_planes, v->m_depth, 0, nullptr, &z);
            if (!visible) {
                for (const auto& p : s.points)
                    ASSERT_FALSE(f.Inside(p[0], p[1], p[2])) << "camera " << cam << " bound " << i;
            } else {
                ASSERT_LE(z, 1 + 1e-4);
                const auto c = f.Clip(s.bound.m_center.x, s.bound.m_center.y, s.bound.m_center.z);
                const double r = s.bound.m_sphereRadius;
                // A sphere wholly between the near and far planes gets a depth in [1/1024, 1].
                if ((c[2] - nearQ) / qGrad >= r * 1.01 && (1 - c[2]) / qGrad >= r * 1.01) {
                    ASSERT_GE(z, 1.0 / 1024 - 1e-4) << "camera " << cam;
                }
            }
            if (f.Separated(s.corners)) {
                ++outside;
                outsideCulled += !visible;
            }
        }
    }
    std::printf("outside bounds culled: %.1f%% of %llu (of %llu bounds)\n", 100.0 * outsideCulled / outside,
                (unsigned long long)outside, (unsigned long long)total);
}

TEST_F(GrBoundVisibility, OccludersCullOnlyBoundsWhoseRaysAllMeetAQuad) {
    std::mt19937 rng(12);
    u32 occluded = 0;
    for (int cam = 0; cam < 100; ++cam) {
        GrTest::Camera camera = GrTest::RandomCamera(rng, false);
        camera.offCentre = false;
        GrTest::ApplyCamera(camera);
        const DMat clip = GrTest::ClipOf(), inv = clip.Inverse();
        // Screen-aligned quads at a given clip depth: a ray from the eye meets one when the
        // point lies deeper and its screen position falls inside the quad's rectangle.
        struct Quad {
            double x0, y0, x1, y1, q;
        };
        std::vector<Quad> quads(1 + rng() % 3);
        std::vector<GrVec3> corners;
        for (Quad& qd : quads) {
            qd.q = Uniform(rng, 0.05f, 0.5f);
            qd.x0 = Uniform(rng, -1, 0.5f), qd.y0 = Uniform(rng, -1, 0.5f);
            qd.x1 = qd.x0 + Uniform(rng, 0.2f, 1), qd.y1 = qd.y0 + Uniform(rng, 0.2f, 1);
            const double xs[4] = {qd.x0, qd.x1, qd.x1, qd.x0}, ys[4] = {qd.y0, qd.y0, qd.y1, qd.y1};
            for (int k = 0; k < 4; ++k) {
                const auto w = inv.Apply(xs[k] * qd.q, ys[k] * qd.q, qd.q);
                corners.push_back({(float)w[0], (float)w[1], (float)w[2]});
            }
            if (rng() & 1)
                std::swap(corners[corners.size() - 1], corners[corners.size() - 3]);  // other winding
        }
        GrTransformSetOccluders((u32)quads.size(), reinterpret_cast<const GrVec3(*)[4]>(corners.data()));
        const CGrView* v = GrTransformGetView();
        ExactFrustum f{clip, inv, false};
        for (int i = 0; i < 500; ++i) {
            const Sample s = RandomBound(rng, f, v->m_depth);
            float z;
            if (!s.bound.IsVisible(v->m_planes, v->m_depth, 0, nullptr, &z))
                continue;
            if (s.bound.IsVisible(v->m_planes, v->m_depth, v->m_occluderPlanes.Count(), v->m_occluderPlanes.Ptr(),
                                  &z))
                continue;
            ++occluded;
            for (const auto& p : s.points) {
                const auto c = clip.Apply(p[0], p[1], p[2]);
                bool hit = false;
                for (const Quad& qd : quads) {
                    const double sx = c[0] / c[2], sy = c[1] / c[2], m = 1e-3;
                    hit |= c[2] > qd.q * (1 - m) && sx > qd.x0 - m && sx < qd.x1 + m && sy > qd.y0 - m &&
                           sy < qd.y1 + m;
                }
                ASSERT_TRUE(hit) << "camera " << cam << " bound " << i;
            }
        }
    }
    EXPECT_GT(occluded, 100u);
}

// The visibility test written out plainly, plane by plane: the reference that the vector
// form must match, answers and depths bit for bit.
float PlainDist(const GrPlane& p, const GrVec3& c) {
    return p.nx * c.x + p.ny * c.y + p.nz * c.z + p.d;
}

bool PlainVisible(const CGrBound& b, const GrPlane P[5], float D, u32 occCount, const GrPlane* occ, float* z) {
    *z = 0;
    const GrVec3& c = b.m_center;
    const float r = b.m_sphereRadius;
    const float e = std::min(std::min(b.m_boxExtent.x, b.m_boxExtent.y), b.m_boxExtent.z);
    float s[5];
    for (int k = 0; k < 5; ++k)
        s[k] = PlainDist(P[k], c);
    const bool deepLeft = s[0] < -r, deepBottom = s[1] < -r;
    if (s[4] > r || s[4] < -r - D || s[0] > r || (deepLeft && s[2] > r) || s[1] > r || (deepBottom && s[3] > r))
        return false;
    const bool straddled[5] = {!deepLeft && s[0] > e, !deepBottom && s[1] > e, deepLeft && s[2] > e,
                               deepBottom && s[3] > e, s[4] > e};
    for (int k = 0; k < 5; ++k) {
        if (!straddled[k])
            continue;
        const GrPlane& p = P[k];
        const GrVec3 corner = {c.x + (p.nx > 0 ? -b.m_boxExtent.x : b.m_boxExtent.x),
                               c.y + (p.ny > 0 ? -b.m_boxExtent.y : b.m_boxExtent.y),
                               c.z + (p.nz > 0 ? -b.m_boxExtent.z : b.m_boxExtent.z)};
        if (PlainDist(p, corner) > 0)
            return false;
    }
    for (u32 g = 0; g + 5 <= occCount; g += 5) {
        u32 k = 0;
        while (k < 5 && PlainDist(occ[g + k], c) <= -r)
            ++k;
        if (k == 5)
            return false;
    }
    const float depth = (s[4] + D - r) * (1 - 1.0f / 1024) / D + 1.0f / 1024;
    *z = std::isnan(depth) ? 1.0f / 1024 : depth;
    return true;
}

// Random planes in every direction (zero, negative and non-finite components among them) and
// random boxes, flat and huge ones included, near enough to the planes that the sphere often
// straddles them: the answer and the depth equal the plain test's bit for bit.
TEST(GrBoundVisibilityEdges, MatchesThePlainTestBitForBit) {
    std::mt19937 rng(80);
    const float specials[] = {0.0f, -0.0f, 1e-30f, 1e30f, INF, -INF, std::nanf("")};
    auto coord = [&](float scale) {
        return rng() % 16 == 0 ? specials[rng() % std::size(specials)] : Uniform(rng, -scale, scale);
    };
    u32 visible = 0;
    for (int i = 0; i < 200000; ++i) {
        GrPlane P[10];
        for (GrPlane& p : P) {
            p = {Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -8, 3)};
            if (rng() % 8 == 0)
                (&p.nx)[rng() % 4] = coord(2);
            if (rng() % 8 == 0)
                (&p.nx)[rng() % 3] = 0;
        }
        const GrVec3 lo = {Uniform(rng, -4, 4), Uniform(rng, -4, 4), Uniform(rng, -4, 4)};
        const float size = rng() % 4 == 0 ? 0.0f : Uniform(rng, 0, rng() % 2 ? 1 : 8);
        GrVec3 hi = {lo.x + Uniform(rng, 0, size), lo.y + Uniform(rng, 0, size), lo.z + Uniform(rng, 0, size)};
        CGrBound b;
        b.FromBox(lo, hi);
        if (rng() % 64 == 0)
            b.m_center.x = coord(1e3f);
        const float depth = rng() % 16 == 0 ? coord(100) : Uniform(rng, 0.5f, 100);
        const u32 occluders = rng() % 3 == 0 ? 5 : 0;
        float zFast, zPlain;
        const bool fast = b.IsVisible(P, depth, occluders, P + 5, &zFast);
        const bool plain = PlainVisible(b, P, depth, occluders, P + 5, &zPlain);
        ASSERT_EQ(fast, plain) << i;
        ASSERT_EQ(std::memcmp(&zFast, &zPlain, sizeof zFast), 0) << i;
        visible += fast;
    }
    // Both answers are common enough for the comparison to mean something.
    EXPECT_GT(visible, 20000u);
    EXPECT_LT(visible, 180000u);
}

TEST(GrBoundVisibilityEdges, PlaneSelectionAndDepthEnds) {
    // A box frustum: planes at x = +-10, y = +-10, far at z = 100; depth 100.
    const GrPlane planes[5] = {{-1, 0, 0, -10}, {0, -1, 0, -10}, {1, 0, 0, -10}, {0, 1, 0, -10}, {0, 0, 1, -100}};
    CGrBound b;
    float z;
    // Centre (-2, 0, 50), radius about 1.41, smallest extent 0. With the left plane's distance
    // at -r - 0.001 the right plane is tested (and here culls); at -r + 0.001 it is not.
    b.FromBox({-2, -1, 49}, {-2, 1, 51});
    const float r = b.m_sphereRadius;
    GrPlane p[5] = {planes[0], planes[1], {1, 0, 0, 2 + r + 0.5f}, planes[3], planes[4]};
    p[0].d = -r - 0.001f - 2;
    EXPECT_FALSE(b.IsVisible(p, 100, 0, nullptr, &z));
    p[0].d = -r + 0.001f - 2;
    EXPECT_TRUE(b.IsVisible(p, 100, 0, nullptr, &z));

    // Touching the far plane from inside: z close to 1; at the near plane close to 1/1024.
    b.FromBox({0, 0, 98}, {0, 0, 100});
    ASSERT_TRUE(b.IsVisible(planes, 100, 0, nullptr, &z));
    EXPECT_NEAR(z, 1 - 2 * b.m_sphereRadius * 0.999 / 100, 1e-3);
    b.FromBox({0, 0, 0}, {0, 0, 0.5f});
    ASSERT_TRUE(b.IsVisible(planes, 100, 0, nullptr, &z));
    EXPECT_NEAR(z, 0.0009765625, 1e-5);
    b.FromBox({0, 0, -50}, {0, 0, -49});  // wholly nearer than the near plane
    EXPECT_FALSE(b.IsVisible(planes, 100, 0, nullptr, &z));
    b.FromBox({20, 0, 50}, {21, 1, 51});  // outside the right plane
    EXPECT_FALSE(b.IsVisible(planes, 100, 0, nullptr, &z));
}

}  // namespace

}  // namespace GrBoundTests
