// The geometry queries: segments and rays against a double-precision Möller–Trumbore over every
// cell triangle, the ground plane, normals at a point and averaged, decals against a brute force
// over what the chunks draw, the decal's key, and the light under a point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Engine/Map/Terrain/TrnWorld.h"

namespace TrnGeomQueryTests {

using namespace ITerrain;

namespace {

using TrnTest::GridTri;

class TrnGeomQuery : public TrnTest::TrnWorld {};

// ---- Segments ---------------------------------------------------------------------------------

struct SegmentHit {
    bool hit = false;
    double t = INFINITY;
    double grazing = INFINITY;  // the smallest t of a hit within a hair of a triangle's edge or a segment's end
};

// Every cell triangle near the segment, from above (its upward normal against the direction),
// with t in 0..1.
SegmentHit Reference(const CTerrain* t, const double s[3], const double e[3]) {
    SegmentHit out;
    const double d[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
    auto cell = [&](double v, double origin, bool down) { return (down ? origin - v : v - origin) / 96; };
    const i64 i0 = std::max<i64>(0, (i64)std::floor(cell(std::min(s[0], e[0]), t->rect.x0, false)) - 1);
    const i64 i1 = std::min<i64>(t->dims.x, (i64)std::ceil(cell(std::max(s[0], e[0]), t->rect.x0, false)) + 1);
    const i64 j0 = std::max<i64>(0, (i64)std::floor(cell(std::max(s[1], e[1]), t->rect.y1, true)) - 1);
    const i64 j1 = std::min<i64>(t->dims.y, (i64)std::ceil(cell(std::min(s[1], e[1]), t->rect.y1, true)) + 1);
    for (i64 j = j0; j < j1; ++j) {
        for (i64 i = i0; i < i1; ++i) {
            const GridTri cellTris[2] = {{{{(i32)i, (i32)j}, {(i32)i + 1, (i32)j}, {(i32)i, (i32)j + 1}}},
                                         {{{(i32)i + 1, (i32)j}, {(i32)i + 1, (i32)j + 1}, {(i32)i, (i32)j + 1}}}};
            for (const GridTri& g : cellTris) {
                const TrnTest::WorldTri v = TrnTest::ToWorld(t, g);
                const double e1[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
                const double e2[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
                double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
                if (n[2] > 0)
                    n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
                if (!(n[0] * d[0] + n[1] * d[1] + n[2] * d[2] < 0))
                    continue;
                const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
                const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
                const double tv[3] = {s[0] - v[0][0], s[1] - v[0][1], s[2] - v[0][2]};
                const double u = (tv[0] * p[0] + tv[1] * p[1] + tv[2] * p[2]) / det;
                const double q[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2], tv[0] * e1[1] - tv[1] * e1[0]};
                const double w = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
                const double at = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
                constexpr double HAIR = 1e-5;
                if (u < -HAIR || w < -HAIR || u + w > 1 + HAIR || at < -HAIR || at > 1 + HAIR)
                    continue;
                if (std::min({u, w, 1 - u - w}) < HAIR || at < HAIR || at > 1 - HAIR) {
                    out.grazing = std::min(out.grazing, at);
                    continue;
                }
                out.hit = true;
                out.t = std::min(out.t, at);
            }
        }
    }
    return out;
}

void Compare(const SegmentHit& want, bool hit, float t, const std::string& what, u32* compared) {
    if (want.grazing <= (want.hit ? want.t : 1) + 1e-4)
        return;
    ++*compared;
    EXPECT_EQ(want.hit, hit) << what;
    if (want.hit && hit) {
        EXPECT_NEAR(want.t, t, 1e-4) << what;
    }
}

TEST_F(TrnGeomQuery, SegmentsAndRaysMeetTheCellTriangles) {
    std::mt19937 rng(1093);
    for (u32 seed : {3u, 8u}) {
        CTerrain* t = Builder(4, 4, seed);
        float low = INFINITY, high = -INFINITY;
        for (u32 y = 0; y <= t->dims.y; ++y)
            for (u32 x = 0; x <= t->dims.x; ++x)
                low = std::min(low, *GridFloat(t->mapMgr.heights, x, y)), high = std::max(high, *GridFloat(t->mapMgr.heights, x, y));
        std::uniform_real_distribution<double> xy(-1000, 13288), z(low - 1500, high + 300), unit(-1, 1);
        u32 hits = 0, compared = 0;
        for (u32 i = 0; i < 400; ++i) {
            const double s[3] = {xy(rng), xy(rng), z(rng)};
            const double length = std::exp(std::uniform_real_distribution<double>(std::log(100), std::log(40000))(rng));
            const double angle = unit(rng) * M_PI, dz = i % 3 ? 0.1 + 0.4 * unit(rng) : unit(rng);
            const double dir[3] = {std::cos(angle), std::sin(angle), dz};
            const double norm = std::hypot(dir[0], dir[1], dir[2]);
            const double e[3] = {s[0] + dir[0] / norm * length, s[1] + dir[1] / norm * length, s[2] + dir[2] / norm * length};
            const float fs[3] = {(float)s[0], (float)s[1], (float)s[2]}, fe[3] = {(float)e[0], (float)e[1], (float)e[2]};
            const double ds[3] = {fs[0], fs[1], fs[2]}, de[3] = {fe[0], fe[1], fe[2]};
            float fraction = -1;
            const bool hit = TrnQuerySegment(t, fs, fe, &fraction);
            const SegmentHit want = Reference(t, ds, de);
            hits += want.hit;
            Compare(want, hit, fraction, "segment " + std::to_string(i), &compared);
            // The same as a ray: a distance past 40,000 searches only 40,000.
            const float fd[3] = {(float)(dir[0] / norm), (float)(dir[1] / norm), (float)(dir[2] / norm)};
            float distance = (float)length * (i % 4 == 0 ? 3 : 1);
            const float limited = std::min(distance, 40000.0f);
            const double re[3] = {ds[0] + fd[0] * limited, ds[1] + fd[1] * limited, ds[2] + fd[2] * limited};
            const bool rayHit = TrnQueryRay(t, fs, fd, &distance);
            Compare(Reference(t, ds, re), rayHit, distance / limited, "ray " + std::to_string(i), &compared);
        }
        EXPECT_GT(hits, 30u);
        EXPECT_LT(hits, 340u);
        EXPECT_GT(compared, 700u);
    }
}

TEST_F(TrnGeomQuery, GroundPlaneAndSegmentsOfNoLength) {
    const struct {
        float ground;
        float from, to;  // z of a vertical segment
        bool hit;
        float t;
    } cases[] = {
        {500, -100, 100, true, 0.5f},   // above the ground, through z = 0: the plane
        {500, -100, 600, true, 1 / 7.0f},  // the plane before the ground
        {-300, -400, 100, true, 0.2f},     // the ground before the plane
        {500, 100, -100, false, 0},        // upward: neither is met from above
        {500, -100, -10, false, 0},        // short of both
    };
    for (const auto& c : cases) {
        CTerrain* t = Field(2, 2, [&](u32, u32) { return c.ground; });
        t->mapFlags |= 1;
        const float a[3] = {3000, 3000, c.from}, b[3] = {3000, 3000, c.to};
        float got = -1;
        EXPECT_EQ(c.hit, TrnIntersectSegment(t, a, b, 0, &got)) << c.ground << " " << c.from << " " << c.to;
        if (c.hit) {
            EXPECT_NEAR(c.t, got, 1e-6) << c.ground << " " << c.from << " " << c.to;
        }
        // Off the map the plane is not there.
        const float offA[3] = {-3000, 3000, c.from}, offB[3] = {-3000, 3000, c.to};
        EXPECT_FALSE(TrnIntersectSegment(t, offA, offB, 0, &got));
        // A segment of no length hits nothing, even on the ground.
        const float on[3] = {3000, 3000, c.ground};
        EXPECT_FALSE(TrnIntersectSegment(t, on, on, 0, &got));
        EXPECT_FALSE(TrnQuerySegment(t, on, on, &got));
    }
    // t0 skips what lies before it.
    CTerrain* t = Field(2, 2, [](u32, u32) { return 0.0f; });
    const float a[3] = {3000, 3000, -100}, b[3] = {3000, 3000, 100};
    float got;
    EXPECT_TRUE(TrnIntersectSegment(t, a, b, 0.5f, &got));
    EXPECT_FALSE(TrnIntersectSegment(t, a, b, 0.51f, &got));
}

// ---- Normals --------------------------------------------------------------------------------------

// The average of a circle by the formula, in doubles.
std::array<double, 3> AverageNormal(const CTerrain* t, double cx, double cy, double r) {
    const double x0 = std::max<double>(cx - r, t->rect.x0) - t->rect.x0, x1 = std::min<double>(cx + r, t->rect.x1) - t->rect.x0;
    const double y0 = t->rect.y1 - std::min<double>(cy + r, t->rect.y1), y1 = t->rect.y1 - std::max<double>(cy - r, t->rect.y0);
    const i64 W = t->dims.x, H = t->dims.y;
    i64 c0 = std::max<i64>((i64)std::floor(x0 / 96), 1), c1 = (i64)std::ceil(x1 / 96);
    i64 r0 = std::max<i64>((i64)std::floor(y0 / 96), 1), r1 = (i64)std::ceil(y1 / 96);
    c1 -= c1 == W, r1 -= r1 == H;
    double sum[3] = {0, 0, 0};
    auto h = [&](i64 x, i64 y) { return (double)*GridFloat(t->mapMgr.heights, (u32)x, (u32)y); };
    for (i64 j = r0; j < r1; ++j) {
        for (i64 i = c0; i < c1; ++i) {
            const double dx = t->rect.x0 + 96.0 * i - cx, dy = t->rect.y1 - 96.0 * j - cy;
            const double w = 1 - (dx * dx + dy * dy) / (r * r);
            if (w < 0)
                continue;
            const double n[3] = {192 * (h(i + 1, j) - h(i - 1, j)), 192 * (h(i, j - 1) - h(i, j + 1)), -36864};
            const double len = std::hypot(n[0], n[1], n[2]);
            for (u32 k = 0; k < 3; ++k)
                sum[k] += w * n[k] / len;
        }
    }
    const double len = std::hypot(sum[0], sum[1], sum[2]);
    return {sum[0] / len, sum[1] / len, sum[2] / len};
}

TEST_F(TrnGeomQuery, Normals) {
    // Cell (10, 10)'s lower-right corner raised by a cell: its two triangles differ.
    CTerrain* corner = Field(3, 3, [](u32 x, u32 y) { return x == 11 && y == 11 ? -96.0f : 0.0f; });
    const float fast = 1.0f / 128;  // the fast reciprocal square root's precision, with room
    float n[3];
    TrnQueryNormal(corner, 960 + 20, 8256 - 20, n);  // above the diagonal: flat
    EXPECT_NEAR(0, n[0], fast);
    EXPECT_NEAR(-1, n[2], fast);
    TrnQueryNormal(corner, 960 + 70, 8256 - 70, n);  // below it: (-1, 1, -1) / sqrt 3
    const float s = 1 / std::sqrt(3.0f);
    EXPECT_NEAR(-s, n[0], fast);
    EXPECT_NEAR(s, n[1], fast);
    EXPECT_NEAR(-s, n[2], fast);
    // The segment test meets the same two planes: 0 above the diagonal, -(dx + dy - 96) below.
    for (const auto& [d, z] : {std::pair{20.0f, 0.0f}, {70.0f, -44.0f}}) {
        const float a[3] = {960 + d, 8256 - d, -500}, b[3] = {960 + d, 8256 - d, 500};
        float t = 0;
        ASSERT_TRUE(TrnQuerySegment(corner, a, b, &t));
        EXPECT_NEAR(z, -500 + 1000 * t, 1e-3);
    }
    // A point off the terrain takes its nearest cell's normal; a point that is not finite is upward.
    float off[3], edge[3];
    TrnQueryNormal(corner, -5000, 8256 - 70, off);
    TrnQueryNormal(corner, 0, 8256 - 70, edge);
    EXPECT_EQ(std::vector<float>(off, off + 3), std::vector<float>(edge, edge + 3));
    TrnQueryNormal(corner, NAN, 0, n);
    EXPECT_EQ(-1, n[2]);

    std::mt19937 rng(195);
    CTerrain* t = Builder(3, 3, 21);
    std::uniform_real_distribution<float> at(-200, 9416);
    for (u32 i = 0; i < 300; ++i) {
        const float x = at(rng), y = at(rng);
        float average[3], point[3];
        // Below radius 96 the average is the point's normal.
        const float small = std::uniform_real_distribution<float>(0, 95.9f)(rng);
        TrnQueryAverageNormal(t, {x, y, small}, average);
        TrnQueryNormal(t, x, y, point);
        EXPECT_EQ(std::vector<float>(point, point + 3), std::vector<float>(average, average + 3)) << x << "," << y;
        // Larger ones against the formula in doubles.
        const float r = std::uniform_real_distribution<float>(96, 1500)(rng);
        TrnQueryAverageNormal(t, {x, y, r}, average);
        const std::array<double, 3> want = AverageNormal(t, x, y, r);
        if (std::isnan(want[0])) {
            EXPECT_EQ(-1, average[2]);
            continue;
        }
        for (u32 k = 0; k < 3; ++k)
            EXPECT_NEAR(want[k], average[k], 2 * fast) << x << "," << y << " r " << r << " " << k;
    }
    // A circle that misses the map: upward, no assertion.
    float away[3];
    TrnQueryAverageNormal(t, {-5000, -5000, 500}, away);
    EXPECT_EQ(-1, away[2]);
}

// ---- Decals ------------------------------------------------------------------------------------------

struct Decal {
    HGrGeoset geoset = nullptr;
    u32 key = 0, changed = 7;
    ~Decal() { HandleCloseSafe(geoset); }
};

// The emitted triangles in grid points; every vertex on a grid point at its height.
std::vector<GridTri> Emitted(const CTerrain* t, HGrGeoset geoset) {
    std::vector<GridTri> out;
    if (!geoset)
        return out;
    const GrGeosetData& d = GrGeosetFromHandle(geoset)->Data();
    EXPECT_EQ(d.vertexCount, d.indices.Count());
    for (u32 v = 0; v + 2 < d.vertexCount; v += 3) {
        GridTri tri;
        for (u32 k = 0; k < 3; ++k) {
            const float* p = reinterpret_cast<const float*>(d.vertices.Ptr() + (size_t)(v + k) * d.vertexSize);
            const double gx = (p[0] - t->rect.x0) / 96, gy = (t->rect.y1 - p[1]) / 96;
            EXPECT_EQ(gx, std::round(gx));
            EXPECT_EQ(gy, std::round(gy));
            tri[k] = {(i32)gx, (i32)gy};
            EXPECT_EQ(p[2], *GridFloat(t->mapMgr.heights, (u32)gx, (u32)gy));
        }
        out.push_back(TrnTest::Canonical(tri));
    }
    std::sort(out.begin(), out.end());
    return out;
}

double Cross2(const double a[2], const double b[2], const double p[2]) {
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
}

// The rules of meeting: a triangle meets a circle when a vertex lies strictly inside, the centre
// lies in it, or an edge's quadratic has a root in 0..1; a quad when edges cross, the quad's
// first point lies in the triangle or the triangle's first vertex strictly inside the quad; a
// cell of a chunk that is not alive when its square overlaps the circle's or the quad's.
struct Shape {
    bool circle;
    double c[3];     // x, y, radius
    double q[4][2];  // corners
};

bool InTriangle(const TrnTest::WorldTri& w, const double p[2]) {
    return TrnTest::DistanceOutside(w, p[0], p[1]) == 0;
}

bool StrictlyInQuad(const Shape& s, const double p[2]) {
    bool negative = false, positive = false;
    for (u32 k = 0; k < 4; ++k) {
        const double c = Cross2(s.q[k], s.q[(k + 1) % 4], p);
        negative |= c <= 0, positive |= c >= 0;
    }
    return !(negative && positive);
}

bool SegmentsCross(const double a[2], const double b[2], const double c[2], const double d[2]) {
    const double da[2] = {b[0] - a[0], b[1] - a[1]}, dc[2] = {d[0] - c[0], d[1] - c[1]};
    const double det = da[0] * dc[1] - da[1] * dc[0];
    if (det == 0)
        return false;
    const double ac[2] = {c[0] - a[0], c[1] - a[1]};
    const double s = (ac[0] * dc[1] - ac[1] * dc[0]) / det, u = (ac[0] * da[1] - ac[1] * da[0]) / det;
    return s >= 0 && s <= 1 && u >= 0 && u <= 1;
}

bool Meets(const Shape& s, const TrnTest::WorldTri& w) {
    const double v[3][2] = {{w[0][0], w[0][1]}, {w[1][0], w[1][1]}, {w[2][0], w[2][1]}};
    if (s.circle) {
        const double r2 = s.c[2] * s.c[2];
        for (const auto& p : v)
            if ((p[0] - s.c[0]) * (p[0] - s.c[0]) + (p[1] - s.c[1]) * (p[1] - s.c[1]) < r2)
                return true;
        if (InTriangle(w, s.c))
            return true;
        for (u32 k = 0; k < 3; ++k) {
            const double px = v[k][0] - s.c[0], py = v[k][1] - s.c[1];
            const double dx = v[(k + 1) % 3][0] - v[k][0], dy = v[(k + 1) % 3][1] - v[k][1];
            const double a = dx * dx + dy * dy, b = 2 * (px * dx + py * dy), c = px * px + py * py - r2;
            const double disc = b * b - 4 * a * c;
            if (disc < 0)
                continue;
            const double t1 = (-b - std::sqrt(disc)) / (2 * a), t2 = (-b + std::sqrt(disc)) / (2 * a);
            if ((t1 >= 0 && t1 <= 1) || (t2 >= 0 && t2 <= 1))
                return true;
        }
        return false;
    }
    for (u32 k = 0; k < 4; ++k)
        for (u32 e = 0; e < 3; ++e)
            if (SegmentsCross(s.q[k], s.q[(k + 1) % 4], v[e], v[(e + 1) % 3]))
                return true;
    return InTriangle(w, s.q[0]) || StrictlyInQuad(s, v[0]);
}

bool CellTaken(const Shape& s, const CTerrain* t, i32 i, i32 j) {
    const double left = t->rect.x0 + 96.0 * i, top = t->rect.y1 - 96.0 * j, right = left + 96, bottom = top - 96;
    if (s.circle)
        return left <= s.c[0] + s.c[2] && right >= s.c[0] - s.c[2] && bottom <= s.c[1] + s.c[2] && top >= s.c[1] - s.c[2];
    const double corners[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
    for (u32 k = 0; k < 4; ++k) {
        if (s.q[k][0] >= left && s.q[k][0] <= right && s.q[k][1] >= bottom && s.q[k][1] <= top)
            return true;
        for (u32 e = 0; e < 4; ++e)
            if (SegmentsCross(s.q[k], s.q[(k + 1) % 4], corners[e], corners[(e + 1) % 4]))
                return true;
    }
    const double topRight[2] = {right, top};
    return StrictlyInQuad(s, topRight);
}

// The brute force: drawn triangles of the alive chunks under the bounds that meet the shape,
// both triangles of the other chunks' cells taken.
std::vector<GridTri> Expected(const CTerrain* t, const TrnTest::DrawnGround& ground, const Shape& s) {
    double x0, y0, x1, y1;
    if (s.circle) {
        x0 = s.c[0] - s.c[2], x1 = s.c[0] + s.c[2], y0 = s.c[1] - s.c[2], y1 = s.c[1] + s.c[2];
    } else {
        x0 = x1 = s.q[0][0], y0 = y1 = s.q[0][1];
        for (const auto& p : s.q)
            x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
    }
    x0 = std::max<double>(x0, t->rect.x0), x1 = std::min<double>(x1, t->rect.x1);
    y0 = std::max<double>(y0, t->rect.y0), y1 = std::min<double>(y1, t->rect.y1);
    std::vector<GridTri> out;
    if (!(x0 < x1 && y0 < y1))
        return out;
    const TrnVertexRect a = t->update.activeRect;
    const i64 cx0 = (i64)std::floor((x0 - t->rect.x0) / 3072), cx1 = (i64)std::ceil((x1 - t->rect.x0) / 3072);
    const i64 cy0 = (i64)std::floor((t->rect.y1 - y1) / 3072), cy1 = (i64)std::ceil((t->rect.y1 - y0) / 3072);
    for (i64 cy = cy0; cy < cy1; ++cy) {
        for (i64 cx = cx0; cx < cx1; ++cx) {
            const bool alive = cx >= a.x0 && cx < a.x1 && cy >= a.y0 && cy < a.y1;
            if (alive) {
                for (const GridTri& g : ground.ByChunk().at({(u32)cx, (u32)cy}))
                    if (Meets(s, TrnTest::ToWorld(t, g)))
                        out.push_back(TrnTest::Canonical(g));
                continue;
            }
            for (i32 j = (i32)cy * 32; j < (i32)cy * 32 + 32; ++j) {
                for (i32 i = (i32)cx * 32; i < (i32)cx * 32 + 32; ++i) {
                    if (!CellTaken(s, t, i, j))
                        continue;
                    out.push_back(TrnTest::Canonical({{{i, j}, {i + 1, j}, {i, j + 1}}}));
                    out.push_back(TrnTest::Canonical({{{i + 1, j + 1}, {i + 1, j}, {i, j + 1}}}));
                }
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(TrnGeomQuery, DecalsAreTheDrawnTrianglesUnderTheShape) {
    std::mt19937 rng(393);
    CTerrain* t = Builder(7, 7, 5);
    TrnSetViewRange(t, 3 * 3072.0f);  // a 7 x 7 alive square would take it all: move it to a side
    MoveTo(t, 2500, 2500);
    ASSERT_LT(t->update.activeRect.x1, 7u);
    std::uniform_real_distribution<double> at(-500, 7 * 3072 + 500), unit(0, 1);
    u32 alive = 0, cells = 0;
    for (u32 i = 0; i < 80; ++i) {
        Shape s{};
        s.circle = i % 2 == 0;
        const double x = at(rng), y = at(rng), r = std::exp(std::log(5.0) + unit(rng) * std::log(300.0));
        s.c[0] = x, s.c[1] = y, s.c[2] = r;
        // A rectangle of random sides turned by a random angle, either winding.
        const double a = unit(rng) * 2 * M_PI, w = r, h = r * (0.1 + unit(rng)), sign = i % 4 == 1 ? 1 : -1;
        const double corners[4][2] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
        for (u32 k = 0; k < 4; ++k) {
            const auto& c = corners[sign > 0 ? k : 3 - k];
            s.q[k][0] = x + c[0] * std::cos(a) - c[1] * std::sin(a), s.q[k][1] = y + c[0] * std::sin(a) + c[1] * std::cos(a);
        }
        Decal d;
        if (s.circle) {
            TrnQueryDecalCircle(t, {(float)x, (float)y, (float)r}, &d.geoset, &d.key, &d.changed);
        } else {
            float q[4][2];
            for (u32 k = 0; k < 4; ++k)
                q[k][0] = (float)s.q[k][0], q[k][1] = (float)s.q[k][1], s.q[k][0] = q[k][0], s.q[k][1] = q[k][1];
            TrnQueryDecalQuad(t, q, &d.geoset, &d.key, &d.changed);
        }
        s.c[0] = (float)x, s.c[1] = (float)y, s.c[2] = (float)r;
        const TrnTest::DrawnGround ground(t);  // after the query's own work
        const std::vector<GridTri> want = Expected(t, ground, s);
        EXPECT_EQ(want, Emitted(t, d.geoset)) << (s.circle ? "circle " : "quad ") << x << "," << y << " r " << r;
        EXPECT_EQ(1u, d.changed);
        EXPECT_EQ(want.empty(), d.key == 0);
        const TrnVertexRect& live = t->update.activeRect;
        const double cx = std::floor((x - t->rect.x0) / 3072), cy = std::floor((t->rect.y1 - y) / 3072);
        const bool onAlive = cx >= live.x0 && cx < live.x1 && cy >= live.y0 && cy < live.y1;
        alive += onAlive && !want.empty(), cells += !onAlive && !want.empty();
    }
    EXPECT_GT(alive, 5u);
    EXPECT_GT(cells, 5u);
}

struct LogLines {
    static std::vector<std::u16string>& Lines() {
        static std::vector<std::u16string> lines;
        return lines;
    }
    static void Sink(u32, const char16_t* text) { Lines().push_back(text); }
    LogLines() {
        Lines().clear();
        LogSinkAdd(&Sink);
    }
    ~LogLines() { LogSinkRemove(&Sink); }
};

TEST_F(TrnGeomQuery, DecalKeysFollowTheGround) {
    CTerrain* t = Builder(5, 5, 17);
    MoveTo(t, 7680, 7680);
    Decal d;
    TrnQueryDecalCircle(t, {7000, 7300, 200}, &d.geoset, &d.key, &d.changed);
    ASSERT_TRUE(d.geoset);
    EXPECT_EQ(1u, d.changed);
    const HGrGeoset first = d.geoset;
    const u32 key = d.key;
    // Nothing changed: the key and the geoset stay.
    TrnQueryDecalCircle(t, {7000, 7300, 200}, &d.geoset, &d.key, &d.changed);
    EXPECT_EQ(0u, d.changed);
    EXPECT_EQ(first, d.geoset);
    EXPECT_EQ(key, d.key);
    // The viewer goes far away: the chunk under the overlay is triangulated again, coarser.
    const std::vector<GridTri> near = Emitted(t, d.geoset);
    MoveTo(t, 200, 200);
    TrnQueryDecalCircle(t, {7000, 7300, 200}, &d.geoset, &d.key, &d.changed);
    EXPECT_EQ(1u, d.changed);
    EXPECT_NE(key, d.key);
    EXPECT_NE(near, Emitted(t, d.geoset));
    // Radius 0, off the map, or not finite: no geometry, key 0, the geoset released.
    for (const MathCircle& c : {MathCircle{7000, 7300, 0}, MathCircle{-9000, 7300, 50}, MathCircle{NAN, 0, 50},
                                MathCircle{7000, 7300, -INFINITY}}) {
        TrnQueryDecalCircle(t, {7000, 7300, 200}, &d.geoset, &d.key, &d.changed);
        ASSERT_TRUE(d.geoset);
        TrnQueryDecalCircle(t, c, &d.geoset, &d.key, &d.changed);
        EXPECT_EQ(nullptr, d.geoset) << c.x << " " << c.radius;
        EXPECT_EQ(0u, d.key);
        EXPECT_EQ(1u, d.changed);
    }
    // Far more vertices than a geoset indexes (whole cells of chunks that are not alive):
    // dropped as a miss, logged, without walking on.
    CTerrain* big = Field(12, 12, [](u32 x, u32 y) { return (float)((x * 7 + y * 3) % 11); });
    TrnSetViewRange(big, 3 * 3072.0f);
    MoveTo(big, 1000, 1000);
    const float huge[4][2] = {{-1e6f, -1e6f}, {1e6f, -1e6f}, {1e6f, 1e6f}, {-1e6f, 1e6f}};
    TrnQueryDecalCircle(big, {7000, 7300, 200}, &d.geoset, &d.key, &d.changed);
    ASSERT_TRUE(d.geoset);
    LogLines log;
    TrnQueryDecalQuad(big, huge, &d.geoset, &d.key, &d.changed);
    EXPECT_EQ(nullptr, d.geoset);
    EXPECT_EQ(0u, d.key);
    EXPECT_EQ(1u, d.changed);
    TrnQueryDecalCircle(big, {7000, 7300, 1e6f}, &d.geoset, &d.key, &d.changed);
    EXPECT_EQ(nullptr, d.geoset);
    ASSERT_EQ(2u, LogLines::Lines().size());
    EXPECT_NE(std::u16string::npos, LogLines::Lines()[0].find(u"decal"));
}

// ---- Light ---------------------------------------------------------------------------------------------

// A DXT5 texture of 256 x 256 whose level k has alpha left[k] in its left half and right[k] in
// its right (the last value for the levels past the third); the texture takes the image.
HGrTexture LightTexture(const u8 left[3], const u8 right[3]) {
    constexpr u32 LEVELS = 9;
    u8** bits = ImgMemAlloc(GR_FORMAT_DXT5, {256, 256}, LEVELS, nullptr);
    for (u32 k = 0; k < LEVELS; ++k) {
        const u32 blocks = std::max(256u >> k, 4u) / 4;
        for (u32 b = 0; b < blocks * blocks; ++b) {
            u8* block = bits[k] + 16 * b;
            std::fill(block, block + 16, 0);
            block[0] = block[1] = (b % blocks) * 2 < blocks ? left[std::min(k, 2u)] : right[std::min(k, 2u)];
        }
    }
    return GrTextureCreate(bits, GR_FORMAT_DXT5, {256, 256}, LEVELS, 1);
}

TEST_F(TrnGeomQuery, FullLightSamplesTheChunksLightTexture) {
    CTerrain* t = Field(2, 2, [](u32, u32) { return 0.0f; });
    MoveTo(t, 3072, 3072);
    Chunk* chunk = TrnChunkLookup(&t->chunkMgr, {1, 0});  // x 3072..6144, y 3072..6144
    ASSERT_TRUE(chunk);
    EXPECT_FALSE(TrnQueryFullLight(t, 4000, 5000));  // its own light map: lit ground, alpha 0
    // Lit (255) at levels 0 and 2 on the left, at level 1 on the right.
    const u8 left[3] = {255, 0, 255}, right[3] = {0, 255, 0};
    const HGrTexture texture = LightTexture(left, right);
    TrnChunkSetPendingTexture(chunk, texture);
    HandleClose(texture);
    // Level L samples mip 2 - L, or 0 past level 1.
    const struct {
        u32 level;
        bool left, right;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, false}, {3, true, false}};
    for (const auto& c : cases) {
        chunk->texLevel = c.level;
        EXPECT_EQ(c.left, TrnQueryFullLight(t, 3072 + 700, 5000)) << c.level;
        EXPECT_EQ(c.right, TrnQueryFullLight(t, 6144 - 700, 5000)) << c.level;
    }
    // The handle given out is a new one; the query closes its own.
    u32 level = 9;
    const HGrTexture copy = TrnGetChunkLightTexture(t, {40, 5}, &level);
    ASSERT_TRUE(copy);
    EXPECT_EQ(3u, level);
    HandleClose(copy);
    Chunk* other = TrnChunkLookup(&t->chunkMgr, {0, 1});
    EXPECT_TRUE(other->handles[CHUNK_HANDLE_PENDING_TEXTURE]);  // its own light map
    TrnChunkSetPendingTexture(other, nullptr);
    EXPECT_EQ(nullptr, TrnGetChunkLightTexture(t, {5, 40}, &level));
    EXPECT_FALSE(TrnQueryFullLight(t, -10, 5000));
    EXPECT_FALSE(TrnQueryFullLight(t, NAN, 5000));
}

}  // namespace

}  // namespace TrnGeomQueryTests
