/*
 * Builds, multiplies, applies and strips affine matrices, and keeps with each a word of flags
 * about its linear part. The setters work the flags out from the numbers or, for a view, from the
 * construction; products join the flags of both sides. The inverse transforms and the scale query
 * trust these flags to pick a shorter path, so a missing flag gives a wrong result. Products share
 * one four-lane routine that finishes its result before storing it, so the target may be one of
 * the operands.
 */
#include "Engine/Gr/GrMatrix.h"

#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Math.h"

namespace {

constexpr float SCALE_TOLERANCE = 0.01f;

u32 ScaleFlags3(float s0, float s1, float s2) {
    u32 f = 0;
    if (std::fabs(s0 - 1) > SCALE_TOLERANCE || std::fabs(s1 - 1) > SCALE_TOLERANCE ||
        std::fabs(s2 - 1) > SCALE_TOLERANCE) {
        f |= GR_MATRIX_SCALE;
        if (std::fabs(s0 - s1) > SCALE_TOLERANCE || std::fabs(s0 - s2) > SCALE_TOLERANCE)
            f |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
    return f;
}

float RowLengthSq(const CGrMatrix& a, int r) {
    return a.m[r][0] * a.m[r][0] + a.m[r][1] * a.m[r][1] + a.m[r][2] * a.m[r][2];
}

}  // namespace

GrVec3 GrVecNormalize(const GrVec3& v) {
    // The vector must not be zero: the factor would be infinite and the components NaN.
    const float len = std::sqrt(GrVecDot(v, v));
    return GrVecScale(v, 1.0f / len);
}

GrVec3 GrVecNormalizeFast(const GrVec3& v) {
    return GrVecScale(v, MathFastRsqrt(GrVecDot(v, v)));
}

void CGrMatrix::SetIdentity() {
    *this = GR_MATRIX_IDENTITY;
}

void CGrMatrix::SetRows(const float rows[3][4]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = rows[r][c];
    flags = 0;
    // Tested exactly, without a tolerance, so even a tiny off-diagonal term sets the flag. Shear
    // is not detected here.
    if (m[0][1] != 0 || m[0][2] != 0 || m[1][0] != 0 || m[1][2] != 0 || m[2][0] != 0 || m[2][1] != 0)
        flags |= GR_MATRIX_ROTATION;
    flags |= ScaleFlags3(RowLengthSq(*this, 0), RowLengthSq(*this, 1), RowLengthSq(*this, 2));
}

void CGrMatrix::SetRows2d(const float rows[2][3]) {
    m[0][0] = rows[0][0], m[0][1] = rows[0][1], m[0][2] = 0, m[0][3] = rows[0][2];
    m[1][0] = rows[1][0], m[1][1] = rows[1][1], m[1][2] = 0, m[1][3] = rows[1][2];
    m[2][0] = 0, m[2][1] = 0, m[2][2] = 1, m[2][3] = 0;
    flags = 0;
    if (rows[0][1] != 0 || rows[1][0] != 0)
        flags |= GR_MATRIX_ROTATION;
    // Only the two given rows are compared. A scale of 2 in x and y counts as uniform, although
    // row 2 keeps length 1.
    const float s0 = rows[0][0] * rows[0][0] + rows[0][1] * rows[0][1];
    const float s1 = rows[1][0] * rows[1][0] + rows[1][1] * rows[1][1];
    if (std::fabs(s0 - 1) > SCALE_TOLERANCE || std::fabs(s1 - 1) > SCALE_TOLERANCE) {
        flags |= GR_MATRIX_SCALE;
        if (std::fabs(s0 - s1) > SCALE_TOLERANCE)
            flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
}

void CGrMatrix::SetLookDir(const GrVec3& e, const GrVec3& d, const GrVec3& u) {
    // The up vector must not be parallel to the direction, or the cross product is zero. With d =
    // (0, 0, 1) and u = (0, 1, 0), r becomes (1, 0, 0) and v (0, 1, 0).
    const GrVec3 r = GrVecNormalize(GrVecCross(u, d));
    const GrVec3 v = GrVecNormalize(GrVecCross(d, r));
    const GrVec3 axes[3] = {r, v, d};
    for (int i = 0; i < 3; ++i) {
        m[i][0] = axes[i].x;
        m[i][1] = axes[i].y;
        m[i][2] = axes[i].z;
        // Moves the eye to the origin: for an eye at z = -5 looking along +z, row 2 gets
        // translation 5.
        m[i][3] = -GrVecDot(e, axes[i]);
    }
    flags = GR_MATRIX_ROTATION;
}

// Products run four lanes at a time: each row of the result is the weighted sum of the rows of
// the right-hand matrix, plus the left-hand translation in lane 3. The sums are taken in the
// same order as the scalar formula, so results are identical.
typedef float GrV4 __attribute__((vector_size(16)));

static inline GrV4 LoadRow(const float* p) {
    GrV4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

static inline void MulRows(float d[3][4], const float a[3][4], const float b[3][4]) {
    const GrV4 b0 = LoadRow(b[0]), b1 = LoadRow(b[1]), b2 = LoadRow(b[2]);
    GrV4 r[3];
    for (int i = 0; i < 3; ++i) {
        // Lane 3 of the weighted rows carries only b's translation through a; a's own is added
        // here. With scale 2 and translation 1 in a, and translation 3 in b, the result is 2 * 3 +
        // 1 = 7.
        const GrV4 t = {0, 0, 0, a[i][3]};
        r[i] = b0 * a[i][0] + b1 * a[i][1] + b2 * a[i][2] + t;
    }
    std::memcpy(d, r, sizeof r);
}

void CGrMatrix::Multiply(const CGrMatrix& a, const CGrMatrix& b) {
    const u32 f = a.flags | b.flags;
    MulRows(m, a.m, b.m);
    // Flags only accumulate: a rotation times its inverse still carries GR_MATRIX_ROTATION.
    flags = f;
}

CGrMatrix CGrMatrix::Product(const CGrMatrix& a, const CGrMatrix& b) {
    CGrMatrix d;
    MulRows(d.m, a.m, b.m);
    d.flags = a.flags | b.flags;
    return d;
}

void CGrMatrix::MultiplyRows(const CGrMatrix& src, const float rows[3][4], u32 f) {
    // The rows are not inspected, so f must name every property they have.
    const u32 nf = src.flags | f;
    MulRows(m, src.m, rows);
    flags = nf;
}

void CGrMatrix::PreMultiplyRows(const float rows[3][4], u32 f, const CGrMatrix& src) {
    const u32 nf = src.flags | f;
    MulRows(m, rows, src.m);
    flags = nf;
}

void CGrMatrix::Translate(const CGrMatrix& src, const GrVec3& p) {
    if (this != &src)
        *this = src;
    // The offset passes through the linear part: under a scale of 2, p.x = 3 adds 6, where
    // PreTranslate adds 3.
    for (int r = 0; r < 3; ++r)
        m[r][3] += m[r][0] * p.x + m[r][1] * p.y + m[r][2] * p.z;
}

void CGrMatrix::PreTranslate(const CGrMatrix& src, const GrVec3& p) {
    if (this != &src)
        *this = src;
    m[0][3] += p.x;
    m[1][3] += p.y;
    m[2][3] += p.z;
}

GrVec3 CGrMatrix::TransformPoint(const GrVec3& p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

GrVec3 CGrMatrix::TransformVector(const GrVec3& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

GrVec3 CGrMatrix::InverseTransformVector(const GrVec3& v) const {
    GrVec3 q = {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
                m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
    // The transpose of a matrix with uniform scale s gives s squared times the inverse, hence the
    // division. With s = 2, (4, 0, 0) first becomes (8, 0, 0), then (2, 0, 0).
    if (flags & GR_MATRIX_SCALE) {
        ASSERTMSG(!(flags & GR_MATRIX_NON_UNIFORM_SCALE), "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
        const float k = 1.0f / (m[0][0] * m[0][0] + m[1][0] * m[1][0] + m[2][0] * m[2][0]);
        q = GrVecScale(q, k);
    }
    return q;
}

GrVec3 CGrMatrix::InverseTransformPoint(const GrVec3& p) const {
    return InverseTransformVector({p.x - m[0][3], p.y - m[1][3], p.z - m[2][3]});
}

float CGrMatrix::GetMaxScale() const {
    if (!(flags & GR_MATRIX_SCALE))
        return 1.0f;
    // Row 0 stands for all rows unless the scale is non-uniform. Comparing squares leaves a single
    // root at the end.
    float s = RowLengthSq(*this, 0);
    if (flags & GR_MATRIX_NON_UNIFORM_SCALE) {
        const float s1 = RowLengthSq(*this, 1), s2 = RowLengthSq(*this, 2);
        if (s1 > s)
            s = s1;
        if (s2 > s)
            s = s2;
    }
    return MathFastSqrt(s);
}

void CGrMatrix::Remove(u32 mask) {
    if (mask & GR_MATRIX_REMOVE_ROTATION) {
        float len[3] = {1, 1, 1};
        // Row lengths survive as the diagonal unless scale goes too: lengths 2, 3, 1 give diag(2,
        // 3, 1). Lengths carry no sign, so a mirror is lost.
        if (!(mask & GR_MATRIX_REMOVE_SCALE))
            for (int r = 0; r < 3; ++r)
                len[r] = MathFastSqrt(RowLengthSq(*this, r));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = r == c ? len[r] : 0.0f;
        flags &= ~GR_MATRIX_ROTATION;
    } else if (mask & GR_MATRIX_REMOVE_SCALE) {
        for (int r = 0; r < 3; ++r) {
            const float k = MathFastRsqrt(RowLengthSq(*this, r));
            m[r][0] *= k;
            m[r][1] *= k;
            m[r][2] *= k;
        }
    }
    if (mask & GR_MATRIX_REMOVE_TRANSLATION)
        m[0][3] = m[1][3] = m[2][3] = 0;
    // Serves both branches above, since each leaves rows of unit length when this bit is set.
    if (mask & GR_MATRIX_REMOVE_SCALE)
        flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
}
