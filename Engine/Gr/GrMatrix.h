// CGrMatrix: the renderer's affine 3x4 matrix, with a word of flags that says which kinds of
// transform went into it. Builders declare the flags, products OR them, and the cheap inverses
// assert on the flags they cannot handle. All arithmetic is single precision.
#pragma once

#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Types.h"

enum : u32 {
    GR_MATRIX_ROTATION = 0x1,           // off-diagonal terms may be present
    GR_MATRIX_SCALE = 0x2,              // rows may not be of unit length
    GR_MATRIX_NON_UNIFORM_SCALE = 0x4,  // rows may differ in length (always with SCALE)
    GR_MATRIX_SHEAR = 0x8,              // not a scaled rotation
    GR_MATRIX_ORTHOGRAPHIC = 0x10,      // row 2 gives depth, not the perspective divisor
};

// Masks of CGrMatrix::Remove.
enum : u32 {
    GR_MATRIX_REMOVE_TRANSLATION = 0x1,
    GR_MATRIX_REMOVE_ROTATION = 0x2,
    GR_MATRIX_REMOVE_SCALE = 0x4,
};

struct GrVec3 {
    float x, y, z;
};

// Row-major: m[r][0..2] is row r of the linear part, m[r][3] the translation of output r.
// A point maps as p'[r] = m[r][0]x + m[r][1]y + m[r][2]z + m[r][3]. A x B applies B first.
struct CGrMatrix {
    float m[3][4];
    u32 flags;

    void SetIdentity();
    // Three rows of (x, y, z, translation); flags derived from the numbers.
    void SetRows(const float rows[3][4]);
    // Two rows of (x, y, translation); row 2 becomes (0, 0, 1, 0).
    void SetRows2d(const float rows[2][3]);
    // A viewing matrix from the eye, a unit direction (kept as given) and an up vector.
    void SetLookDir(const GrVec3& eye, const GrVec3& dir, const GrVec3& up);

    // this = a x b.
    void Multiply(const CGrMatrix& a, const CGrMatrix& b);
    static CGrMatrix Product(const CGrMatrix& a, const CGrMatrix& b);
    // this = src x R, flags src.flags | f.
    void MultiplyRows(const CGrMatrix& src, const float rows[3][4], u32 f);
    // this = R x src, flags src.flags | f.
    void PreMultiplyRows(const float rows[3][4], u32 f, const CGrMatrix& src);
    // this = src x T(p).
    void Translate(const CGrMatrix& src, const GrVec3& p);
    // this = T(p) x src.
    void PreTranslate(const CGrMatrix& src, const GrVec3& p);

    // General inverse; a matrix whose |determinant| is not above 1e-8 becomes all zero.
    void Invert();
    // Inverse of a rotation with uniform scale and translation (asserted by the flags).
    void InvertRigid();
    GrVec3 TransformPoint(const GrVec3& p) const;
    GrVec3 TransformVector(const GrVec3& v) const;
    // The q with M q = p, for matrices without non-uniform scale or shear.
    GrVec3 InverseTransformPoint(const GrVec3& p) const;
    GrVec3 InverseTransformVector(const GrVec3& v) const;
    float GetMaxScale() const;
    // Removes translation, rotation and/or scale (GR_MATRIX_REMOVE_ bits) in place.
    void Remove(u32 mask);
};

// The identity, for constant initialisation.
constexpr CGrMatrix GR_MATRIX_IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};

inline GrVec3 GrVecSub(const GrVec3& a, const GrVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline GrVec3 GrVecAdd(const GrVec3& a, const GrVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline GrVec3 GrVecScale(const GrVec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float GrVecDot(const GrVec3& a, const GrVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline GrVec3 GrVecCross(const GrVec3& a, const GrVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Normalised with the exact square root.
GrVec3 GrVecNormalize(const GrVec3& v);
// Normalised with the table reciprocal square root.
GrVec3 GrVecNormalizeFast(const GrVec3& v);

// The inverses are inline: they sit in the transform paths' inner loops.
constexpr float GR_MATRIX_INVERT_MIN_DET = 1e-8f;

inline void CGrMatrix::Invert() {
    const float a = m[0][0], b = m[0][1], c = m[0][2];
    const float d = m[1][0], e = m[1][1], f = m[1][2];
    const float g = m[2][0], h = m[2][1], i = m[2][2];
    const float tx = m[0][3], ty = m[1][3], tz = m[2][3];
    const float c00 = e * i - f * h, c01 = c * h - b * i, c02 = b * f - c * e;
    const float c10 = f * g - d * i, c11 = a * i - c * g, c12 = c * d - a * f;
    const float c20 = d * h - e * g, c21 = b * g - a * h, c22 = a * e - b * d;
    const float det = a * c00 + b * c10 + c * c20;
    // Mirrors have a negative determinant and invert like any other matrix.
    if (!(std::fabs(det) > GR_MATRIX_INVERT_MIN_DET)) {
        std::memset(m, 0, sizeof m);
        return;
    }
    // The translation's dot products with the cofactors run while the division does.
    const float t0 = c00 * tx + c01 * ty + c02 * tz, t1 = c10 * tx + c11 * ty + c12 * tz;
    const float t2 = c20 * tx + c21 * ty + c22 * tz;
    const float k = 1.0f / det;
    const float r[3][4] = {{c00 * k, c01 * k, c02 * k, -(t0 * k)},
                           {c10 * k, c11 * k, c12 * k, -(t1 * k)},
                           {c20 * k, c21 * k, c22 * k, -(t2 * k)}};
    std::memcpy(m, r, sizeof r);
}

inline void CGrMatrix::InvertRigid() {
    ASSERTMSG(!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)),
              "!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
    const float k = 1.0f / (m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
    const float tx = m[0][3], ty = m[1][3], tz = m[2][3];
    float r[3][4];
    for (int i = 0; i < 3; ++i) {
        r[i][0] = m[0][i] * k;
        r[i][1] = m[1][i] * k;
        r[i][2] = m[2][i] * k;
        r[i][3] = -k * (m[0][i] * tx + m[1][i] * ty + m[2][i] * tz);
    }
    std::memcpy(m, r, sizeof r);
}
