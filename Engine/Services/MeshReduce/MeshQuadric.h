// The reducer's two error measures. The plane quadric sums, for the triangles around a vertex,
// the symmetric 4x4 matrix of each triangle's plane (a, b, c, d) times its area; its error at a
// point is the root of the area-weighted mean squared distance to those planes. The texture
// record sums weight, weighted coordinates and weighted squared length; its error at
// coordinates grows with their spread from the gathered ones. Inline for the reducer's inner
// loops, and apart so that tests hold them to the formulas.
#pragma once

#include <cmath>

#include "Base/Rtl/Math.h"

// aa ab ac ad bb bc bd cc cd dd, each times a weight, then the weight (area) itself.
struct MeshQuadric {
    float q[11];
};

// For coordinates (u, v) and weight W: W, W u, W v, W (u u + v v).
struct MeshUvQuadric {
    float r[4];
};

inline float MeshSafeSqrt(float x) {
    return x > 0 ? MathFastSqrt(x) : 0.0f;
}

inline void MeshQuadricFromPlane(MeshQuadric* out, const MathVec3& n, float d, float weight) {
    float a = n.x, b = n.y, c = n.z;
    float v[10] = {a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d};
    for (u32 i = 0; i < 10; ++i)
        out->q[i] = v[i] * weight;
    out->q[10] = weight;
}

inline void MeshQuadricAdd(MeshQuadric* dest, const MeshQuadric& src) {
    for (u32 i = 0; i < 11; ++i)
        dest->q[i] += src.q[i];
}

// Scales the coefficients; the weight stays.
inline void MeshQuadricScale(MeshQuadric* q, float s) {
    for (u32 i = 0; i < 10; ++i)
        q->q[i] *= s;
}

// sqrt(|p' Q p| / weight) for p' = (x, y, z, 1); 0 without weight.
inline float MeshQuadricError(const MeshQuadric& Q, const MathVec3& p) {
    const float* q = Q.q;
    if (!(q[10] > 0))
        return 0;
    float x = p.x, y = p.y, z = p.z;
    float e = x * x * q[0] + 2 * x * y * q[1] + 2 * x * z * q[2] + 2 * x * q[3] + y * y * q[4] +
              2 * y * z * q[5] + 2 * y * q[6] + z * z * q[7] + 2 * z * q[8] + q[9];
    return MeshSafeSqrt(std::fabs(e) / q[10]);
}

inline void MeshUvAdd(MeshUvQuadric* dest, const MeshUvQuadric& src) {
    for (u32 i = 0; i < 4; ++i)
        dest->r[i] += src.r[i];
}

// With E the weighted sum of squared distances from (s, t) to the gathered coordinates and
// W the weight: r = sqrt(E / W), the error sqrt(W r sqrt(2) / (2 pi)); 0 without weight.
inline float MeshUvError(const MeshUvQuadric& T, float s, float t) {
    const float* r = T.r;
    if (!(r[0] > 0))
        return 0;
    float e = r[0] * (s * s + t * t) - 2 * (s * r[1] + t * r[2]) + r[3];
    if (!(e > 0))
        return 0;  // rounding may leave a small negative
    float radius = MeshSafeSqrt(e / r[0]);
    return MeshSafeSqrt(r[0] * radius * 1.4142135f / 6.2831855f);
}
