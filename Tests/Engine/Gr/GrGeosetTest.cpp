/*
 * Tests for ray queries against triangle meshes and for building, changing and merging those
 * meshes. Random triangles and rays are checked against slower references worked out here in
 * double: a widened and a narrowed ray-triangle test bracket the thin ray, and dense sampling
 * brackets the cylinder and the cone. Small hand-made cases cover the rest. The distance queries
 * place the mesh by the current world transform, which is shared state, so the fixture resets it
 * around each test. Handles are released with HandleClose and bare geoset pointers with DecRef.
 */
#include "Engine/Gr/GrGeoset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Tests/Engine/Gr/GrTestUtil.h"
#include "Tests/Support/GrFake.h"

namespace GrGeosetTests {

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

struct Mesh {
    std::vector<GrVec3> v;
    std::vector<u16> idx;
};

HGrGeoset Make(const Mesh& m) {
    return GrGeosetCreate((u32)m.v.size(), GR_FVF_POSITION, m.v.data(), (u32)m.idx.size(), m.idx.data(), 0);
}

// A random soup of triangles in [-10, 10]^3, each its own three vertices.
Mesh RandomMesh(std::mt19937& rng, u32 triangles, float size) {
    Mesh m;
    for (u32 t = 0; t < triangles; ++t) {
        // The centre lies in the box, while the corners can reach up to size beyond it on each
        // axis.
        const GrVec3 c = {GrTest::Uniform(rng, -10, 10), GrTest::Uniform(rng, -10, 10), GrTest::Uniform(rng, -10, 10)};
        for (int k = 0; k < 3; ++k) {
            // Indices are 16 bits wide, so a mesh can address at most 65,536 vertices, or 21,845
            // triangles at three vertices each.
            m.idx.push_back((u16)m.v.size());
            m.v.push_back({c.x + GrTest::Uniform(rng, -size, size), c.y + GrTest::Uniform(rng, -size, size),
                           c.z + GrTest::Uniform(rng, -size, size)});
        }
    }
    return m;
}

struct D3 {
    double x, y, z;
};
D3 Sub(D3 a, D3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3 Cross(D3 a, D3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(D3 a, D3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The triangle's corners in world space through the matrix, in double.
std::array<D3, 3> Corners(const Mesh& m, u32 t, const CGrMatrix& world) {
    const GrTest::DMat w = GrTest::DMat::From(world);
    std::array<D3, 3> out;
    for (int k = 0; k < 3; ++k) {
        const GrVec3 p = m.v[m.idx[3 * t + k]];
        const auto q = w.Apply(p.x, p.y, p.z);
        out[k] = {q[0], q[1], q[2]};
    }
    return out;
}

// Faces the ray: ((V2 - V1) x (V0 - V1)) . direction <= 0.
bool FacesRay(const std::array<D3, 3>& c, D3 dir) {
    // For FACING the product is (3, -3, 0) x (0, -3, 0) = (0, 0, -9), so along +z the result is -9
    // and the triangle faces the ray. An edge-on triangle gives 0 and still counts as facing.
    return Dot(Cross(Sub(c[2], c[1]), Sub(c[0], c[1])), dir) <= 0;
}

// Moller-Trumbore in double; the barycentric margin widens (> 0) or narrows (< 0) the triangle.
double MollerTrumbore(const std::array<D3, 3>& c, D3 o, D3 d, double margin) {
    const D3 e1 = Sub(c[1], c[0]), e2 = Sub(c[2], c[0]);
    const D3 p = Cross(d, e2);
    const double det = Dot(e1, p);
    // A ray parallel to the plane, or a triangle without area, has a det of about 0 and would
    // divide by it below, so it counts as a miss.
    if (std::fabs(det) < 1e-300)
        return INFINITY;
    const D3 s = Sub(o, c[0]);
    const double u = Dot(s, p) / det;
    const D3 q = Cross(s, e1);
    const double v = Dot(d, q) / det;
    // With a margin of 1e-5 a point just outside an edge still hits, and with -1e-5 a point just
    // inside no longer does. A miss is infinity, so the callers can take the least value over the
    // triangles without a special case.
    if (u < -margin || v < -margin || u + v > 1 + margin)
        return INFINITY;
    const double t = Dot(e2, q) / det;
    return t >= 0 ? t : INFINITY;
}

// The least ray-space depth of the triangle's samples (every 1/256 of its edges) inside the
// cylinder or cone grown by delta.
double SampledDepth(const std::array<D3, 3>& c, D3 o, D3 d, double r, bool cone, double delta) {
    // The helper axis is x or y, whichever the direction leans on less, so it is never parallel to
    // d and the cross product has a length to divide by. For d = (0, 0, 1) it is the y axis.
    const D3 up = std::fabs(d.y) <= std::fabs(d.x) ? D3{0, 1, 0} : D3{1, 0, 0};
    D3 u = Cross(up, d);
    u = {u.x / std::sqrt(Dot(u, u)), u.y / std::sqrt(Dot(u, u)), u.z / std::sqrt(Dot(u, u))};
    D3 v = Cross(d, u);
    const double lv = std::sqrt(Dot(v, v));
    v = {v.x / lv, v.y / lv, v.z / lv};
    constexpr int N = 256;
    double best = INFINITY;
    for (int a = 0; a <= N; ++a) {
        for (int b = 0; a + b <= N; ++b) {
            const double fa = (double)a / N, fb = (double)b / N;
            const D3 p = {c[0].x + fa * (c[1].x - c[0].x) + fb * (c[2].x - c[0].x),
                          c[0].y + fa * (c[1].y - c[0].y) + fb * (c[2].y - c[0].y),
                          c[0].z + fa * (c[1].z - c[0].z) + fb * (c[2].z - c[0].z)};
            const D3 w = Sub(p, o);
            const double x = Dot(w, u), y = Dot(w, v), z = Dot(w, d);
            // r is a radius for the cylinder but a slope, radius per unit of depth, for the cone.
            // The fmax keeps the reach from falling below delta for cone samples slightly behind
            // the origin.
            const double reach = cone ? r * std::fmax(z, 0.0) + delta : r + delta;
            // The cone alone is cut off at the origin; a cylinder sample behind it counts, with a
            // negative depth.
            if (cone && z < -delta)
                continue;
            if (x * x + y * y <= reach * reach)
                best = std::fmin(best, z);
        }
    }
    return best;
}

double MaxEdge(const std::array<D3, 3>& c) {
    double e = 0;
    for (int k = 0; k < 3; ++k) {
        const D3 s = Sub(c[(k + 1) % 3], c[k]);
        e = std::fmax(e, std::sqrt(Dot(s, s)));
    }
    return e;
}

CGrMatrix RandomWorld(std::mt19937& rng) {
    float rows[3][4];
    for (auto& row : rows)
        for (float& e : row)
            e = GrTest::Uniform(rng, -1, 1);
    for (int i = 0; i < 3; ++i)
        rows[i][i] += 2;  // well away from singular
    CGrMatrix m;
    m.SetRows(rows);
    return m;
}

// A ray from outside the mesh's box, aimed through it.
void RandomRay(std::mt19937& rng, GrVec3* origin, GrVec3* dir) {
    *dir = GrTest::RandomUnit(rng);
    // The ray meets aim at depth 80. Aim is at most 8 * sqrt(3), about 13.9, from the centre, so
    // the ray starts at least 66 out, while the corners of an untransformed mesh in these tests
    // stay within about 26.
    const GrVec3 aim = {GrTest::Uniform(rng, -8, 8), GrTest::Uniform(rng, -8, 8), GrTest::Uniform(rng, -8, 8)};
    *origin = GrVecSub(aim, GrVecScale(*dir, 80));
}

class GrGeosetTest : public ::testing::Test {
protected:
    void SetUp() override { GrTest::ResetTransforms(); }
    void TearDown() override { GrTest::ResetTransforms(); }
};

TEST_F(GrGeosetTest, ThinRayMatchesDoubleMollerTrumbore) {
    std::mt19937 rng(104);
    int hits = 0;
    for (u32 triangles : {1u, 7u, 200u, 20000u}) {
        // 20,000 triangles take 60,000 vertices, and the cap of 21,000 would still keep them at
        // 63,000, within the 16-bit indices.
        const Mesh m = RandomMesh(rng, std::min(triangles, 21000u), triangles > 1000 ? 0.5f : 4.0f);
        HGrGeoset g = Make(m);
        for (int trial = 0; trial < (triangles > 1000 ? 20 : 60); ++trial) {
            const CGrMatrix world = trial % 2 ? RandomWorld(rng) : GR_MATRIX_IDENTITY;
            GrTransformLoadMatrix(GR_TRANSFORM_WORLD, world);
            GrVec3 o, d;
            RandomRay(rng, &o, &d);
            const D3 od = {o.x, o.y, o.z}, dd = {d.x, d.y, d.z};
            // lo is the nearest hit over the widened triangles and hi over the narrowed ones, so
            // lo <= hi and the query's answer has to lie between them. When a ray passes within
            // the margin of an edge, lo can be finite while hi is not, and then neither a hit nor
            // a miss is forced.
            double lo = INFINITY, hi = INFINITY;
            for (u32 t = 0; t < m.idx.size() / 3; ++t) {
                const auto c = Corners(m, t, world);
                if (!FacesRay(c, dd))
                    continue;
                lo = std::fmin(lo, MollerTrumbore(c, od, dd, 1e-5));
                hi = std::fmin(hi, MollerTrumbore(c, od, dd, -1e-5));
            }
            float dist = INF;
            const bool hit = GrGeosetRayDistance(g, o, d, 0, &dist);
            EXPECT_EQ(hit, dist != INF);
            // A sure hit must be found no later than hi. The slack grows with the distance, 0.008
            // at depth 80, to leave room for f32 rounding.
            if (hi != INFINITY) {
                EXPECT_LE(dist, hi + 1e-4 * hi) << triangles << " triangles, trial " << trial;
            }
            if (lo == INFINITY) {
                EXPECT_EQ(dist, INF) << triangles << " triangles, trial " << trial;
            } else {
                EXPECT_GE(dist, lo - 1e-4 * lo) << triangles << " triangles, trial " << trial;
            }
            // Radius 0 is the same thin ray in both forms.
            float dist2 = INF;
            GrGeosetRayDistanceCylinder(g, o, d, 0, &dist2);
            EXPECT_EQ(dist, dist2);
            hits += hi != INFINITY;
        }
        HandleClose(g);
    }
    EXPECT_GT(hits, 40);  // the comparison is not a vacuous one
}

TEST_F(GrGeosetTest, CylinderConeAndCollectionMatchSampledReference) {
    std::mt19937 rng(7104);
    int hits = 0;
    for (int scene = 0; scene < 24; ++scene) {
        const Mesh m = RandomMesh(rng, 1 + rng() % 5, 5.0f);
        HGrGeoset g = Make(m);
        const CGrMatrix world = scene % 2 ? RandomWorld(rng) : GR_MATRIX_IDENTITY;
        GrTransformLoadMatrix(GR_TRANSFORM_WORLD, world);
        for (int trial = 0; trial < 4; ++trial) {
            GrVec3 o, d;
            RandomRay(rng, &o, &d);
            const D3 od = {o.x, o.y, o.z}, dd = {d.x, d.y, d.z};
            const bool cone = trial % 2;
            const float r = cone ? GrTest::Uniform(rng, 0.01f, 0.15f) : GrTest::Uniform(rng, 0.2f, 6.0f);
            // exact comes from samples inside the volume, so the true nearest depth can't be
            // greater. grown comes from a volume and a depth loosened by the sampling step, so the
            // true depth can't be less.
            double exact = INFINITY, grown = INFINITY;
            std::vector<bool> mustHave, mayHave;
            for (u32 t = 0; t < m.idx.size() / 3; ++t) {
                const auto c = Corners(m, t, world);
                const bool faces = FacesRay(c, dd);
                // Neighbouring samples lie at most 1/256 of the longest edge apart, so h is twice
                // that gap and each point of the triangle has a sample nearer than h. With a
                // longest edge of 12.8, h is 0.1 and the depth bound drops by 0.2.
                const double h = MaxEdge(c) / 128;
                const double e = faces ? SampledDepth(c, od, dd, r, cone, 0) : INFINITY;
                const double gr = faces ? SampledDepth(c, od, dd, r, cone, h) - 2 * h : INFINITY;
                exact = std::fmin(exact, e);
                grown = std::fmin(grown, gr);
                // The triangle collection is checked for cylinders only. Entry t of both lists
                // belongs to triangle t, so a value is pushed for each triangle, even one that
                // faces away.
                if (!cone) {
                    mustHave.push_back(e != INFINITY);
                    mayHave.push_back(gr != INFINITY);
                }
            }
            float dist = INF;
            if (cone)
                GrGeosetRayDistance(g, o, d, r, &dist);
            else
                GrGeosetRayDistanceCylinder(g, o, d, r, &dist);
            hits += exact != INFINITY;
            if (exact != INFINITY) {
                EXPECT_LE(dist, exact + 1e-3) << "scene " << scene << " trial " << trial;
            }
            if (grown == INFINITY) {
                EXPECT_EQ(dist, INF) << "scene " << scene << " trial " << trial;
            } else {
                EXPECT_GE(dist, grown - 1e-3) << "scene " << scene << " trial " << trial;
            }
            if (cone)
                continue;
            TArray<u8> out;
            GrGeosetCollectRayTriangles(g, o, d, r, &out);
            ASSERT_EQ(out.Count() % 36, 0u);
            std::vector<bool> got(m.idx.size() / 3, false);
            for (u32 k = 0; k < out.Count(); k += 36) {
                GrVec3 first;
                // Each triangle comes out as three 12-byte positions, and the first is enough to
                // identify it, since the triangles share no vertices. It is compared with the
                // stored mesh position, so the output is in model space even when a world matrix
                // is loaded.
                std::memcpy(&first, out.Ptr() + k, sizeof first);
                for (u32 t = 0; t < got.size(); ++t)
                    if (!std::memcmp(&m.v[m.idx[3 * t]], &first, sizeof first))
                        got[t] = true;
            }
            for (u32 t = 0; t < got.size(); ++t) {
                // A triangle in mayHave but not in mustHave is too near the cylinder's surface for
                // the sampling to decide, and either answer passes.
                if (mustHave[t]) {
                    EXPECT_TRUE(got[t]) << "scene " << scene << " triangle " << t;
                }
                if (!mayHave[t]) {
                    EXPECT_FALSE(got[t]) << "scene " << scene << " triangle " << t;
                }
            }
        }
        HandleClose(g);
    }
    EXPECT_GT(hits, 24);  // the comparison is not a vacuous one
}

// One triangle facing a ray along +z: corners at depth 10, wound to face the origin.
const Mesh FACING = {{{-1, -1, 10}, {-1, 2, 10}, {2, -1, 10}}, {0, 1, 2}};

TEST_F(GrGeosetTest, QueryEdgeCases) {
    const Mesh reversed = {FACING.v, {0, 2, 1}};
    // The winding still faces +z, so only its place behind the origin makes this triangle miss.
    const Mesh behind = {{{-1, -1, -10}, {-1, 2, -10}, {2, -1, -10}}, {0, 1, 2}};
    // Depth on this plane is 10 + 4/3 * (x + 1) + 2/3 * (y + 1), so the z axis meets it at 12
    // while its nearest corner is at 10.
    const Mesh tilted = {{{-1, -1, 10}, {-1, 2, 12}, {2, -1, 14}}, {0, 1, 2}};
    struct Case {
        const char* name;
        const Mesh* mesh;
        GrVec3 origin;
        float radius;
        bool cylinder;
        // before is the best distance the query starts from, and after is what it must leave. A
        // start of 9 is nearer than the whole tilted triangle, so the call returns false and keeps
        // 9.
        float before;
        bool hit;
        float after;
    };
    // Seen from (3, 0), the nearest point of FACING is the corner (2, -1), sqrt(2) or about 1.41
    // away. The cylinder of 1.5 reaches it, and so does the cone of slope 0.25, whose radius is
    // 2.5 at depth 10.
    const Case cases[] = {
        {"thin ray through the face", &FACING, {0, 0, 0}, 0, false, INF, true, 10},
        {"wound the other way", &reversed, {0, 0, 0}, 0, false, INF, false, INF},
        {"wound the other way, cylinder", &reversed, {0, 0, 0}, 5, true, INF, false, INF},
        {"behind the origin", &behind, {0, 0, 0}, 0, false, INF, false, INF},
        {"behind the origin, cone", &behind, {0, 0, 0}, 0.5f, false, INF, false, INF},
        {"best distance nearer than every vertex", &tilted, {0, 0, 0}, 0, false, 9, false, 9},
        {"cylinder around the whole triangle", &tilted, {0, 0, 0}, 10, true, INF, true, 10},
        {"cylinder beside the triangle", &FACING, {3, 0, 0}, 1.5f, true, INF, true, 10},
        {"cylinder that misses", &FACING, {6, 6, 0}, 1, true, INF, false, INF},
        {"cone that widens onto the triangle", &FACING, {3, 0, 0}, 0.25f, false, INF, true, 10},
        {"thin ray on a slope", &tilted, {0, 0, 0}, 0, false, INF, true, 12},
    };
    for (const Case& c : cases) {
        HGrGeoset g = Make(*c.mesh);
        float d = c.before;
        const bool hit = c.cylinder ? GrGeosetRayDistanceCylinder(g, c.origin, {0, 0, 1}, c.radius, &d)
                                    : GrGeosetRayDistance(g, c.origin, {0, 0, 1}, c.radius, &d);
        EXPECT_EQ(hit, c.hit) << c.name;
        // Infinity gets an exact check, since the difference of two infinities is NaN and says
        // nothing about nearness.
        if (c.after == INF) {
            EXPECT_EQ(d, INF) << c.name;
        } else {
            EXPECT_NEAR(d, c.after, 1e-4f) << c.name;
        }
        HandleClose(g);
    }
}

TEST_F(GrGeosetTest, DegenerateAndNonFiniteTrianglesAreSkipped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Mesh meshes[] = {
        {{{0, 0, 5}, {0, 0, 5}, {0, 0, 5}}, {0, 1, 2}},        // a point on the axis
        {{{-1, 0, 5}, {0, 0, 5}, {1, 0, 5}}, {0, 1, 2}},       // a line through the axis
        {{{-1, -1, 5}, {-1, 2, nan}, {2, -1, 5}}, {0, 1, 2}},  // a corner that is not a number
        {{{-1, -1, 5}, {-1, 2, INF}, {2, -1, 5}}, {0, 1, 2}},  // a corner at infinity
    };
    for (const Mesh& m : meshes) {
        HGrGeoset g = Make(m);
        for (float r : {0.0f, 0.5f}) {
            float d = INF;
            GrGeosetRayDistance(g, {0, 0, 0}, {0, 0, 1}, r, &d);
            // NaN fails both halves. The query may miss or report a finite distance, but a bad
            // corner must not reach the result.
            EXPECT_TRUE(d == INF || std::isfinite(d));
            d = INF;
            GrGeosetRayDistanceCylinder(g, {0, 0, 0}, {0, 0, 1}, r, &d);
            EXPECT_TRUE(d == INF || std::isfinite(d));
        }
        HandleClose(g);
    }
}

TEST_F(GrGeosetTest, ResultsStayOnTheTriangleAtMapCoordinates) {
    // Far from the origin f32 rounding carries plane heights past the corners; the result is
    // held to the triangle's depth range.
    std::mt19937 rng(9);
    for (int trial = 0; trial < 300; ++trial) {
        // Between 2e5 and 3e5 neighbouring f32 values are 1/64 or 1/32 apart, coarse against a
        // triangle only a few units wide. The base has z = 0, so a depth along +z is simply a z
        // coordinate.
        const GrVec3 base = {GrTest::Uniform(rng, 2e5f, 3e5f), GrTest::Uniform(rng, 2e5f, 3e5f), 0};
        Mesh m;
        for (int k = 0; k < 3; ++k)
            m.v.push_back({base.x + GrTest::Uniform(rng, -3, 3), base.y + GrTest::Uniform(rng, -3, 3),
                           GrTest::Uniform(rng, 40, 60)});
        m.idx = {0, 1, 2};
        // A positive z means the winding faces away from a +z ray, by the same cross product as in
        // FacesRay. Swapping two indices turns it round, so that a hit is possible.
        if (GrVecCross(GrVecSub(m.v[2], m.v[1]), GrVecSub(m.v[0], m.v[1])).z > 0)
            std::swap(m.idx[1], m.idx[2]);
        HGrGeoset g = Make(m);
        const float zmin = std::min({m.v[0].z, m.v[1].z, m.v[2].z});
        const float zmax = std::max({m.v[0].z, m.v[1].z, m.v[2].z});
        for (float r : {0.0f, 0.01f, 2.0f}) {
            float d = INF;
            GrGeosetRayDistanceCylinder(g, base, {0, 0, 1}, r, &d);
            // A miss is accepted, but a hit has to lie in the corner range without any tolerance.
            if (d != INF) {
                EXPECT_GE(d, zmin);
                EXPECT_LE(d, zmax);
            }
        }
        HandleClose(g);
    }
}

TEST_F(GrGeosetTest, CreationRefusesBadGeometry) {
    struct GroupedVertex {
        GrVec3 p;
        u32 group;
    };
    // Room for three vertices of the widest format below.
    const GroupedVertex grouped[6] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{0, 1, 0}, 1}};
    const u16 ok[] = {0, 1, 2}, past[] = {0, 1, 3};
    // Entry g is the number of transforms that group g blends: counts0 leaves group 1 with none
    // and counts5 gives group 0 five. The array may be null, as the one-group case shows.
    const u32 counts1[] = {1, 1}, counts0[] = {1, 0}, counts5[] = {5, 1};
    const u32 fvf = GR_FVF_POSITION | GR_FVF_GROUP;
    struct Case {
        const char* name;
        u32 vertexCount, fvf;
        const void* vertices;
        const u16* indices;
        u32 groups;
        const u32* transformCounts;
        bool made;
    };
    const Case cases[] = {
        {"two groups", 3, fvf, grouped, ok, 2, counts1, true},
        {"one group needs no group bit", 3, GR_FVF_POSITION | GR_FVF_NORMAL, grouped, ok, 1, nullptr, true},
        {"two groups without the group bit", 3, GR_FVF_POSITION | GR_FVF_NORMAL, grouped, ok, 2, nullptr, false},
        {"a group index past the count", 3, fvf, grouped, ok, 1, nullptr, false},
        {"a group blending no transform", 3, fvf, grouped, ok, 2, counts0, false},
        {"a group blending five transforms", 3, fvf, grouped, ok, 2, counts5, false},
        {"an index past the vertices", 3, fvf, grouped, past, 2, nullptr, false},
        {"vertices without an array", 3, fvf, nullptr, ok, 2, nullptr, false},
        {"indices without an array", 3, fvf, grouped, nullptr, 2, nullptr, false},
        {"no position", 3, GR_FVF_GROUP | 0xC, grouped, ok, 2, nullptr, false},
        {"texture sets with a gap", 3, fvf | 0x500, grouped, ok, 2, nullptr, false},
    };
    for (const Case& c : cases) {
        HGrGeoset g = GrGeosetCreateGrouped(c.vertexCount, c.fvf, c.vertices, 3, c.indices, c.groups,
                                            c.transformCounts, 0, nullptr, 0);
        EXPECT_EQ(g != nullptr, c.made) << c.name;
        if (g)
            HandleClose(g);
    }
}

TEST_F(GrGeosetTest, SetIndicesCountsGroupsAndRebuildsBackEnds) {
    struct GroupedVertex {
        GrVec3 p;
        u32 group;
    };
    std::vector<GroupedVertex> v;
    // Vertex 3 * g + k belongs to group g, and the indices run straight through, so triangle g is
    // group g's and the draw count decides how many groups are in use.
    for (u32 g = 0; g < 4; ++g)
        for (u32 k = 0; k < 3; ++k)
            v.push_back({{(float)k, (float)g, 0}, g});
    std::vector<u16> idx(12);
    for (u32 i = 0; i < 12; ++i)
        idx[i] = (u16)i;
    const u32 sources[] = {0, 1, 2, 3};
    HGrGeoset h = GrGeosetCreateGrouped(12, GR_FVF_POSITION | GR_FVF_GROUP, v.data(), 12, idx.data(), 4, nullptr, 4,
                                        sources, 0);
    ASSERT_TRUE(h);
    CGrGeoset* g = GrGeosetFromHandle(h);
    EXPECT_EQ(GrGeosetGetUsedGroupCount(g), 4u);
    EXPECT_EQ(GrGeosetGetWorldTransformCount(g), 4u);

    GrFake::ScopedDevice device;
    // Marks the geoset as held by the device, so that the check below can see the new indices drop
    // the device's copy.
    DdiIdTrack(device.Id(), GR_ID_GEOSET, g->GetId());
    // The draw count ends the second group: the third, starting there, counts too.
    EXPECT_TRUE(GrGeosetSetIndices(h, 6, idx.data(), 6, 0));
    EXPECT_EQ(GrGeosetGetUsedGroupCount(g), 3u);
    EXPECT_EQ(GrGeosetGetIndexCount(g), 6u);
    EXPECT_FALSE(GrIdDeviceHolds(device.Id(), GR_ID_GEOSET, g->GetId()));

    // Refused indices keep the data.
    const u16 bad[] = {0, 1, 12};
    // Twelve vertices allow indices 0 to 11, so 12 is refused, and the count of 6 shows that the
    // earlier indices stay in force.
    EXPECT_FALSE(GrGeosetSetIndices(h, 3, bad, 3, 0));
    EXPECT_EQ(GrGeosetGetIndexCount(g), 6u);

    u32 count = 0, draw = 0, fvf = 0;
    const u16* indices = nullptr;
    const void* vertices = nullptr;
    GrGeosetGetIndices(g->GetId(), &count, &indices, &draw);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(draw, 6u);
    EXPECT_EQ(indices[5], 5);
    GrGeosetGetVertices(g->GetId(), &count, &vertices, &fvf);
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(fvf, GR_FVF_POSITION | GR_FVF_GROUP);
    EXPECT_EQ(std::memcmp(vertices, v.data(), 12 * sizeof(GroupedVertex)), 0);
    HandleClose(h);
}

TEST_F(GrGeosetTest, TexCoordFillsAndMergeCopies) {
    // A source without texture coordinates into a destination with two sets.
    const Mesh m = {{{1, 2, 0}, {3, 4, 0}, {5, 0, 0}}, {0, 1, 2}};
    CGrGeoset* g = GrGeosetCreateFromArrays(3, GR_FVF_POSITION, m.v.data(), 3, m.idx.data(), 0);
    ASSERT_TRUE(g);
    const u32 dest = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
    // Room for two merged copies of three vertices, seven floats each: position in 0 to 2, set 0
    // in 3 and 4, set 1 in 5 and 6. The stride of 28 bytes passed below is those seven floats.
    std::vector<float> out(6 * 7, -1.0f);
    std::vector<u16> idx(6, 0);
    // base counts the vertices merged so far and at the indices. A successful copy moves both on,
    // so the next one is numbered and placed behind it.
    u32 base = 0, at = 0;
    CGrMatrix shift = GR_MATRIX_IDENTITY;
    shift.m[0][3] = 10;
    ASSERT_TRUE(GrGeosetCopyTransformed(g, out.data(), dest, idx.data(), &base, &at, &shift, nullptr));
    EXPECT_EQ(base, 3u);
    EXPECT_EQ(at, 3u);
    EXPECT_EQ(out[0], 11.0f);
    // Without a given pair the set is filled with the average source position, (1 + 3 + 5) / 3 = 3
    // and (2 + 4 + 0) / 3 = 2. The shift of 10 is not in it, although the copied x is 11.
    GrGeosetGenerateTexCoords(g, out.data(), dest, 28, nullptr, 0);
    GrGeosetZeroTexCoords(g, out.data(), dest, 28, 1);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(out[7 * i + 3], 3.0f);  // average x of the source positions
        EXPECT_EQ(out[7 * i + 4], 2.0f);  // average y
        EXPECT_EQ(out[7 * i + 5], 0.0f);
        EXPECT_EQ(out[7 * i + 6], 0.0f);
    }
    const float pair[2] = {0.25f, 0.5f};
    GrGeosetGenerateTexCoords(g, out.data(), dest, 28, pair, 1);
    EXPECT_EQ(out[5], 0.25f);
    EXPECT_EQ(out[6], 0.5f);
    // A second copy offsets the indices by the vertices already merged.
    ASSERT_TRUE(GrGeosetCopyTransformed(g, out.data(), dest, idx.data(), &base, &at, &shift, nullptr));
    // base was 3 before this copy, so the source indices 0 to 2 become 3 to 5.
    EXPECT_EQ(idx[3], 3);
    EXPECT_EQ(idx[5], 5);

    // A source that has set 0 keeps it.
    const float withSet[3][5] = {{0, 0, 0, 7, 8}, {1, 0, 0, 7, 8}, {0, 1, 0, 7, 8}};
    CGrGeoset* t = GrGeosetCreateFromArrays(3, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), withSet, 3, m.idx.data(), 0);
    ASSERT_TRUE(t);
    std::vector<float> kept(3 * 5);
    std::memcpy(kept.data(), withSet, sizeof withSet);
    GrGeosetGenerateTexCoords(t, kept.data(), GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), 20, pair, 0);
    EXPECT_EQ(kept[3], 7.0f);
    EXPECT_EQ(kept[4], 8.0f);

    // Past 65,536 merged vertices the 16-bit indices would wrap.
    base = 65535;
    at = 0;
    // Three more vertices would need indices up to 65,537, which is 1 in 16 bits. The refusal
    // leaves base as it was, so the running count still describes what has been merged.
    EXPECT_FALSE(GrGeosetCopyTransformed(g, out.data(), dest, idx.data(), &base, &at, &shift, nullptr));
    EXPECT_EQ(base, 65535u);
    t->DecRef();
    g->DecRef();
}

