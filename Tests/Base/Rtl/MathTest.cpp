#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>

#include "Base/Rtl/Math.h"
#include "Tests/Support/TestSupport.h"

TEST(Math, RoundingTable) {
    struct Row {
        float val;
        i32 round, ceil, floor;
    };
    const Row rows[] = {
        {0.0f, 0, 0, 0},
        {0.25f, 0, 1, 0},
        {0.5f, 0, 1, 0},
        {1.5f, 2, 2, 1},
        {2.5f, 2, 3, 2},
        {3.5f, 4, 4, 3},
        {-0.5f, 0, 0, -1},
        {-1.5f, -2, -1, -2},
        {-2.5f, -2, -2, -3},
        {-0.25f, 0, 0, -1},
        {7.0f, 7, 7, 7},
        {-7.0f, -7, -7, -7},
        {2097151.0f, 2097151, 2097151, 2097151},
        {-2097151.0f, -2097151, -2097151, -2097151},
        {1000.75f, 1001, 1001, 1000},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MathRound(r.val), r.round) << r.val;
        EXPECT_EQ(MathCeil(r.val), r.ceil) << r.val;
        EXPECT_EQ(MathFloor(r.val), r.floor) << r.val;
        EXPECT_EQ(MathRoundF(r.val), (float)r.round) << r.val;
        EXPECT_EQ(MathCeilF(r.val), (float)r.ceil) << r.val;
        EXPECT_EQ(MathFloorF(r.val), (float)r.floor) << r.val;
    }
    struct RowU {
        float val;
        u32 round, ceil, floor;
    };
    const RowU rowsU[] = {{0.0f, 0, 0, 0},      {0.5f, 0, 1, 0},  {1.5f, 2, 2, 1},
                          {2.5f, 2, 3, 2},      {0.25f, 0, 1, 0}, {4194303.0f, 4194303, 4194303, 4194303},
                          {99.9f, 100, 100, 99}};
    for (const RowU& r : rowsU) {
        EXPECT_EQ(MathRoundU(r.val), r.round) << r.val;
        EXPECT_EQ(MathCeilU(r.val), r.ceil) << r.val;
        EXPECT_EQ(MathFloorU(r.val), r.floor) << r.val;
    }
    EXPECT_EQ(MathRoundU(-0.5f), 0u);
    EXPECT_EQ(MathCeilU(-0.25f), 0u);
}

TEST(Math, RoundingFollowsTheCurrentMode) {
    const int saved = std::fegetround();
    std::fesetround(FE_DOWNWARD);
    EXPECT_EQ(MathRound(2.7f), 2);
    EXPECT_EQ(MathRound(-2.2f), -3);
    std::fesetround(saved);
}

TEST(Math, OutOfRangeIsFatal) {
    struct Case {
        std::function<void()> call;
        const char* text;
    };
    const Case cases[] = {
        {[] { MathRound(2097152.0f); }, "val <= 0x001FFFFF"},
        {[] { MathFloor(-2097152.0f); }, "val >= -0x001FFFFF"},
        {[] { MathRoundU(-0.75f); }, "val >= -0.5f"},
        {[] { MathCeilU(4194304.0f); }, "val <= 0x003FFFFF"},
        {[] { MathFloorU(-0.25f); }, "val >= 0"},
    };
    for (const Case& c : cases) {
        TestSupport::TempDir dir;
        auto r = TestSupport::RunChild([&] {
            setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
            c.call();
        });
        EXPECT_EQ(r.exitCode, 1) << c.text;
        EXPECT_NE(r.output.find(std::string("Assertion: ") + c.text + "\r\n"), std::string::npos) << r.output;
    }
}

TEST(Math, BitPositions) {
    EXPECT_EQ(MathHighBitPos(0x80000000u), 31u);
    EXPECT_EQ(MathHighBitPos(1), 0u);
    EXPECT_EQ(MathHighBitPos(0), 0u);
    EXPECT_EQ(MathHighBitPos(0x00012345u), 16u);
    EXPECT_EQ(MathLowBitPos(0x80000000u), 31u);
    EXPECT_EQ(MathLowBitPos(0x00012340u), 6u);
    EXPECT_EQ(MathLowBitPos(0), 32u);
}

