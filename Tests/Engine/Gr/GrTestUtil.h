// Shared by the graphics core's tests: double-precision reference matrices, random cameras and
// a reset of the transform stacks.
#pragma once

#include <array>
#include <cmath>
#include <random>

#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrTrans.h"

namespace GrTest {

// A 3x4 affine matrix in double precision, same layout as CGrMatrix.
struct DMat {
    double m[3][4];

    static DMat Identity() {
        return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    }
    static DMat From(const CGrMatrix& a) {
        DMat d;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                d.m[r][c] = a.m[r][c];
        return d;
    }
    static DMat FromRows(const float rows[3][4]) {
        DMat d;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                d.m[r][c] = rows[r][c];
        return d;
    }
    DMat operator*(const DMat& b) const {
        DMat d;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c)
                d.m[r][c] = m[r][0] * b.m[0][c] + m[r][1] * b.m[1][c] + m[r][2] * b.m[2][c];
            d.m[r][3] += m[r][3];
        }
        return d;
    }
    double Det() const {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }
    DMat Inverse() const {
        const double k = 1.0 / Det();
        DMat d;
        d.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k;
        d.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
        d.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
        d.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k;
        d.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
        d.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
        d.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k;
        d.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
        d.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
        for (int r = 0; r < 3; ++r)
            d.m[r][3] = -(d.m[r][0] * m[0][3] + d.m[r][1] * m[1][3] + d.m[r][2] * m[2][3]);
        return d;
    }
    std::array<double, 3> Apply(double x, double y, double z) const {
        return {m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3], m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3],
                m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3]};
    }
    // Largest absolute entry, for scaling tolerances.
    double Norm() const {
        double n = 0;
        for (auto& row : m)
            for (double v : row)
                n = std::fmax(n, std::fabs(v));
        return n;
    }
};

// Largest absolute difference between a float matrix and a reference.
inline double MaxDiff(const CGrMatrix& a, const DMat& b) {
    double d = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            d = std::fmax(d, std::fabs(a.m[r][c] - b.m[r][c]));
    return d;
}

inline float Uniform(std::mt19937& rng, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

inline GrVec3 RandomUnit(std::mt19937& rng) {
    for (;;) {
        GrVec3 v = {Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)};
        const float l = std::sqrt(GrVecDot(v, v));
        if (l > 0.1f && l <= 1)
            return GrVecScale(v, 1 / l);
    }
}

// Pops every level and loads the identity on all five transforms.
inline void ResetTransforms() {
    for (u32 t = 0; t < GR_TRANSFORMS; ++t) {
        const GrTransformState s = GrTransformGetState(t);
        if (s.pushIndex)
            GrTransformPop(t, (u32)s.pushIndex);
        GrTransformLoadIdentity(t);
    }
}

struct Camera {
    GrVec3 eye, target, up;
    bool ortho;
    bool offCentre;
    u32 fovType;
    float angle, aspect, depth;
    GrRectF rect;  // for off-centre and orthographic cameras
};

// A random camera: three field-of-view types, aspects up to 21:9, some off-centre.
inline Camera RandomCamera(std::mt19937& rng, bool allowOrtho) {
    Camera c{};
    c.eye = {Uniform(rng, -2000, 2000), Uniform(rng, -2000, 2000), Uniform(rng, -500, 2000)};
    GrVec3 dir = RandomUnit(rng);
    c.up = std::fabs(dir.z) > 0.95f ? GrVec3{0, 1, 0} : GrVec3{0, 0, 1};
    c.target = GrVecAdd(c.eye, GrVecScale(dir, Uniform(rng, 1, 100)));
    c.depth = Uniform(rng, 50, 20000);
    c.aspect = Uniform(rng, 0.5f, 21.0f / 9.0f);
    c.fovType = rng() % 3;
    c.angle = Uniform(rng, 0.3f, 2.2f);
    c.ortho = allowOrtho && rng() % 4 == 0;
    c.offCentre = !c.ortho && rng() % 3 == 0;
    const float hx = c.depth * Uniform(rng, 0.2f, 1.5f), hy = hx / c.aspect;
    const float cx = Uniform(rng, -0.5f, 0.5f) * hx, cy = Uniform(rng, -0.5f, 0.5f) * hy;
    c.rect = {cx - hx, cy - hy, cx + hx, cy + hy};
    return c;
}

// Sets transforms 0 and 1 to the camera.
inline void ApplyCamera(const Camera& c) {
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    if (c.ortho)
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, c.rect, c.depth);
    else if (c.offCentre)
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, c.rect, c.depth);
    else
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, c.angle, c.depth, c.aspect, c.fovType);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, c.eye, c.target, c.up);
}

// The camera's world-to-clip map in double: (X, Y, Q) with screen = (X/Q, Y/Q) for a
// perspective camera, (X, Y) and depth Q for an orthographic one.
inline DMat ClipOf() {
    return DMat::From(*GrTransformGetMatrix(GR_TRANSFORM_PROJECTION)) *
           DMat::From(*GrTransformGetMatrix(GR_TRANSFORM_VIEW));
}

}  // namespace GrTest