TEST_F(GrGeosetTest, GroupMatricesPlaceEachGroup) {
    struct GroupedVertex {
        GrVec3 p;
        u32 group;
    };
    // Two copies of the facing triangle, group 1 moved nearer by its matrix.
    std::vector<GroupedVertex> v;
    for (u32 g = 0; g < 2; ++g)
        for (const GrVec3& p : FACING.v)
            v.push_back({p, g});
    const u16 idx[] = {0, 1, 2, 3, 4, 5};
    HGrGeoset h = GrGeosetCreateGrouped(6, GR_FVF_POSITION | GR_FVF_GROUP, v.data(), 6, idx, 2, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(h);
    CGrMatrix m[2] = {GR_MATRIX_IDENTITY, GR_MATRIX_IDENTITY};
    // Brings group 1 from depth 10 to 10 - 4 = 6 while group 0 stays at 10, so the nearer copy has
    // to win.
    m[1].m[2][3] = -4;
    float d = INF;
    EXPECT_TRUE(GrGeosetIntersectRay(GrGeosetFromHandle(h), m, {0, 0, 0}, {0, 0, 1}, 0, &d));
    EXPECT_FLOAT_EQ(d, 6);
    HandleClose(h);
}

// New vertices of the same count replace the old in place (a copy while another geoset shares
// them), the back ends drop their copy, and a model over the geoset takes the new bounds once
// told; another count and grouped vertices are refused and keep the data.
TEST_F(GrGeosetTest, SetVerticesMovesTheShapeAndItsModelsBounds) {
    const Mesh square{{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, {0, 1, 2, 1, 3, 2}};
    HGrGeoset h = Make(square);
    ASSERT_TRUE(h);
    CGrGeoset* g = GrGeosetFromHandle(h);
    HGrMaterial material = GrMaterialCreateSolidColor(0xFFFFFFFF);
    const void* geometry = h;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    ASSERT_TRUE(model);
    u32 count = 0;
    const GrSphere* spheres = nullptr;
    GrModelGetTransformedBounds(GrModelFromHandle(model), &count, &spheres);
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(spheres[0].center.x, 1, 1e-5);

    GrFake::ScopedDevice device;
    DdiIdTrack(device.Id(), GR_ID_GEOSET, g->GetId());
    const u8* before = g->Data().vertices.Ptr();
    // The new square spans 10 to 14 in x and 0 to 4 in y, so the centre of the bounds goes from 1
    // to 12 in x and from 1 to 2 in y.
    const std::vector<GrVec3> moved = {{10, 0, 0}, {14, 0, 0}, {10, 4, 0}, {14, 4, 0}};
    EXPECT_TRUE(GrGeosetSetVertices(h, 4, moved.data()));
    EXPECT_EQ(g->Data().vertices.Ptr(), before);  // written where they were
    EXPECT_FALSE(GrIdDeviceHolds(device.Id(), GR_ID_GEOSET, g->GetId()));
    EXPECT_EQ(std::memcmp(g->Data().vertices.Ptr(), moved.data(), 4 * sizeof(GrVec3)), 0);
    GrModelRefreshBounds(model);
    GrModelGetTransformedBounds(GrModelFromHandle(model), &count, &spheres);
    EXPECT_NEAR(spheres[0].center.x, 12, 1e-5);
    EXPECT_NEAR(spheres[0].center.y, 2, 1e-5);

    // Shared data is copied, the sharer keeps the old vertices.
    const std::shared_ptr<const GrGeosetData> held = g->m_data;
    // held is a second owner of the data, so writing in place would change the vertices under it.
    // The geoset has to switch to a block of its own: m_data differs from held afterwards, and
    // held still has the moved vertices.
    EXPECT_TRUE(GrGeosetSetVertices(h, 4, square.v.data()));
    EXPECT_NE(g->m_data, held);
    EXPECT_EQ(std::memcmp(held->vertices.Ptr(), moved.data(), 4 * sizeof(GrVec3)), 0);
    EXPECT_EQ(std::memcmp(g->Data().vertices.Ptr(), square.v.data(), 4 * sizeof(GrVec3)), 0);

    // Three vertices can't replace four: the index list uses vertex 3, which would then lie past
    // the end.
    EXPECT_FALSE(GrGeosetSetVertices(h, 3, moved.data()));
    EXPECT_EQ(std::memcmp(g->Data().vertices.Ptr(), square.v.data(), 4 * sizeof(GrVec3)), 0);
    struct GroupedVertex {
        GrVec3 p;
        u32 group;
    } grouped[3] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{0, 1, 0}, 0}};
    const u16 tri[3] = {0, 1, 2};
    HGrGeoset gh =
        GrGeosetCreateGrouped(3, GR_FVF_POSITION | GR_FVF_GROUP, grouped, 3, tri, 1, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(gh);
    // The count matches here, so it is the group word in the format that leads to the refusal.
    EXPECT_FALSE(GrGeosetSetVertices(gh, 3, grouped));
    HandleClose(gh);
    HandleClose(model);
    HandleClose(material);
    HandleClose(h);
}

}  // namespace

}  // namespace GrGeosetTests