TEST(Math, FastApproximations) {
    EXPECT_EQ(std::bit_cast<u32>(MathFastRecip(1.0f)), 0x3F7F8041u);
    for (float x : {0.001f, 0.37f, 1.0f, 1.5f, 2.0f, 3.14159f, 100.0f, 12345.6f, 1e10f}) {
        EXPECT_NEAR(MathFastRecip(x) * x, 1.0f, 0.005f) << x;
        EXPECT_NEAR(MathFastRecip(-x) * -x, 1.0f, 0.005f) << x;
        EXPECT_NEAR(MathFastRsqrt(x) * std::sqrt(x), 1.0f, 0.01f) << x;
        EXPECT_NEAR(MathFastSqrt(x) / std::sqrt(x), 1.0f, 0.01f) << x;
    }
    // Powers of four and their neighbours land on the table's bucket ends.
    EXPECT_NEAR(MathFastSqrt(4.0f), 2.0f, 0.01f);
    EXPECT_NEAR(MathFastRsqrt(4.0f), 0.5f, 0.005f);
}

TEST(Math, Geometry) {
    const MathVec3 c = MathClosestPointOnSegment3({5, 5, 0}, {0, 0, 0}, {10, 0, 0});
    EXPECT_FLOAT_EQ(c.x, 5);
    EXPECT_FLOAT_EQ(c.y, 0);
    EXPECT_FLOAT_EQ(MathClosestPointOnSegment3({-5, 1, 0}, {0, 0, 0}, {10, 0, 0}).x, 0);
    EXPECT_FLOAT_EQ(MathClosestPointOnSegment3({15, 1, 0}, {0, 0, 0}, {10, 0, 0}).x, 10);

    float t = -1;
    EXPECT_FLOAT_EQ(MathClosestPointOnSegment2({5, 3}, {0, 0}, {10, 0}, &t), 9);
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_FLOAT_EQ(MathClosestPointOnSegment2({13, 4}, {0, 0}, {10, 0}, &t), 25);
    EXPECT_FLOAT_EQ(t, 1);
    EXPECT_FLOAT_EQ(MathDistSqToSegment2({-3, 0}, {0, 0}, {10, 0}), 9);

    float ta, tb;
    EXPECT_FALSE(MathIntersectLines2({0, 0}, {1, 1}, {1, 0}, {2, 2}, &ta, &tb));
    ASSERT_TRUE(MathIntersectLines2({0, 0}, {2, 0}, {1, -1}, {0, 2}, &ta, &tb));
    EXPECT_FLOAT_EQ(ta, 0.5f);
    EXPECT_FLOAT_EQ(tb, 0.5f);
    EXPECT_TRUE(MathSegmentsIntersect2({0, 0}, {2, 0}, {1, -1}, {0, 2}));
    EXPECT_TRUE(MathSegmentsIntersect2({0, 0}, {-2, 0}, {-1, -1}, {0, 2}));  // negative determinant
    EXPECT_FALSE(MathSegmentsIntersect2({0, 0}, {2, 0}, {3, -1}, {0, 2}));
    EXPECT_FALSE(MathSegmentsIntersect2({0, 0}, {2, 0}, {1, 1}, {0, 2}));

    float t1, t2;
    const MathCircle circle = {0, 0, 1};
    ASSERT_TRUE(MathLineCircle2(circle, {-2, 0}, {1, 0}, &t1, &t2));
    EXPECT_FLOAT_EQ(t1, 1);
    EXPECT_FLOAT_EQ(t2, 3);
    EXPECT_FALSE(MathLineCircle2(circle, {-2, 2}, {1, 0}, &t1, &t2));
    EXPECT_FALSE(MathLineCircle2(circle, {0, 0}, {0, 0}, &t1, &t2));
    EXPECT_FALSE(MathSegmentCircle2(circle, {-4, 0}, {1, 0}, &t1, &t2));       // stops short
    EXPECT_TRUE(MathSegmentCircle2(circle, {-2, 0}, {2, 0}, &t1, &t2));        // enters
    EXPECT_TRUE(MathSegmentCircle2(circle, {-0.1f, 0}, {0.2f, 0}, &t1, &t2));  // inside

    const MathPlane plane = MathPlaneFromPoints({0, 0, 5}, {1, 0, 5}, {0, 1, 5});
    EXPECT_FLOAT_EQ(std::fabs(plane.normal.z), 1);
    EXPECT_FLOAT_EQ(plane.normal.z * 5 + plane.d, 0);

    MathVec2 v2 = {3, 4};
    MathVec2NormalizeSelf(&v2);
    EXPECT_FLOAT_EQ(v2.x, 0.6f);
    MathVec2 zero2 = {0, 0};
    MathVec2NormalizeSelf(&zero2);
    EXPECT_EQ(zero2.x, 0);
    MathVec3 out3;
    MathVec3NormalizeTo(&out3, {0, 0, 0});
    EXPECT_EQ(out3.z, 0);
    MathVec3NormalizeTo(&out3, {0, 0, -2});
    EXPECT_FLOAT_EQ(out3.z, -1);

    // The fast forms: unit length to the reciprocal square root's precision, direction kept.
    const MathVec3 cases[] = {{3, 4, 0}, {0, 0, -2}, {1e-3f, -2e-3f, 2e-3f}, {-700, 2400, 0}};
    for (const MathVec3& v : cases) {
        MathVec3 fast;
        MathVec3Normalize(&fast, v);
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        EXPECT_NEAR(fast.x, v.x / len, 0.01f);
        EXPECT_NEAR(fast.y, v.y / len, 0.01f);
        EXPECT_NEAR(fast.z, v.z / len, 0.01f);
        MathVec3 same = v;
        MathVec3NormalizeInPlace(&same);
        EXPECT_EQ(same.x, fast.x);
        EXPECT_EQ(same.z, fast.z);
    }
}

