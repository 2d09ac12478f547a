/*
 * Compares the cell spans of GrCullGrid with a footprint worked out separately in double
 * precision. For each random camera the frustum's points are dropped onto the ground plane,
 * wrapped in a convex hull and cut into the strips of the grid's rows. The check is one-sided: a
 * span must contain the exact cells, while extra cells are only counted and printed. A second test
 * covers rows outside the view, optional outputs and refused arguments. Both read the view from
 * the shared transforms, which the fixture resets before and after each test.
 */
#include "Engine/Gr/GrCull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Engine/Gr/GrView.h"
#include "Tests/Engine/Gr/GrTestUtil.h"
#include "Tests/Support/GrFake.h"

namespace GrCullTests {

namespace {

using GrTest::Uniform;

constexpr float STEP = 192;
constexpr i32 ROWS = 400;

struct P2 {
    double x, y;
};

// Builds the hull as two chains over the points sorted by x, then y: the lower one from left to
// right, the upper one back again. Turns with a cross product of 0 or less are dropped, which also
// removes duplicates and points along an edge. The input must not be empty, because size() - 1 is
// unsigned.
std::vector<P2> Hull(std::vector<P2> pts) {
    std::sort(pts.begin(), pts.end(), [](const P2& a, const P2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](const P2& o, const P2& a, const P2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<P2> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0)
            --k;
        h[k++] = pts[i];
    }
    // t keeps the upper chain from popping points that belong to the finished lower chain.
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0)
            --k;
        h[k++] = pts[i - 1];
    }
    // The upper chain ends on the starting point again, so the last entry is cut off.
    h.resize(k - 1);
    return h;
}

// The x range of a convex polygon within the strip y0 <= y <= y1; false when they miss.
bool StripRange(const std::vector<P2>& poly, double y0, double y1, double* xmin, double* xmax) {
    *xmin = 1e300, *xmax = -1e300;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const P2& a = poly[i];
        const P2& b = poly[(i + 1) % n];
        // Corners inside the strip count directly, those on its border included.
        if (a.y >= y0 && a.y <= y1)
            *xmin = std::min(*xmin, a.x), *xmax = std::max(*xmax, a.x);
        for (double y : {y0, y1}) {
            // A strict change of sign means the edge truly crosses the line, so b.y - a.y in the
            // division cannot be 0. Edges that only touch the line are covered by their corners
            // above.
            if ((a.y - y) * (b.y - y) < 0) {
                const double x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
                *xmin = std::min(*xmin, x), *xmax = std::max(*xmax, x);
            }
        }
    }
    // When nothing met the strip the start values are still in place, 1e300 against -1e300, and
    // the result is false.
    return *xmin <= *xmax;
}

class GrCull : public ::testing::Test {
protected:
    void SetUp() override { GrTest::ResetTransforms(); }
    void TearDown() override { GrTest::ResetTransforms(); }
    GrFake::ScopedDevice m_device;
};

