/*
 * Checks the transform stacks against matrices worked out separately in the tests. One test runs a
 * long random mix of operations beside a double-precision model and compares the top after each
 * step; the others use chosen or random inputs for stack limits, refused arguments, snapshot
 * lifetime, field-of-view formulas and projection round trips. The stacks are global state that
 * outlives a test, so the fixture resets them before and after each one. Matrices are three rows
 * of four with the translation in column 3, and a new operation multiplies on the right of the
 * current top.
 */
#include "Engine/Gr/GrTrans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Engine/Gr/GrView.h"
#include "Tests/Engine/Gr/GrTestUtil.h"
#include "Tests/Support/GrFake.h"

namespace GrTransTests {

namespace {

using GrTest::DMat;
using GrTest::MaxDiff;
using GrTest::Uniform;

constexpr float PI = 3.14159265f;

class GrTrans : public ::testing::Test {
protected:
    void SetUp() override { GrTest::ResetTransforms(); }
    void TearDown() override { GrTest::ResetTransforms(); }
};

// Model of one stack in double precision: the top and the matrices saved per push level.
struct StackModel {
    DMat top = DMat::Identity();
    // For k above 0, saved[k] is the top at the moment level k was entered. saved[0] stays
    // identity, which is what a restore that runs down to level 0 yields. The size is therefore
    // the push level plus one, and the list is never empty.
    std::vector<DMat> saved{DMat::Identity()};
};

// Builds the rotation from a unit axis and an angle. The sine term is positive in row 0, column 1,
// so a quarter turn about z has the rows {0, 1, 0} and {-1, 0, 0} and takes x to -y. The model of
// GrTransformRotate below uses the same sign.
void RigidRows(std::mt19937& rng, float rows[3][4], float scale) {
    const GrVec3 a = GrTest::RandomUnit(rng);
    const float ang = Uniform(rng, -PI, PI), c = std::cos(ang), s = std::sin(ang), t = 1 - c;
    const float r[3][3] = {{c + t * a.x * a.x, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y},
                           {t * a.x * a.y - s * a.z, c + t * a.y * a.y, t * a.y * a.z + s * a.x},
                           {t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, c + t * a.z * a.z}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            rows[i][j] = r[i][j] * scale;
        // The translation is not multiplied by scale: a point is rotated and scaled first, then
        // moved by up to 5 on each axis.
        rows[i][3] = Uniform(rng, -5, 5);
    }
}

// Exactly uniform, or far enough from it to carry the non-uniform flag: the rigid inverses
// treat a nearly uniform scale as uniform.
GrVec3 RandomScale(std::mt19937& rng) {
    const float a = Uniform(rng, 0.5f, 2);
    if (rng() & 1)
        return {a, a, a};
    GrVec3 s = {a, Uniform(rng, 0.5f, 2), Uniform(rng, 0.5f, 2)};
    // Scales that are nearly equal by chance are pushed apart. For example {1, 1.05, 1.02} gives
    // 0.0025 + 0.0009 = 0.0034, below 0.01, so y becomes 1.5. After the change the first
    // difference alone contributes 0.25, well clear of the limit.
    if ((s.x - s.y) * (s.x - s.y) + (s.y - s.z) * (s.y - s.z) < 0.01f)
        s.y = s.x + 0.5f;
    return s;
}

// Each step picks a transform and an operation, replaces the operation where the state does not
// allow it, then applies it to the real stack and to the model. The replacement rules run in order
// and later ones see the result of earlier ones, so a new rule must not bring back an operation
// that an earlier one excluded. The fixed seed makes a failing step number reproducible.
TEST_F(GrTrans, RandomOperationSequencesMatchADoubleModel) {
    GrFake::ScopedDevice device;
    std::mt19937 rng(77);
    // The models start at identity on level 0, matching the stacks as SetUp leaves them.
    StackModel model[GR_TRANSFORMS];
    u32 inverseChecks = 0;
    for (int step = 0; step < 100000; ++step) {
        const u32 t = rng() % GR_TRANSFORMS;
        StackModel& mo = model[t];
        // This is a copy taken before the operation, so the pop and restore counts below are
        // bounded by the level that the operation starts from.
        const GrTransformState st = GrTransformGetState(t);
        u32 op = rng() % 18;
        // Keep inside the limits: 96 matrices, 30 levels.
        if (st.matrixIndex >= 90)
            op = st.pushIndex ? 3 : 0;
        // The margin is wider than needed: 29 pushes fit, and none is made from level 28 upward.
        if (op == 2 && st.pushIndex >= 28)
            op = 3;
        // Pop, restore and PopInvert need a level to work on. Turning them into a push at level 0
        // also makes sure that levels get built up.
        if ((op == 3 || op == 4 || op == 17) && st.pushIndex == 0)
            op = 2;
        // Float error grows with the projection's condition: start over before it gets large,
        // so that no badly conditioned matrix is ever saved by a push.
        if (t == GR_TRANSFORM_PROJECTION &&
            DMat::From(*GrTransformGetInverseProjection()).Norm() * DMat::From(*GrTransformGetMatrix(t)).Norm() > 200)
            op = 0;
        // The view takes rigid operations only; the projection's kept inverse follows every
        // operation but LoadMatrix and Remove.
        const bool view = t == GR_TRANSFORM_VIEW;
        // Scales and projections are refused on the view, so they become a rigid multiply there.
        if (view && (op == 7 || op == 8 || op == 9 || op == 12 || op == 13 || op == 14))
            op = 5;
        if (t == GR_TRANSFORM_PROJECTION && (op == 1 || op == 15))
            op = 0;
        // Operations that multiply only fill in rhs, and the product is formed once after the
        // switch. Those that replace the top or change the level set it themselves and clear
        // multiply.
        DMat rhs = DMat::Identity();
        bool multiply = true;
        // Stays 1 except for PopInvert, where it widens the tolerances for the loss of precision
        // in an inversion.
        double conditioning = 1;
        switch (op) {
            case 0:
                // Only the top is replaced. The saved levels stay, so a later pop still returns to
                // the matrix from before its push.
                GrTransformLoadIdentity(t);
                mo.top = DMat::Identity();
                multiply = false;
                break;
            case 1: {
                float rows[3][4];
                // The view can get here too, so it may carry a uniform scale of 0.5 to 2 although
                // its multiplications are rigid. The model of the inverse view therefore uses a
                // full inverse rather than a transpose.
                RigidRows(rng, rows, Uniform(rng, 0.5f, 2));
                CGrMatrix m;
                m.SetRows(rows);
                m.flags |= GR_MATRIX_ROTATION;
                GrTransformLoadMatrix(t, m);
                mo.top = DMat::From(m);
                multiply = false;
                break;
            }
            case 2:
                GrTransformPush(t);
                mo.saved.push_back(mo.top);
                multiply = false;
                break;
            case 3: {
                const u32 n = 1 + rng() % std::min<u32>(2, (u32)st.pushIndex);
                GrTransformPop(t, n);
                // Popping n levels brings back the matrix saved on entry to the lowest level left.
                // With saved = {I, A, B} and n = 2, level is 0, the top becomes A and only {I}
                // remains.
                const size_t level = mo.saved.size() - 1 - n;
                mo.top = mo.saved[level + 1];
                mo.saved.resize(level + 1);
                multiply = false;
                break;
            }
            case 4: {
                const u32 n = 1 + rng() % std::min<u32>(2, (u32)st.pushIndex + 1);
                GrTransformRestore(t, n);
                // The current top is pushed first so that the index arithmetic matches a pop, but
                // saved[level] is taken instead of saved[level + 1]. With {I, A, B} and top T the
                // list becomes {I, A, B, T}; n = 1 gives B and keeps both levels, n = 2 gives A
                // and leaves one level. From level 1, n = 2 reaches saved[0], the identity.
                mo.saved.push_back(mo.top);
                const size_t level = mo.saved.size() - 1 - n;
                mo.top = mo.saved[level];
                mo.saved.resize(level + 1);
                multiply = false;
                break;
            }
            case 5: {
                float rows[3][4];
                // A scale of 1 keeps this rigid, which is what lets it stand in for the operations
                // that the view refuses.
                RigidRows(rng, rows, 1);
                GrTransformMultiply(t, rows);
                rhs = DMat::FromRows(rows);
                break;
            }
            case 6: {
                const GrVec3 p = {Uniform(rng, -5, 5), Uniform(rng, -5, 5), Uniform(rng, -5, 5)};
                GrTransformTranslate(t, p);
                rhs = DMat{{{1, 0, 0, p.x}, {0, 1, 0, p.y}, {0, 0, 1, p.z}}};
                break;
            }
            case 7: {
                const GrVec3 s = RandomScale(rng);
                GrTransformScale(t, s);
                rhs = DMat{{{s.x, 0, 0, 0}, {0, s.y, 0, 0}, {0, 0, s.z, 0}}};
                break;
            }
            case 8: {
                const float s = Uniform(rng, 0.5f, 2);
                GrTransformScaleUniform(t, s);
                rhs = DMat{{{s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0}}};
                break;
            }
            case 9: {
                const GrVec3 s = RandomScale(rng);
                const GrVec3 p = {Uniform(rng, -5, 5), Uniform(rng, -5, 5), Uniform(rng, -5, 5)};
                GrTransformScaleTranslate(t, s, p);
                // The scale applies to the point before the translation, so p is not scaled.
                rhs = DMat{{{s.x, 0, 0, p.x}, {0, s.y, 0, p.y}, {0, 0, s.z, p.z}}};
                break;
            }
            case 10: {
                const GrVec3 a = GrTest::RandomUnit(rng);
                const float ang = Uniform(rng, -PI, PI);
                GrTransformRotate(t, ang, a);
                // ang is a float, so the cosine and sine are computed in float and only then
                // widened. The products are in double, and the tolerance covers the difference.
                const double c = std::cos(ang), s = std::sin(ang), k = 1 - c;
                const double x = a.x, y = a.y, z = a.z;
                rhs = DMat{{{c + k * x * x, k * x * y + s * z, k * x * z - s * y, 0},
                            {k * x * y - s * z, c + k * y * y, k * y * z + s * x, 0},
                            {k * x * z + s * y, k * y * z - s * x, c + k * z * z, 0}}};
                break;
            }
            case 11: {
                const GrVec3 e = {Uniform(rng, -5, 5), Uniform(rng, -5, 5), Uniform(rng, -5, 5)};
                GrVec3 dir = GrTest::RandomUnit(rng);
                // A direction close to the up vector makes the cross product below nearly vanish
                // and its normalised result meaningless, so steep directions are replaced by the x
                // axis.
                if (std::fabs(dir.z) > 0.9f)
                    dir = {1, 0, 0};
                GrTransformLookAt(t, e, GrVecAdd(e, dir), {0, 0, 1});
                const GrVec3 f = GrVecNormalize(dir);
                // The rows are the right, up and forward axes. Subtracting the dot product with e
                // in each row sends the eye to the origin, and the distance ahead of the eye
                // becomes z.
                const GrVec3 r = GrVecNormalize(GrVecCross({0, 0, 1}, f));
                const GrVec3 v = GrVecNormalize(GrVecCross(f, r));
                rhs = DMat{{{r.x, r.y, r.z, -GrVecDot(e, r)}, {v.x, v.y, v.z, -GrVecDot(e, v)},
                            {f.x, f.y, f.z, -GrVecDot(e, f)}}};
                break;
            }
            case 12: {
                const float d = Uniform(rng, 1, 10), w = Uniform(rng, 1, 4), h = Uniform(rng, 1, 4);
                const float x0 = Uniform(rng, -2, 0), y0 = Uniform(rng, -2, 0);
                GrTransformPerspective(t, {x0, y0, x0 + w, y0 + h}, d);
                // The third row yields q = z / d, the divisor, and the off-centre term sits in the
                // depth column so that it grows with distance. With x0 = -1, w = 4 and d = 10 the
                // first row is {0.5, 0, -0.05, 0}: at z = 10, x = 3 gives 1.5 - 0.5 = 1 and x = -1
                // gives -1.
                rhs = DMat{{{2.0 / (double)w, 0, -((double)x0 + (double)(x0 + w)) / ((double)w * d), 0},
                            {0, 2.0 / (double)h, -((double)y0 + (double)(y0 + h)) / ((double)h * d), 0},
                            {0, 0, 1.0 / d, 0}}};
                break;
            }
            case 13: {
                const float d = Uniform(rng, 1, 10), w = Uniform(rng, 1, 4), h = Uniform(rng, 1, 4);
                const float x0 = Uniform(rng, -2, 0), y0 = Uniform(rng, -2, 0);
                GrTransformOrtho(t, {x0, y0, x0 + w, y0 + h}, d);
                // Without a perspective divide the centre offset is constant, so it goes into
                // column 3 instead of the depth column.
                const double x1 = x0 + w, y1 = y0 + h;
                rhs = DMat{{{2.0 / w, 0, 0, -(x0 + x1) / w}, {0, 2.0 / h, 0, -(y0 + y1) / h}, {0, 0, 1.0 / d, 0}}};
                break;
            }
            case 14: {
                const GrRectF S = {0, 0, Uniform(rng, 1, 4), Uniform(rng, 1, 4)};
                const GrRectF D = {Uniform(rng, -2, 0), Uniform(rng, -2, 0), Uniform(rng, 1, 4), Uniform(rng, 1, 4)};
                const float off[2] = {Uniform(rng, -1, 1), Uniform(rng, -1, 1)};
                const float sc[2] = {Uniform(rng, 0.5f, 2), Uniform(rng, 0.5f, 2)};
                const bool inDepth = rng() & 1;
                GrTransformMapRect(t, S, D, off, sc, inDepth);
                // The scale is the ratio of the rectangle sizes times sc, and the shift is the
                // distance between their centres plus off. For S from 0 to 2, D from -1 to 4, sc =
                // 1 and off = 0.25, sx is 2.5 and ox is (3 - 2) / 2 + 0.25 = 0.75.
                const double sx = (D.x1 - D.x0) / (S.x1 - S.x0) * sc[0], sy = (D.y1 - D.y0) / (S.y1 - S.y0) * sc[1];
                const double ox = ((D.x0 + D.x1) - (S.x0 + S.x1)) / 2.0 + off[0];
                const double oy = ((D.y0 + D.y1) - (S.y0 + S.y1)) / 2.0 + off[1];
                rhs = DMat{{{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, 1, 0}}};
                // In depth mode the shift goes into column 2 and is multiplied by z, so it stays
                // constant after a divide by depth.
                rhs.m[0][inDepth ? 2 : 3] = ox;
                rhs.m[1][inDepth ? 2 : 3] = oy;
                break;
            }
            case 15: {
                // Removing the translation or the whole linear part is exact; the other masks
                // take row lengths from the table square root and leave flags that only
                // approximate the result (covered by the matrix tests).
                static constexpr u32 masks[3] = {1, 6, 7};
                const u32 mask = masks[rng() % 3];
                GrTransformRemove(t, mask);
                // The model takes over the stack's own result, so the comparison after the switch
                // cannot differ for this operation. Later steps continue from that matrix.
                mo.top = DMat::From(*GrTransformGetMatrix(t));
                multiply = false;
                break;
            }
            case 16: {
                GrTransformMultiplyInverseView(t);
                // For the view itself this is the inverse of its own top, so the product comes out
                // as identity.
                rhs = model[GR_TRANSFORM_VIEW].top.Inverse();
                break;
            }
            case 17: {
                const DMat inv = mo.top.Inverse();
                // An inverse loses precision with the matrix's condition.
                conditioning = (1 + inv.Norm()) * (1 + mo.top.Norm());
                GrTransformPopInvert(t);
                // With the top equal to S * X, where S was saved by the push, the inverse is X^-1
                // * S^-1. Multiplying by S on the right cancels S and leaves X^-1, the undoing of
                // what was added since the push.
                mo.top = inv * mo.saved.back();
                mo.saved.pop_back();
                multiply = false;
                break;
            }
        }
        if (multiply)
            mo.top = mo.top * rhs;
        const CGrMatrix& top = *GrTransformGetMatrix(t);
        // The allowed error grows with the size of the matrix: a norm of 9 gives 2e-4 * 10 = 2e-3
        // when conditioning is 1.
        const double tol = 2e-4 * (1 + mo.top.Norm()) * conditioning;
        ASSERT_LT(MaxDiff(top, mo.top), tol) << "step " << step << " op " << op << " transform " << t;
        mo.top = DMat::From(top);  // keep the model from drifting with float rounding
        ASSERT_EQ((size_t)GrTransformGetState(t).pushIndex + 1, mo.saved.size());
        // The projection keeps its inverse beside the stack, and the two must still multiply to
        // identity after pushes, pops and restores as well as after multiplications.
        if (t == GR_TRANSFORM_PROJECTION) {
            const CGrMatrix& inv = *GrTransformGetInverseProjection();
            const DMat id = DMat::From(inv) * DMat::From(top);
            ASSERT_LT(MaxDiff(CGrMatrix::Product(inv, top), DMat::Identity()),
                      1e-4 * (1 + DMat::From(inv).Norm()) * (1 + mo.top.Norm()) * conditioning)
                << "step " << step << " op " << op << " " << id.m[0][0];
            ++inverseChecks;
        }
    }
    // With five transforms about 100000 / 5 = 20000 steps hit the projection. The lower bound
    // fails the test if the inverse check is no longer reached.
    EXPECT_GT(inverseChecks, 15000u);
}

// Index checks show when an operation takes a new matrix slot and when it overwrites the current
// one. At level 0 each multiplication takes a new slot; above it, only the first one after a push
// does.
TEST_F(GrTrans, StackLimitsAndCopyOnWrite) {
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    EXPECT_EQ(GrTransformGetState(GR_TRANSFORM_WORLD).matrixIndex, 1);
    // 94 further multiplications fit (the last writes index 95); the 95th does not.
    for (int i = 0; i < 94; ++i)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(GrTransformGetState(GR_TRANSFORM_WORLD).matrixIndex, 95);
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1), "");
    // The death test runs in a child process, so this process still stands at index 95. Loading
    // identity at level 0 makes room again for the steps below.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);

