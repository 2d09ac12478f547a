// CGrMatrix: the renderer's affine 3x4 matrix, with a word of flags that says which kinds of
// transform went into it. Builders declare the flags, products OR them, and the cheap inverses
// assert on the flags they cannot handle. All arithmetic is single precision.
#pragma once

#include <xmmintrin.h>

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
    // The rows as vectors (x, y, z, translation). The inverse's columns are the cross products
    // of the rows over the determinant; every lane makes its cofactor, and the translation's
    // dot product, with the operations of the plain formula in its order, so the result is
    // the plain formula's bit for bit (the tests keep it as the reference).
    const __m128 r0 = _mm_loadu_ps(m[0]), r1 = _mm_loadu_ps(m[1]), r2 = _mm_loadu_ps(m[2]);
    auto yzx = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)); };
    auto zxy = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2)); };
    auto cross = [&](__m128 u, __m128 v) { return _mm_sub_ps(_mm_mul_ps(yzx(u), zxy(v)), _mm_mul_ps(zxy(u), yzx(v))); };
    __m128 x = cross(r1, r2), y = cross(r2, r0), z = cross(r0, r1);  // (c00, c10, c20) and so on
    const __m128 p = _mm_mul_ps(r0, x);
    const float det = _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(p, _mm_shuffle_ps(p, p, 1)), _mm_shuffle_ps(p, p, 2)));
    // Mirrors have a negative determinant and invert like any other matrix.
    if (!(std::fabs(det) > GR_MATRIX_INVERT_MIN_DET)) {
        std::memset(m, 0, sizeof m);
        return;
    }
    auto lane3 = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); };
    const __m128 t = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, lane3(r0)), _mm_mul_ps(y, lane3(r1))), _mm_mul_ps(z, lane3(r2)));
    const __m128 k = _mm_set1_ps(1.0f / det);
    x = _mm_mul_ps(x, k);
    y = _mm_mul_ps(y, k);
    z = _mm_mul_ps(z, k);
    __m128 w = _mm_xor_ps(_mm_mul_ps(t, k), _mm_set1_ps(-0.0f));
    _MM_TRANSPOSE4_PS(x, y, z, w);
    _mm_storeu_ps(m[0], x);
    _mm_storeu_ps(m[1], y);
    _mm_storeu_ps(m[2], z);
}

inline void CGrMatrix::InvertRigid() {
    ASSERTMSG(!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)),
              "!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
    // The inverse is the transpose over the squared scale k, with translation -k R^T t. The
    // rows as vectors (x, y, z, translation): lane i of the sum below is the translation's dot
    // product with column i, made with the plain formula's products in its order, so the result
    // is the plain formula's bit for bit (the tests keep it as the reference).
    const float k = 1.0f / (m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
    const __m128 r0 = _mm_loadu_ps(m[0]), r1 = _mm_loadu_ps(m[1]), r2 = _mm_loadu_ps(m[2]);
    auto lane3 = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); };
    const __m128 t = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, lane3(r0)), _mm_mul_ps(r1, lane3(r1))), _mm_mul_ps(r2, lane3(r2)));
    const __m128 kv = _mm_set1_ps(k);
    __m128 x = _mm_mul_ps(r0, kv), y = _mm_mul_ps(r1, kv), z = _mm_mul_ps(r2, kv);
    __m128 w = _mm_mul_ps(_mm_set1_ps(-k), t);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    _mm_storeu_ps(m[0], x);
    _mm_storeu_ps(m[1], y);
    _mm_storeu_ps(m[2], z);
}