TEST(Math, SmoothDampStep) {
    // One step worked by hand: T = 1, dt = 0.5 gives w = 2, x = 1, k = 1 / (1 + 1 + 1/2 + 1/6) = 0.375.
    MathSmoothDamp1State s = {1.0f, 0.0f, 1.0f, 0.0f};
    MathSmoothDamp1(&s, 0.5f);
    EXPECT_FLOAT_EQ(s.current, 0.25f);
    EXPECT_FLOAT_EQ(s.velocity, 0.75f);

    // A zero step and a state at rest change nothing.
    MathSmoothDamp1State moving = {0.3f, 2.0f, -1.0f, 4.0f};
    MathSmoothDamp1(&moving, 0.0f);
    EXPECT_EQ(moving.current, 2.0f);
    EXPECT_EQ(moving.velocity, 4.0f);
    MathSmoothDamp1State rest = {0.3f, 5.0f, 5.0f, 0.0f};
    MathSmoothDamp1(&rest, 0.25f);
    EXPECT_EQ(rest.current, 5.0f);
    EXPECT_EQ(rest.velocity, 0.0f);

    // Small steps follow the closed form of a critically damped spring,
    // c(t) = target + (d0 + (v0 + w d0) t) e^(-w t), and never overshoot from rest.
    MathSmoothDamp1State fine = {1.0f, 0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 1000; ++i) {
        MathSmoothDamp1(&fine, 0.001f);
        ASSERT_LE(fine.current, 1.0f);
    }
    EXPECT_NEAR(fine.current, 1.0 - 3.0 * std::exp(-2.0), 1e-3);

    // The vector forms step each component as the scalar form does.
    MathSmoothDamp3State v3 = {1.0f, {0, 10, -4}, {1, 10, 6}, {0, 0, 1}};
    MathSmoothDamp3(&v3, 0.5f);
    const float cs[3][2] = {{0, 1}, {10, 10}, {-4, 6}};
    const float vs[3] = {0, 0, 1};
    const float got[3][2] = {{v3.current.x, v3.velocity.x}, {v3.current.y, v3.velocity.y},
                             {v3.current.z, v3.velocity.z}};
    for (int i = 0; i < 3; ++i) {
        MathSmoothDamp1State one = {1.0f, cs[i][0], cs[i][1], vs[i]};
        MathSmoothDamp1(&one, 0.5f);
        EXPECT_EQ(got[i][0], one.current) << i;
        EXPECT_EQ(got[i][1], one.velocity) << i;
    }
    MathSmoothDamp2State v2 = {1.0f, {0, 3}, {1, 3}, {0, 0}};
    MathSmoothDamp2(&v2, 0.5f);
    EXPECT_FLOAT_EQ(v2.current.x, 0.25f);
    EXPECT_EQ(v2.current.y, 3.0f);
}