    // 29 pushes fit, the 30th does not; a pop of 0 or past level 0 asserts.
    for (int i = 0; i < 29; ++i)
        GrTransformPush(GR_TRANSFORM_TEXTURE1);
    EXPECT_DEATH(GrTransformPush(GR_TRANSFORM_TEXTURE1), "");
    // One call drops all 29 levels, which leaves level 0 for the two refused pops.
    GrTransformPop(GR_TRANSFORM_TEXTURE1, 29);
    EXPECT_DEATH(GrTransformPop(GR_TRANSFORM_TEXTURE1, 0), "");
    EXPECT_DEATH(GrTransformPop(GR_TRANSFORM_TEXTURE1, 1), "");

    // Push, translate, pop: the saved matrix is untouched and comes back at its index.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {1, 2, 3});
    const GrTransformState before = GrTransformGetState(GR_TRANSFORM_WORLD);
    // Copied by value, so the comparisons below cannot be affected by writes to the stack's own
    // storage.
    const CGrMatrix saved = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {5, 0, 0});  // allocates
    EXPECT_EQ(GrTransformGetState(GR_TRANSFORM_WORLD).matrixIndex, before.matrixIndex + 1);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {5, 0, 0});  // in place
    EXPECT_EQ(GrTransformGetState(GR_TRANSFORM_WORLD).matrixIndex, before.matrixIndex + 1);
    // 1 from the first translation plus 5 twice: the second write continued from the first one's
    // result.
    EXPECT_EQ(GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m[0][3], 11.0f);
    GrTransformRemove(GR_TRANSFORM_WORLD, 1);  // in place as well
    EXPECT_EQ(GrTransformGetState(GR_TRANSFORM_WORLD).matrixIndex, before.matrixIndex + 1);
    GrTransformPop(GR_TRANSFORM_WORLD);
    EXPECT_EQ(GrTransformGetState(GR_TRANSFORM_WORLD).matrixIndex, before.matrixIndex);
    EXPECT_EQ(MaxDiff(*GrTransformGetMatrix(GR_TRANSFORM_WORLD), DMat::From(saved)), 0.0);

    // Restore returns to the matrix current when the level was entered, keeping the level.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 3);
    GrTransformRestore(GR_TRANSFORM_WORLD);
    EXPECT_EQ(GrTransformGetState(GR_TRANSFORM_WORLD).pushIndex, 1);
    EXPECT_EQ(MaxDiff(*GrTransformGetMatrix(GR_TRANSFORM_WORLD), DMat::From(saved)), 0.0);

    // PopInvert leaves the inverse of what was multiplied in since the push.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 2);
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.5f, {0, 0, 1});
    GrTransformPopInvert(GR_TRANSFORM_WORLD);
    // X is twice a rotation, so its inverse is the transpose divided by 4. Its first entry is 2 *
    // cos(0.5) / 4, about 0.439.
    const float rows[3][4] = {{2 * std::cos(0.5f), 2 * std::sin(0.5f), 0, 0},
                              {-2 * std::sin(0.5f), 2 * std::cos(0.5f), 0, 0},
                              {0, 0, 2, 0}};
    const DMat X = DMat::FromRows(rows);
    EXPECT_LT(MaxDiff(*GrTransformGetMatrix(GR_TRANSFORM_WORLD), X.Inverse()), 1e-5);
    EXPECT_EQ(GrTransformGetState(GR_TRANSFORM_WORLD).pushIndex, 0);
}