TEST_F(GrCull, RowsCoverTheExactFootprint) {
    std::mt19937 rng(4);
    double surplus = 0;
    u64 coveredRows = 0;
    for (int cam = 0; cam < 400; ++cam) {
        const GrVec3 eye = {Uniform(rng, -5000, 5000), Uniform(rng, -5000, 5000), Uniform(rng, 50, 3000)};
        const float yaw = Uniform(rng, -3.14159f, 3.14159f);
        // Exactly level, straight down, or any pitch between.
        float pitch = Uniform(rng, -1.5707963f, 0);
        // The random pitch is drawn first and then overwritten, so special cameras take as many
        // draws as the others.
        if (cam % 5 == 0)
            pitch = 0;
        if (cam % 5 == 1)
            pitch = -1.5707963f;
        GrVec3 dir = {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
        GrVec3 up = {0, 0, 1};
        // The cosine of the rounded pitch is not exactly 0, so the direction is set outright. Up
        // must change too, since the z axis is parallel to this view.
        if (cam % 5 == 1) {
            dir = {0, 0, -1};
            up = {std::cos(yaw), std::sin(yaw), 0};
        }
        if (cam % 5 == 0)
            dir.z = 0;
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, Uniform(rng, 0.5f, 1.6f), Uniform(rng, 1000, 12000),
                                  Uniform(rng, 1, 21.0f / 9), rng() % 3);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, GrVecAdd(eye, dir), up);
        const CGrView* v = GrTransformGetView();

        // The exact footprint from the double-precision frustum.
        const GrTest::DMat inv = GrTest::ClipOf().Inverse();
        std::vector<P2> pts;
        // The view as five points: the screen centre at depth 0 and the four corners at depth 1.
        // Their hull on the ground stands for the whole frustum.
        const double screen[5][3] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
        for (const auto& s : screen) {
            const auto p = inv.Apply(s[0], s[1], s[2]);
            pts.push_back({p[0], p[1]});
        }
        const std::vector<P2> hull = Hull(pts);
        // The tolerance grows with the view depth, as the rounding error of float coordinates
        // does.
        const double tol = 1e-4 * v->m_depth;

        // 200 rows of 192 units to either side reach 38400 units, over three times the largest
        // depth of 12000 given to the projection.
        const GrCullRange range = {(i32)std::floor(eye.y / STEP) - ROWS / 2, (i32)std::floor(eye.y / STEP) + ROWS / 2};
        std::vector<GrCullSpan> rows(ROWS);
        i32 bounds[4];
        const float step[2] = {STEP, STEP};
        GrCullGrid(step, range, rows.data(), bounds);
        for (i32 r = range.min; r < range.max; ++r) {
            const GrCullSpan& span = rows[r - range.min];
            double xmin, xmax;
            // The strip is narrowed by the tolerance on both edges, and slivers thinner than twice
            // the tolerance are skipped: there rounding alone decides whether a row is touched.
            if (!StripRange(hull, r * (double)STEP + tol, (r + 1) * (double)STEP - tol, &xmin, &xmax) ||
                xmax - xmin < 2 * tol)
                continue;
            // Spans are half open. An exact range from 200 to 500 gives floor(1.04) = 1 and
            // ceil(2.6) = 3, so cells 1 and 2 are needed.
            const i32 c0 = (i32)std::floor((xmin + tol) / STEP), c1 = (i32)std::ceil((xmax - tol) / STEP);
            ASSERT_LE(span.x0, c0) << "camera " << cam << " row " << r;
            ASSERT_GE(span.x1, c1) << "camera " << cam << " row " << r;
            // The bounds hold the minimum column and row, then the exclusive maximum column and
            // row.
            ASSERT_LE(bounds[0], c0);
            ASSERT_GE(bounds[2], c1);
            ASSERT_LE(bounds[1], r);
            ASSERT_GT(bounds[3], r);
            surplus += (span.x1 - span.x0) - (c1 - c0);
            ++coveredRows;
        }
    }
    // Guards against a test that passes because nearly all rows were skipped.
    ASSERT_GT(coveredRows, 1000u);
    std::printf("surplus cells per covered row: %.2f over %llu rows\n", surplus / coveredRows,
                (unsigned long long)coveredRows);
}

TEST_F(GrCull, RowsOutsideTheProjectionAndNullOutputs) {
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1, 1000, 1, GR_PERSPECTIVE_VERTICAL);
    // At depth 1000 the half width is 1000 * tan(0.5), about 546, so with a step of 100 the view
    // covers roughly rows -6 to 5.
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 500}, {0, 0, 0}, {0, 1, 0});  // straight down
    const float step[2] = {100, 100};
    GrCullSpan rows[10];
    i32 bounds[4];
    // A range above the projection yields only empty rows.
    GrCullGrid(step, {100, 110}, rows, bounds);
    for (const GrCullSpan& s : rows)
        EXPECT_EQ(s.x0 | s.x1, 0);
    // The bounds describe the whole projection and do not depend on the range of rows asked for.
    EXPECT_LT(bounds[1], 0);
    EXPECT_GT(bounds[3], 0);
    // Rows through the middle are covered; rows before the projection are empty.
    GrCullGrid(step, {-20, -10}, rows, nullptr);
    EXPECT_EQ(rows[0].x0 | rows[0].x1, 0);
    GrCullGrid(step, {-1, 1}, rows, nullptr);
    EXPECT_LT(rows[0].x0, 0);
    EXPECT_GT(rows[0].x1, 0);
    GrCullGrid(step, {0, 0}, nullptr, bounds);  // only the bounds
    // The row array may be null only with an empty range, and at least one of the two outputs must
    // be given.
    EXPECT_DEATH(GrCullGrid(step, {0, 1}, nullptr, bounds), "");
    EXPECT_DEATH(GrCullGrid(step, {0, 0}, nullptr, nullptr), "");
    const float zero[2] = {0, 100};
    // A cell size of 0 is refused; it would mean a division by zero.
    EXPECT_DEATH(GrCullGrid(zero, {0, 1}, rows, nullptr), "");
}

}  // namespace

}  // namespace GrCullTests