// A double-precision transcription of the step: w = 2 / T, x = w dt,
// k = 1 / (1 + x + x^2 / 2 + x^3 / 6); d = c - t, s = dt (v + w d), c = t + k (d + s),
// v = k (v - w s). The single-precision step follows it over a run of steps in each case.
TEST(Math, SmoothDampFollowsADoublePrecisionStep) {
    struct Case {
        double smoothTime, current, target, velocity, dt;
        int steps;
    } cases[] = {
        {1.0, 0.0, 1.0, 0.0, 1.0 / 60, 120},   {0.3, 5.0, -2.0, 0.0, 1.0 / 30, 60},
        {0.05, -3.0, 3.0, 40.0, 0.016, 50},    {2.0, 100.0, 100.0, -5.0, 0.1, 40},
        {0.5, 1e4, -1e4, 0.0, 0.25, 20},       {0.2, 0.0, 1.0, 0.0, 1.5, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "T " << k.smoothTime << ", dt " << k.dt);
        double c = k.current, v = k.velocity;
        MathSmoothDamp1State one = {(float)k.smoothTime, (float)k.current, (float)k.target, (float)k.velocity};
        MathSmoothDamp2State two = {(float)k.smoothTime,
                                    {(float)k.current, (float)-k.current},
                                    {(float)k.target, (float)-k.target},
                                    {(float)k.velocity, (float)-k.velocity}};
        const double scale = std::fabs(k.current - k.target) + std::fabs(k.velocity) * k.smoothTime + 1.0;
        for (int i = 0; i < k.steps; ++i) {
            const double w = 2.0 / k.smoothTime, x = w * k.dt;
            const double kk = 1.0 / (1.0 + x + x * x / 2.0 + x * x * x / 6.0);
            const double d = c - k.target, st = k.dt * (v + w * d);
            c = k.target + kk * (d + st);
            v = kk * (v - w * st);
            MathSmoothDamp1(&one, (float)k.dt);
            MathSmoothDamp2(&two, (float)k.dt);
            ASSERT_NEAR(one.current, c, 1e-5 * scale) << i;
            ASSERT_NEAR(one.velocity, v, 1e-5 * scale / k.smoothTime) << i;
            ASSERT_NEAR(two.current.x, c, 1e-5 * scale) << i;
            ASSERT_NEAR(two.current.y, -c, 1e-5 * scale) << i;
            ASSERT_NEAR(two.velocity.y, -v, 1e-5 * scale / k.smoothTime) << i;
        }
    }
}