// Each death test runs its statement in a child process and accepts whatever message it ends with,
// so the stacks here stay as they were. Only the two mirrored texture scales at the end act on
// this process.
TEST_F(GrTrans, BadArgumentsAssert) {
    const GrRectF rc = {-1, -1, 1, 1};
    const float off[2] = {0, 0}, sc[2] = {1, 1};
    // A transform index past the five is refused by every operation.
    EXPECT_DEATH(GrTransformPerspective(GR_TRANSFORMS, rc, 10), "");
    EXPECT_DEATH(GrTransformOrtho(GR_TRANSFORMS, rc, 10), "");
    EXPECT_DEATH(GrTransformLookAt(GR_TRANSFORMS, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}), "");
    EXPECT_DEATH(GrTransformRotate(GR_TRANSFORMS, 1, {0, 0, 1}), "");
    EXPECT_DEATH(GrTransformMapRect(GR_TRANSFORMS, rc, rc, off, sc, false), "");
    EXPECT_DEATH(GrTransformMultiplyInverseView(GR_TRANSFORMS), "");
    EXPECT_DEATH(GrTransformPush(7), "");
    // The view takes no perspective or scale; axes and up vectors must be unit.
    EXPECT_DEATH(GrTransformPerspective(GR_TRANSFORM_VIEW, rc, 10), "");
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_VIEW, 2), "");
    EXPECT_DEATH(GrTransformRotate(GR_TRANSFORM_WORLD, 1, {0, 0, 1.1f}), "");
    EXPECT_DEATH(GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {1, 0, 0}, {0, 0, 1.02f}), "");
    EXPECT_DEATH(GrTransformScale(GR_TRANSFORM_WORLD, {1, -1, 1}), "");
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_WORLD, 10000), "");
    // The field-of-view types run from 0 to 2, so 3 is refused, both as the type of a projection
    // and as the target of a conversion.
    EXPECT_DEATH(GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1, 10, 1, 3), "");
    EXPECT_DEATH(GrTransformConvertFov(1, 1, 0, 3), "");
    // Texture transforms may mirror.
    GrTransformScale(GR_TRANSFORM_TEXTURE1, {-1, 1, 1});
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, -1);
}

