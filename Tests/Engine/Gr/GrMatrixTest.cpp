/*
 * Checks affine matrices of three rows and four columns, with the translation in column 3, against
 * slower references. Plain scalar formulas must agree with the inverses bit for bit,
 * double-precision matrices must agree within tolerances scaled by their norms, and small cases
 * are worked by hand. The flags stored beside the entries steer several operations, so some
 * helpers set them by hand while others let SetRows derive them. The random tests use fixed seeds,
 * so a failing iteration comes up again on the next run.
 */
#include "Engine/Gr/GrMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Tests/Engine/Gr/GrTestUtil.h"

namespace GrMatrixTests {

namespace {

using GrTest::DMat;
using GrTest::MaxDiff;
using GrTest::Uniform;

// Stores the flags exactly as given, without deriving them from the entries, so a test can pair a
// matrix with flags that its entries would not produce.
CGrMatrix Rows(const float rows[3][4], u32 flags) {
    CGrMatrix m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = rows[r][c];
    m.flags = flags;
    return m;
}

// Goes through SetRows, so the flags follow from the scales: Diag(1, 2, 3) comes out marked as
// non-uniform, which the death test relies on.
CGrMatrix Diag(float a, float b, float c) {
    const float rows[3][4] = {{a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, c, 0}};
    CGrMatrix m;
    m.SetRows(rows);
    return m;
}

TEST(GrMatrix, SetRowsDerivesFlagsFromSquaredRowLengths) {
    struct Case {
        float s0, s1, s2;
        bool offDiagonal;
        u32 flags;
    } cases[] = {
        {1.009f, 1.009f, 1.009f, false, 0},
        {1.011f, 1.011f, 1.011f, false, GR_MATRIX_SCALE},
        {1.0f, 1.02f, 1.0f, false, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
        {4.0f, 4.0f, 4.0f, false, GR_MATRIX_SCALE},
        {1.0f, 1.0f, 1.0f, true, GR_MATRIX_ROTATION},
    };
    // The first two cases bracket the tolerance: a squared length of 1.009 still counts as unit,
    // while 1.011 counts as scale. The translations 5, 6 and 7 must have no influence on the
    // flags.
    for (const Case& c : cases) {
        // The cases give squared lengths, so the diagonal takes their roots.
        float rows[3][4] = {{std::sqrt(c.s0), 0, 0, 5}, {0, std::sqrt(c.s1), 0, 6}, {0, 0, std::sqrt(c.s2), 7}};
        if (c.offDiagonal) {
            // A rotation about z by 90 degrees keeps the row lengths.
            rows[0][0] = 0, rows[0][1] = -1, rows[1][0] = 1, rows[1][1] = 0;
        }
        CGrMatrix m;
        m.SetRows(rows);
        EXPECT_EQ(m.flags, c.flags) << c.s0 << " " << c.s1 << " " << c.s2;
    }
    const float rows2d[2][3] = {{2, 0, 1}, {0, 2, 1}};
    CGrMatrix m;
    m.SetRows2d(rows2d);
    // The x and y rows have length 2 and the z row filled in has length 1, yet the scale counts as
    // uniform: the z row is left out of the comparison.
    EXPECT_EQ(m.flags, (u32)GR_MATRIX_SCALE);
    EXPECT_EQ(m.m[2][2], 1.0f);
    EXPECT_EQ(m.m[0][3], 1.0f);
}

TEST(GrMatrix, InvertTakesMirrorsAndZeroesOnlySingularMatrices) {
    struct Case {
        float a, b, c;
        bool zero;
    } cases[] = {
        {-1, 1, 1, false},         // a mirror: det -1
        {1, 1, 1e-8f, true},       // det exactly 1e-8 is not above it
        {1, 1, 2e-8f, false},      //
        {-1, 1, 1e-8f, true},      // |det| 1e-8
        {0, 1, 1, true},           // singular
        {2, -3, 4, false},
    };
    for (const Case& c : cases) {
        CGrMatrix m = Diag(c.a, c.b, c.c);
        // Set after Diag, so that the singular cases also show the translation being zeroed.
        m.m[0][3] = 3, m.m[1][3] = -2, m.m[2][3] = 1;
        const u32 flags = m.flags;
        CGrMatrix inv = m;
        inv.Invert();
        // The flags survive even when the entries are zeroed, so they cannot tell a caller that
        // the inversion failed.
        EXPECT_EQ(inv.flags, flags);
        if (c.zero) {
            EXPECT_EQ(MaxDiff(inv, DMat{}), 0.0) << c.a << " " << c.c;
        } else {
            const CGrMatrix id = CGrMatrix::Product(inv, m);
            EXPECT_LT(MaxDiff(id, DMat::Identity()), 1e-5) << c.a << " " << c.c;
        }
    }
}

// The general inverse written out plainly, one cofactor at a time: the reference that the
// vector form must match bit for bit.
void PlainInvert(CGrMatrix* mat) {
    // Works in place, so all twelve entries are copied out before any is overwritten.
    float(&m)[3][4] = mat->m;
    const float a = m[0][0], b = m[0][1], c = m[0][2];
    const float d = m[1][0], e = m[1][1], f = m[1][2];
    const float g = m[2][0], h = m[2][1], i = m[2][2];
    const float tx = m[0][3], ty = m[1][3], tz = m[2][3];
    // The cofactors are named by their place in the inverse, already transposed: c01 is the entry
    // for row 0, column 1. Scaling them by 1 / det is all that remains.
    const float c00 = e * i - f * h, c01 = c * h - b * i, c02 = b * f - c * e;
    const float c10 = f * g - d * i, c11 = a * i - c * g, c12 = c * d - a * f;
    const float c20 = d * h - e * g, c21 = b * g - a * h, c22 = a * e - b * d;
    const float det = a * c00 + b * c10 + c * c20;
    // Written as a negated comparison so that a NaN determinant also ends in the zero matrix; a
    // test for less or equal would let it through.
    if (!(std::fabs(det) > GR_MATRIX_INVERT_MIN_DET)) {
        std::memset(m, 0, sizeof m);
        return;
    }
    // The inverse must undo the translation after the linear part, so its last column is minus the
    // inverse linear part times t.
    const float t0 = c00 * tx + c01 * ty + c02 * tz, t1 = c10 * tx + c11 * ty + c12 * tz;
    const float t2 = c20 * tx + c21 * ty + c22 * tz;
    // Multiplying by the reciprocal rounds differently from dividing by det, so the bit comparison
    // depends on this form.
    const float k = 1.0f / det;
    const float r[3][4] = {{c00 * k, c01 * k, c02 * k, -(t0 * k)},
                           {c10 * k, c11 * k, c12 * k, -(t1 * k)},
                           {c20 * k, c21 * k, c22 * k, -(t2 * k)}};
    std::memcpy(m, r, sizeof r);
}

// On the benchmark's kind of matrices (rotations, scales, translations), on random and
// near-singular ones, mirrors, huge and tiny entries and non-finite ones, the inverse equals
// the plain formula's bit for bit, flags untouched.
TEST(GrMatrix, InverseMatchesThePlainFormulaBitForBit) {
    std::mt19937 rng(80);
    std::uniform_real_distribution<float> unit(-1, 1);
    const float specials[] = {0.0f, -0.0f, 1e-4f, 1e-20f, 1e20f, 3e38f, INFINITY, NAN, 1.0f};
    for (int i = 0; i < 20000; ++i) {
        CGrMatrix m;
        // Kind 0 has entries up to 10, kind 1 up to 1000, kind 2 is nearly singular, and kind 3
        // has one entry replaced by a special value.
        const int kind = i % 4;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                m.m[r][c] = unit(rng) * (kind == 1 ? 1000.0f : 10.0f);
        // The determinant becomes a small difference of large products, where another order of
        // operations would show in the bits.
        if (kind == 2) {  // a row nearly the sum of the others
            for (int c = 0; c < 3; ++c)
                m.m[2][c] = m.m[0][c] + m.m[1][c] + unit(rng) * 1e-5f;
        } else if (kind == 3) {
            m.m[rng() % 3][rng() % 4] = specials[rng() % 9];
        }
        // Random bits in all the flags show that the general inverse neither depends on them nor
        // changes them.
        m.flags = rng();
        CGrMatrix plain = m, fast = m;
        PlainInvert(&plain);
        fast.Invert();
        // Comparing bytes tells -0 from 0 and accepts a NaN with the same bits, which comparing
        // with == would do the other way round.
        ASSERT_EQ(std::memcmp(plain.m, fast.m, sizeof plain.m), 0) << i;
        ASSERT_EQ(fast.flags, m.flags);
    }
}

// The rigid inverse written out plainly: the transpose over the squared length of row 0, and
// the translation -k R^T t. The vector form must match it bit for bit.
void PlainInvertRigid(CGrMatrix* mat) {
    float(&m)[3][4] = mat->m;
    // Row 0 stands for all three rows, so the formula inverts only rotations with a uniform scale.
    // For scale 2 the squared length is 4 and k is 0.25.
    const float k = 1.0f / (m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
    const float tx = m[0][3], ty = m[1][3], tz = m[2][3];
    // A separate result is needed, because transposing in place would read entries already
    // overwritten.
    float r[3][4];
    for (int i = 0; i < 3; ++i) {
        r[i][0] = m[0][i] * k;
        r[i][1] = m[1][i] * k;
        r[i][2] = m[2][i] * k;
        r[i][3] = -k * (m[0][i] * tx + m[1][i] * ty + m[2][i] * tz);
    }
    std::memcpy(m, r, sizeof r);
}

// Equal bits, or NaN on both sides: which NaN an operation passes on depends on the order the
// compiler gives its operands, and no caller can tell NaNs apart.
bool SameEntries(const CGrMatrix& a, const CGrMatrix& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const float x = a.m[r][c], y = b.m[r][c];
            // A NaN in b alone is caught as well, since its bits differ from those of a number.
            if (std::isnan(x) ? !std::isnan(y) : std::memcmp(&x, &y, sizeof x) != 0)
                return false;
        }
    return true;
}

// Scaled rotations with translations (the callers' matrices), arbitrary entries, huge, tiny,
// zero-length and non-finite ones: the rigid inverse equals the plain formula's bit for bit.
TEST(GrMatrix, RigidInverseMatchesThePlainFormulaBitForBit) {
    std::mt19937 rng(81);
    std::uniform_real_distribution<float> unit(-1, 1);
    const float specials[] = {0.0f, -0.0f, 1e-4f, 1e-20f, 1e20f, 3e38f, INFINITY, -INFINITY, NAN, 1.0f};
    // Counts the results that are finite in two sampled entries, so that the test cannot pass
    // merely on NaNs matching NaNs.
    int finite = 0;
    for (int i = 0; i < 20000; ++i) {
        CGrMatrix m;
        const int kind = i % 4;
        if (kind == 0) {
            // The scale s lies between 0.5 and 2.5, and the same s in all three rows keeps the
            // matrix within what a rigid inverse may take.
            const float a = unit(rng) * 3, s = 0.5f + unit(rng) + 1, c = std::cos(a) * s, n = std::sin(a) * s;
            const float rows[3][4] = {{c, -n, 0, unit(rng) * 100}, {n, c, 0, unit(rng) * 100}, {0, 0, s, unit(rng)}};
            m = Rows(rows, 0);
        } else {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    m.m[r][c] = unit(rng) * (kind == 1 ? 1000.0f : 10.0f);
            if (kind == 2)
                m.m[0][0] = m.m[0][1] = m.m[0][2] = 0.0f;  // k is infinite
            if (kind == 3)
                m.m[rng() % 3][rng() % 4] = specials[rng() % 10];
        }
        // Only flags that InvertRigid accepts are drawn; non-uniform scale or shear would stop the
        // process, as the death test shows.
        m.flags = rng() & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_ORTHOGRAPHIC);
        CGrMatrix plain = m, fast = m;
        PlainInvertRigid(&plain);
        fast.InvertRigid();
        ASSERT_TRUE(SameEntries(plain, fast)) << i;
        ASSERT_EQ(fast.flags, m.flags);
        finite += std::isfinite(fast.m[0][3]) && std::isfinite(fast.m[2][2]);
    }
    // Kind 2 has an infinite k, which leaves at most 15000 of the 20000 iterations to give finite
    // results.
    EXPECT_GT(finite, 10000);
}

TEST(GrMatrix, EdgeCasesOfRigidInverseProductsScaleAndRemoval) {
    // Uniform scale 2 with a rotation: the inverse is the transpose over 4.
    const float rows[3][4] = {{0, -2, 0, 1}, {2, 0, 0, 2}, {0, 0, 2, 3}};
    CGrMatrix m = Rows(rows, GR_MATRIX_ROTATION | GR_MATRIX_SCALE);
    CGrMatrix inv = m;
    inv.InvertRigid();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(inv.m[r][c], m.m[c][r] / 4);
    EXPECT_LT(MaxDiff(CGrMatrix::Product(inv, m), DMat::Identity()), 1e-6);
    EXPECT_EQ(inv.flags, m.flags);

    // Products OR the flags.
    const float rot[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    CGrMatrix r = Rows(rot, GR_MATRIX_ROTATION);
    // 0x3 is the rotation flag from the left factor together with the scale flag from the right
    // one.
    EXPECT_EQ(CGrMatrix::Product(r, Diag(3, 3, 3)).flags, 0x3u);

    // Remove: mask 6 leaves an identity linear part and clears 0x7; mask 1 only the translation.
    CGrMatrix s = m;
    // Added by hand so that all three low flags are set before the removal has to clear them.
    s.flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    // The mask bits are not the GR_MATRIX flags: here 1 is translation, 2 rotation and 4 scale,
    // whereas rotation and scale as flags make 0x3.
    s.Remove(6);
    EXPECT_EQ(MaxDiff(s, DMat{{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}}}), 0.0);
    EXPECT_EQ(s.flags, 0u);
    s = m;
    s.Remove(1);
    EXPECT_EQ(s.flags, m.flags);
    EXPECT_EQ(s.m[0][3], 0.0f);
    EXPECT_EQ(s.m[1][0], 2.0f);
    // Remove rotation alone keeps the row lengths on the diagonal.
    s = m;
    s.Remove(2);
    // Row 0 is (0, -2, 0), so its length 2 moves to the diagonal. The tolerance of one percent
    // leaves room for an approximate root.
    EXPECT_NEAR(s.m[0][0], 2, 0.02);
    EXPECT_EQ(s.m[0][1], 0.0f);
    EXPECT_EQ(s.flags, (u32)GR_MATRIX_SCALE);
    // Remove scale alone makes the rows unit.
    s = m;
    s.Remove(4);
    EXPECT_NEAR(s.m[0][1], -1, 0.01);
    EXPECT_EQ(s.flags, (u32)GR_MATRIX_ROTATION);

    // GetMaxScale: rows of lengths 1, 3 and 2.
    const float lens[3][4] = {{1, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 2, 0}};
    // The flags decide the answer for the same entries: with both scale flags the longest row
    // counts, with the uniform flag alone the result is row 0's length, and with no flag it is
    // exactly 1. Wrong flags therefore give a wrong scale.
    EXPECT_NEAR(Rows(lens, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE).GetMaxScale(), 3, 0.03);
    EXPECT_NEAR(Rows(lens, GR_MATRIX_SCALE).GetMaxScale(), 1, 0.01);
    EXPECT_EQ(Rows(lens, 0).GetMaxScale(), 1.0f);
}

TEST(GrMatrix, LookDirAndTranslationForms) {
    CGrMatrix v;
    // The eye is at (1, 2, 3), looking along +y with +z up. The eye maps to the origin, and a
    // point 5 units ahead of it gets z = 5.
    v.SetLookDir({1, 2, 3}, {0, 1, 0}, {0, 0, 1});
    EXPECT_EQ(v.flags, (u32)GR_MATRIX_ROTATION);
    const GrVec3 origin = v.TransformPoint({1, 2, 3});
    EXPECT_NEAR(origin.x, 0, 1e-6);
    EXPECT_NEAR(origin.z, 0, 1e-6);
    const GrVec3 ahead = v.TransformPoint({1, 7, 3});
    EXPECT_NEAR(ahead.z, 5, 1e-5);
    const GrVec3 back = v.InverseTransformPoint(ahead);
    EXPECT_NEAR(back.y, 7, 1e-5);

    CGrMatrix a = Diag(2, 2, 2), t;
    // Translate applies the offset before a, so x is scaled: 2 * 1 = 2. PreTranslate below applies
    // it after a, so z stays 3.
    t.Translate(a, {1, 2, 3});
    EXPECT_EQ(t.m[0][3], 2.0f);
    t.PreTranslate(a, {1, 2, 3});
    EXPECT_EQ(t.m[2][3], 3.0f);
}

// Negating the whole of row 0 flips the sign of the determinant, so a mirror gets a negative one.
// Without the mirror request the sign is left to chance.
DMat RandomAffine(std::mt19937& rng, bool mirror) {
    DMat d;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            d.m[r][c] = Uniform(rng, -4, 4);
    if (mirror && d.Det() > 0)
        for (int c = 0; c < 4; ++c)
            d.m[0][c] = -d.m[0][c];
    return d;
}

// Rounds the entries to float, so a reference has to be rebuilt from the result with DMat::From;
// otherwise this rounding would count as an error of the code under test.
CGrMatrix ToFloat(const DMat& d, u32 flags) {
    CGrMatrix m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = (float)d.m[r][c];
    m.flags = flags;
    return m;
}

TEST(GrMatrix, RandomProductsInversesAndInverseTransformsMatchDoublePrecision) {
    std::mt19937 rng(2024);
    for (int i = 0; i < 3000; ++i) {
        const DMat a = RandomAffine(rng, false), b = RandomAffine(rng, i & 1);
        const CGrMatrix fa = ToFloat(a, 0), fb = ToFloat(b, 0);
        const DMat exact = DMat::From(fa) * DMat::From(fb);
        // The 1 added to the norm keeps the tolerance from vanishing when the product is small.
        ASSERT_LT(MaxDiff(CGrMatrix::Product(fa, fb), exact), 1e-5 * (1 + exact.Norm()));
        float rows[3][4];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                rows[r][c] = fb.m[r][c];
        CGrMatrix mr, pr;
        // MultiplyRows gives fa times the rows, and PreMultiplyRows the rows times fa, so they are
        // checked against opposite orders.
        mr.MultiplyRows(fa, rows, 0);
        pr.PreMultiplyRows(rows, 0, fa);
        ASSERT_LT(MaxDiff(mr, exact), 1e-5 * (1 + exact.Norm()));
        ASSERT_LT(MaxDiff(pr, DMat::From(fb) * DMat::From(fa)), 1e-5 * (1 + exact.Norm()));

        // General inverse, mirrors included, when the matrix is well conditioned.
        const DMat db = DMat::From(fb);
        // Errors in an inverse grow as the determinant nears zero, so those matrices are skipped,
        // and the tolerance below grows with the norms of both the matrix and its inverse.
        if (std::fabs(db.Det()) > 0.5) {
            CGrMatrix inv = fb;
            inv.Invert();
            const DMat ref = db.Inverse();
            ASSERT_LT(MaxDiff(inv, ref), 1e-4 * (1 + ref.Norm()) * (1 + db.Norm())) << i;
        }
    }
    // Rigid inverses and inverse transforms: rotations with uniform scale and translation.
    for (int i = 0; i < 3000; ++i) {
        const GrVec3 axis = GrTest::RandomUnit(rng);
        const double angle = Uniform(rng, -3.14f, 3.14f), s = Uniform(rng, 0.1f, 10);
        const double c = std::cos(angle), sn = std::sin(angle), t = 1 - c;
        const double x = axis.x, y = axis.y, z = axis.z;
        // The axis-angle formula for a rotation, times s. The axis is a unit vector, so each row
        // has length s and the matrix meets the rigid inverse's condition.
        DMat d = {{{s * (c + t * x * x), s * (t * x * y + sn * z), s * (t * x * z - sn * y), Uniform(rng, -100, 100)},
                   {s * (t * x * y - sn * z), s * (c + t * y * y), s * (t * y * z + sn * x), Uniform(rng, -100, 100)},
                   {s * (t * x * z + sn * y), s * (t * y * z - sn * x), s * (c + t * z * z), Uniform(rng, -100, 100)}}};
        const CGrMatrix f = ToFloat(d, GR_MATRIX_ROTATION | GR_MATRIX_SCALE);
        const DMat ref = DMat::From(f).Inverse();
        CGrMatrix inv = f;
        inv.InvertRigid();
        ASSERT_LT(MaxDiff(inv, ref), 1e-5 * ref.Norm() * 10) << i;
        const GrVec3 p = {Uniform(rng, -50, 50), Uniform(rng, -50, 50), Uniform(rng, -50, 50)};
        const GrVec3 q = f.InverseTransformPoint(p);
        const auto e = ref.Apply(p.x, p.y, p.z);
        // The factor 200 leaves room for points up to 50 and translations up to 100 in each
        // coordinate.
        const double tol = 1e-5 * ref.Norm() * 200;
        ASSERT_NEAR(q.x, e[0], tol);
        ASSERT_NEAR(q.y, e[1], tol);
        ASSERT_NEAR(q.z, e[2], tol);
        const GrVec3 v = f.InverseTransformVector(p);
        const auto ev = ref.Apply(p.x, p.y, p.z);
        // A vector ignores the translation, so the reference's last column is taken off the
        // transformed point.
        ASSERT_NEAR(v.x, ev[0] - ref.m[0][3], tol);
    }
}

// The refusal goes by the flags: the entries stay the same while the flags change from derived
// non-uniform scale to shear and back. EXPECT_DEATH runs its statement in a child process, so m is
// unchanged here afterwards, and the empty pattern accepts any message.
TEST(GrMatrixDeathTest, RigidInverseRefusesNonUniformScaleAndShear) {
    CGrMatrix m = Diag(1, 2, 3);
    EXPECT_DEATH(m.InvertRigid(), "");
    m.flags = GR_MATRIX_SHEAR;
    EXPECT_DEATH(m.InvertRigid(), "");
    m.flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    EXPECT_DEATH(m.InverseTransformPoint({1, 1, 1}), "");
}

}  // namespace

}  // namespace GrMatrixTests