// Equal values and values that are not numbers answer b; +0 and -0 are equal, so the sign of
// the answer tells which operand came back.
TEST(Math, MaxAndMinFloatAnswerBUnlessAIsStrictlyBeyond) {
    const float nan = std::nanf("");
    struct Case {
        float a, b, max, min;
    } cases[] = {{2, 1, 2, 1}, {1, 2, 2, 1}, {-3, -4, -3, -4}, {1e30f, -1e30f, 1e30f, -1e30f}};
    for (const Case& c : cases) {
        EXPECT_EQ(MathMaxFloat(c.a, c.b), c.max) << c.a << ", " << c.b;
        EXPECT_EQ(MathMinFloat(c.a, c.b), c.min) << c.a << ", " << c.b;
    }
    EXPECT_TRUE(std::signbit(MathMaxFloat(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(MathMaxFloat(-0.0f, 0.0f)));
    EXPECT_TRUE(std::signbit(MathMinFloat(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(MathMinFloat(-0.0f, 0.0f)));
    EXPECT_EQ(MathMaxFloat(nan, 5), 5);
    EXPECT_EQ(MathMinFloat(nan, 5), 5);
    EXPECT_TRUE(std::isnan(MathMaxFloat(5, nan)));
    EXPECT_TRUE(std::isnan(MathMinFloat(5, nan)));
}

TEST(Math, VectorSumsDifferencesAndScale) {
    MathVec2 v2;
    MathVec2Add(&v2, {1.5f, -2}, {0.25f, 8});
    EXPECT_EQ(v2.x, 1.75f);
    EXPECT_EQ(v2.y, 6);
    MathVec2Sub(&v2, {1.5f, -2}, {0.25f, 8});
    EXPECT_EQ(v2.x, 1.25f);
    EXPECT_EQ(v2.y, -10);
    MathVec2Scale(&v2, {1.5f, -2}, -4);
    EXPECT_EQ(v2.x, -6);
    EXPECT_EQ(v2.y, 8);
    MathVec3 v3{1, 2, 3};
    MathVec3Add(&v3, v3, {10, 20, 30});  // the output may be an operand
    EXPECT_EQ(v3.x, 11);
    EXPECT_EQ(v3.y, 22);
    EXPECT_EQ(v3.z, 33);
    MathVec3Sub(&v3, {0, 0, 0}, v3);
    EXPECT_EQ(v3.x, -11);
    EXPECT_EQ(v3.y, -22);
    EXPECT_EQ(v3.z, -33);
}

// Normalising scales by the fast reciprocal square root: the direction is kept exactly (both
// components take the one factor), the length lands within that approximation's error, and a
// zero vector stays zero instead of becoming a vector of non-numbers.
TEST(Math, Vec2NormalizeKeepsTheDirectionAndLeavesZeroAlone) {
    for (const MathVec2 v :
         {MathVec2{3, 4}, MathVec2{-0.001f, 0.002f}, MathVec2{4500, -12000}, MathVec2{0, -7}}) {
        MathVec2 out{99, 99};
        MathVec2Normalize(&out, v);
        const double length = std::hypot((double)v.x, (double)v.y);
        EXPECT_NEAR(std::hypot((double)out.x, (double)out.y), 1.0, 0.01) << v.x << " " << v.y;
        // The same direction: no cross product with v, a positive dot product.
        EXPECT_NEAR(((double)out.x * v.y - (double)out.y * v.x) / length, 0.0, 1e-6) << v.x << " " << v.y;
        EXPECT_GT((double)out.x * v.x + (double)out.y * v.y, 0);
    }
    MathVec2 out{99, 99};
    MathVec2Normalize(&out, {0, 0});
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    MathVec2 same{6, 8};
    MathVec2Normalize(&same, same);  // the output may be the operand
    EXPECT_NEAR(same.x, 0.6f, 0.006f);
    EXPECT_NEAR(same.y, 0.8f, 0.008f);
}

// A double-precision transcription of the blend: a = 0.75 t^2 - 0.25 t^3, weights (a - t/2) on
// the previous point, (1 - 2a) on the current one and (a + t/2) on the next.
TEST(Math, SplineBlendFollowsADoublePrecisionTranscription) {
    const MathVec3 p{-3, 7, 0.5f}, c{1, -2, 4}, n{6, 11, -9};
    const auto expected = [&](double t, double pv, double cv, double nv) {
        const double a = 0.75 * t * t - 0.25 * t * t * t;
        return cv * (1 - 2 * a) + pv * (a - t / 2) + nv * (a + t / 2);
    };
    for (const float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f}) {
        MathVec3 out;
        MathSplineBlend3(t, p, c, n, &out);
        EXPECT_NEAR(out.x, expected(t, p.x, c.x, n.x), 1e-5) << t;
        EXPECT_NEAR(out.y, expected(t, p.y, c.y, n.y), 1e-5) << t;
        EXPECT_NEAR(out.z, expected(t, p.z, c.z, n.z), 1e-5) << t;
    }
    // The ends and the weights at t = 0.5 (a = 0.15625): current 0.6875, previous -0.09375,
    // next 0.40625; each one a unit vector in turn gives its weight alone.
    MathVec3 out;
    MathSplineBlend3(0, p, c, n, &out);
    EXPECT_EQ(out.x, c.x);
    EXPECT_EQ(out.z, c.z);
    MathSplineBlend3(1, p, c, n, &out);
    EXPECT_EQ(out.x, n.x);
    EXPECT_EQ(out.y, n.y);
    const MathVec3 zero{0, 0, 0}, one{1, 1, 1};
    MathSplineBlend3(0.5f, zero, one, zero, &out);
    EXPECT_EQ(out.x, 0.6875f);
    MathSplineBlend3(0.5f, one, zero, zero, &out);
    EXPECT_EQ(out.y, -0.09375f);
    MathSplineBlend3(0.5f, zero, zero, one, &out);
    EXPECT_EQ(out.z, 0.40625f);
}