// Runs each operation on each transform that accepts it and checks whether GrTransformGetView
// still returns the same object afterwards.
TEST_F(GrTrans, OnlyProjectionAndViewOperationsDropTheSnapshot) {
    GrFake::ScopedDevice device;
    const GrRectF rc = {-1, -1, 1, 1};
    const float off[2] = {0, 0}, sc[2] = {1, 1};
    // onView is false for the operations that assert on the view, and the loop skips those there.
    struct Op {
        const char* name;
        void (*run)(u32 t);
        bool onView;
    };
    // The lambdas must not capture in order to convert to plain function pointers. Static locals
    // can be used in them without a capture.
    static const GrRectF s_rc = rc;
    static const float* s_off = off;
    static const float* s_sc = sc;
    const Op ops[] = {
        {"identity", [](u32 t) { GrTransformLoadIdentity(t); }, true},
        {"push", [](u32 t) { GrTransformPush(t); }, true},
        {"pop", [](u32 t) { GrTransformPop(t); }, true},
        {"restore", [](u32 t) { GrTransformRestore(t); }, true},
        {"translate", [](u32 t) { GrTransformTranslate(t, {1, 0, 0}); }, true},
        {"rotate", [](u32 t) { GrTransformRotate(t, 1, {0, 0, 1}); }, true},
        {"lookat", [](u32 t) { GrTransformLookAt(t, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}); }, true},
        {"remove", [](u32 t) { GrTransformRemove(t, 1); }, true},
        {"inverseview", [](u32 t) { GrTransformMultiplyInverseView(t); }, true},
        {"scale", [](u32 t) { GrTransformScaleUniform(t, 2); }, false},
        {"perspective", [](u32 t) { GrTransformPerspective(t, s_rc, 10); }, false},
        {"maprect", [](u32 t) { GrTransformMapRect(t, s_rc, s_rc, s_off, s_sc, false); }, false},
    };
    for (u32 t = 0; t < GR_TRANSFORMS; ++t) {
        for (const Op& op : ops) {
            if (t == GR_TRANSFORM_VIEW && !op.onView)
                continue;
            GrTest::ResetTransforms();
            // A push on the projection or view drops the snapshot itself, so it has to come before
            // the snapshot is taken.
            GrTransformPush(t);  // so that pop and restore have a level
            CGrView* v = GrTransformGetView();
            // Without this extra reference the dropped snapshot could be recycled for the next
            // build, and the pointer comparison would then miss the change.
            v->IncRef();  // as a model would
            op.run(t);
            const bool dropped = GrTransformGetView() != v;
            // Relies on the projection and the view having the lowest transform indices.
            EXPECT_EQ(dropped, t <= GR_TRANSFORM_VIEW) << op.name << " on " << t;
            GrTransformReleaseView(v);
        }
    }
    // Loading a matrix or reading the top keeps the snapshot.
    CGrView* v = GrTransformGetView();
    GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    GrTransformLoadMatrix(GR_TRANSFORM_VIEW, GR_MATRIX_IDENTITY);
    EXPECT_EQ(GrTransformGetView(), v);
}

TEST_F(GrTrans, FieldOfViewTypesAndScreenAspect) {
    GrFake::ScopedDevice device;
    // Type 0 clamps the aspect inside the square root only.
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, PI / 2, 100, 2.0f, GR_PERSPECTIVE_DIAGONAL);
    // Half of PI / 2 has a tangent of 1, so the half diagonal equals the depth, 100. The clamped
    // aspect gives hy = 100 / 2.04, about 49.0, while hx still uses the full aspect of 2, about
    // 98.1.
    const double hy = 100.0 / std::sqrt(1.777778 * 1.777778 + 1), hx = hy * 2;
    const CGrMatrix& p = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    EXPECT_NEAR(p.m[0][0], 1 / hx, 1e-6);
    EXPECT_NEAR(p.m[1][1], 1 / hy, 1e-6);
    EXPECT_EQ(p.flags, (u32)(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE));
    float tangents[2];
    GrTransformGetFovTangents(tangents);
    EXPECT_NEAR(tangents[0], hx / 100, 1e-5);
    EXPECT_NEAR(tangents[1], hy / 100, 1e-5);

    // The screen form takes the aspect from metrics 10 and 11, or 1 when either is 0.
    GrFake::DeviceSetMetric(device.Get(), GR_METRIC_WIDTH, 1600);
    GrFake::DeviceSetMetric(device.Get(), GR_METRIC_HEIGHT, 800);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFovScreen(GR_TRANSFORM_PROJECTION, PI / 2, 10, GR_PERSPECTIVE_VERTICAL);
    // 1600 by 800 is an aspect of 2, so the horizontal scale is half the vertical one.
    EXPECT_NEAR(p.m[0][0] * 2, p.m[1][1], 1e-6);
    GrFake::DeviceSetMetric(device.Get(), GR_METRIC_HEIGHT, 0);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFovScreen(GR_TRANSFORM_PROJECTION, PI / 2, 10, GR_PERSPECTIVE_VERTICAL);
    const CGrMatrix& q = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    EXPECT_FLOAT_EQ(q.m[0][0], q.m[1][1]);

    // Conversions round-trip between every pair of types.
    std::mt19937 rng(5);
    for (int i = 0; i < 1000; ++i) {
        // The angles are in radians and stay below PI, where the tangent of the half angle is
        // still finite. The aspects go past 16:9 on purpose.
        const float a = Uniform(rng, 0.1f, 2.5f), k = Uniform(rng, 0.5f, 21.0f / 9.0f);
        for (u32 from = 0; from < 3; ++from)
            for (u32 to = 0; to < 3; ++to) {
                const float b = GrTransformConvertFov(a, k, from, to);
                ASSERT_NEAR(GrTransformConvertFov(b, k, to, from), a, 2e-6f * 4) << from << to;
            }
        // The converted angle builds the same frustum (no clamping of the aspect).
        if (k <= 1.777778f) {
            GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, a, 10, k, GR_PERSPECTIVE_VERTICAL);
            const float sx = GrTransformGetMatrix(GR_TRANSFORM_PROJECTION)->m[0][0];
            GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
            // Types 2 and 0 are the vertical and diagonal ones used on either side. The aspect
            // limit above matters because the diagonal form clamps wider aspects, which would give
            // another frustum.
            GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, GrTransformConvertFov(a, k, 2, 0), 10, k,
                                      GR_PERSPECTIVE_DIAGONAL);
            ASSERT_NEAR(GrTransformGetMatrix(GR_TRANSFORM_PROJECTION)->m[0][0], sx, 1e-4 * sx);
        }
    }
}

TEST_F(GrTrans, ProjectionAndUnprojectionRoundTrips) {
    GrFake::ScopedDevice device;
    std::mt19937 rng(99);
    for (int i = 0; i < 1000; ++i) {
        const GrTest::Camera cam = GrTest::RandomCamera(rng, false);
        GrTest::ApplyCamera(cam);
        const float d = cam.depth;
        // z/w is 0 on the near plane and 1 on the far rectangle.
        float pts[2][4] = {{0, 0, d / 1024, 1}, {d * 0.3f, -d * 0.2f, d, 1}};
        GrTransformProjectPoints(2, pts);
        ASSERT_NEAR(pts[0][2] / pts[0][3], 0, 1e-5);
        ASSERT_NEAR(pts[1][2] / pts[1][3], 1, 1e-5);

        // A world point inside the frustum projects to a screen position whose ray meets it.
        const DMat clip = GrTest::ClipOf();
        const DMat inv = clip.Inverse();
        // q is the perspective divisor, depth over far depth, so it runs from the near plane to
        // the far rectangle. Multiplying the screen position by q undoes the divide: sx = 0.4 at q
        // = 0.5 gives a clip x of 0.2, and 0.2 / 0.5 is 0.4 again.
        const double q = Uniform(rng, 1.0f / 1024, 1);
        const double sx = Uniform(rng, -1, 1), sy = Uniform(rng, -1, 1);
        const auto w = inv.Apply(sx * q, sy * q, q);
        GrVec3 view = {(float)w[0], (float)w[1], (float)w[2]};
        // Works in place: view holds the world point before the call and the camera-space point
        // after it, which is what GrTransformProjectPoints takes.
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &view);
        float proj[1][4] = {{view.x, view.y, view.z, 1}};
        GrTransformProjectPoints(1, proj);
        const float px = proj[0][0] / proj[0][3], py = proj[0][1] / proj[0][3];
        GrVec3 nearP, farP, dir;
        GrTransformUnprojectRayPoint(&nearP, px, py, false);
        GrTransformUnprojectRayPoint(&farP, px, py, true);
        GrTransformUnprojectRayDirection(&dir, px, py);
        const double ax = farP.x - nearP.x, ay = farP.y - nearP.y, az = farP.z - nearP.z;
        const double len = std::sqrt(ax * ax + ay * ay + az * az);
        // The distance from the point to the line through both ray points is the length of the
        // cross product divided by the length of the line's direction.
        const double bx = w[0] - nearP.x, by = w[1] - nearP.y, bz = w[2] - nearP.z;
        const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
        const double dist = std::sqrt(cx * cx + cy * cy + cz * cz) / len;
        ASSERT_LT(dist, 1e-4 * d) << "camera " << i;
        // The unit direction points along the same ray (table square root).
        ASSERT_NEAR((dir.x * ax + dir.y * ay + dir.z * az) / len, 1, 0.01);
    }
}

TEST_F(GrTrans, UnprojectingTheCentreGivesTheNearAndFarPoints) {
    GrFake::ScopedDevice device;
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, {-50, -30, 50, 30}, 1000);
    // The camera looks along world y, so depth ahead of the eye can be read as p.y - 20.
    GrTransformLookAt(GR_TRANSFORM_VIEW, {10, 20, 30}, {10, 120, 30}, {0, 0, 1});
    GrVec3 p;
    GrTransformUnprojectRayPoint(&p, 0, 0, false);
    EXPECT_NEAR(p.y - 20, 1000.0 / 1024, 1e-4);
    EXPECT_NEAR(p.x, 10, 1e-4);
    GrTransformUnprojectRayPoint(&p, 0, 0, true);
    EXPECT_NEAR(p.y - 20, 1000, 1e-2);
    // Inverse point transforms on the projection go through the kept inverse.
    GrVec3 s = {0.5f, 0.5f, 1};
    GrTransformPoints(GR_TRANSFORM_PROJECTION, true, 1, &s);
    EXPECT_NEAR(s.x, 25, 1e-3);
    EXPECT_NEAR(s.z, 1000, 1e-2);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &s);
    EXPECT_NEAR(s.x, 0.5, 1e-6);
    // A direction ignores the eye position: world y becomes camera z with length 1, where a point
    // at {0, 1, 0} would get z = 1 - 20 = -19.
    GrVec3 v = {0, 1, 0};
    GrTransformVectors(GR_TRANSFORM_VIEW, false, 1, &v);
    EXPECT_NEAR(v.z, 1, 1e-6);
    GrTransformVectors(GR_TRANSFORM_VIEW, true, 1, &v);
    EXPECT_NEAR(v.y, 1, 1e-6);
}

}  // namespace

}  // namespace GrTransTests
