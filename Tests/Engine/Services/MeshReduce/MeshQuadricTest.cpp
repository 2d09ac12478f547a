// The reducer's error measures against the formulas written out in double precision: the
// area-weighted mean squared distance to a set of planes, and the spread of texture
// coordinates. (The frozen reference reducer repeats these lines; this is what both answer to.)
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Services/MeshReduce/MeshQuadric.h"

namespace MeshQuadricTests {

namespace {

struct Plane {
    double n[3];
    double d;
    double weight;
    double scale;  // applied to the coefficients only
};

// sqrt(sum w s (n . p + d)^2 / sum w)
double PlaneError(const std::vector<Plane>& planes, const double p[3]) {
    double sum = 0, weight = 0;
    for (const Plane& pl : planes) {
        const double dist = pl.n[0] * p[0] + pl.n[1] * p[1] + pl.n[2] * p[2] + pl.d;
        sum += pl.weight * pl.scale * dist * dist;
        weight += pl.weight;
    }
    return weight > 0 ? std::sqrt(std::fabs(sum) / weight) : 0;
}

Plane Unit(double x, double y, double z, double d, double weight, double scale = 1) {
    const double len = std::sqrt(x * x + y * y + z * z);
    return {{x / len, y / len, z / len}, d, weight, scale};
}

// The table square root is good to about one part in 500.
void ExpectNear(double got, double want, const char* what) {
    EXPECT_NEAR(got, want, 4e-3 * want + 1e-6) << what;
}

TEST(MeshQuadric, ErrorIsTheWeightedDistanceToThePlanes) {
    struct Case {
        const char* name;
        std::vector<Plane> planes;
    };
    const Case cases[] = {
        {"one axis plane", {Unit(0, 0, 1, -2, 1)}},
        {"one slanted plane", {Unit(1, 2, 3, 0.5, 0.25)}},
        {"corner of three planes", {Unit(1, 0, 0, -1, 2), Unit(0, 1, 0, -1, 3), Unit(0, 0, 1, -1, 5)}},
        {"uneven areas", {Unit(3, -1, 2, 4, 0.125), Unit(-2, 5, 1, -3, 7.5), Unit(1, 1, -4, 0, 1)}},
        {"scaled constraint plane", {Unit(1, 2, 3, 0.5, 1), Unit(0, -1, 2, 1.5, 2, 6.5)}},
    };
    const double points[][3] = {{0, 0, 0}, {1, 2, 3}, {-4.5, 0.25, 7}, {10, -20, 5}, {0.1, 0.2, -0.3}};
    for (const Case& c : cases) {
        MeshQuadric q = {};
        for (const Plane& pl : c.planes) {
            MeshQuadric one;
            const MathVec3 n = {(float)pl.n[0], (float)pl.n[1], (float)pl.n[2]};
            MeshQuadricFromPlane(&one, n, (float)pl.d, (float)pl.weight);
            if (pl.scale != 1)
                MeshQuadricScale(&one, (float)pl.scale);
            MeshQuadricAdd(&q, one);
        }
        double weight = 0;
        for (const Plane& pl : c.planes)
            weight += pl.weight;
        EXPECT_FLOAT_EQ(q.q[10], (float)weight) << c.name << ": the weight is the summed area, unscaled";
        for (const auto& p : points) {
            const double want = PlaneError(c.planes, p);
            const float got = MeshQuadricError(q, {(float)p[0], (float)p[1], (float)p[2]});
            ExpectNear(got, want, c.name);
        }
    }
    // No weight, no error.
    const MeshQuadric none = {};
    EXPECT_EQ(MeshQuadricError(none, {1, 2, 3}), 0.0f);
}

struct Corner {
    double u, v, weight;
};

// E = sum w ((s - u)^2 + (t - v)^2); r = sqrt(E / W); error sqrt(W r sqrt(2) / (2 pi)).
double UvSpread(const std::vector<Corner>& corners, double s, double t) {
    double e = 0, w = 0;
    for (const Corner& c : corners) {
        e += c.weight * ((s - c.u) * (s - c.u) + (t - c.v) * (t - c.v));
        w += c.weight;
    }
    if (!(w > 0) || !(e > 0))
        return 0;
    const double r = std::sqrt(e / w);
    return std::sqrt(w * r * std::sqrt(2.0) / (2 * M_PI));
}

TEST(MeshQuadric, TextureErrorIsTheSpreadOfTheGatheredCoordinates) {
    const std::vector<Corner> sets[] = {
        {{0.5, 0.5, 1}},
        {{0, 0, 1}, {1, 0, 1}},
        {{0.25, 0.75, 0.5}, {0.8, 0.1, 2}, {0.4, 0.4, 1.25}},
        {{3, -2, 0.01}, {-1, 4, 10}},
    };
    const double at[][2] = {{0.5, 0.5}, {0, 1}, {2, -3}, {0.3, 0.9}};
    for (const auto& corners : sets) {
        MeshUvQuadric sum = {};
        for (const Corner& c : corners) {
            const float w = (float)c.weight, u = (float)c.u, v = (float)c.v;
            const MeshUvQuadric one = {{w, w * u, w * v, w * (u * u + v * v)}};
            MeshUvAdd(&sum, one);
        }
        for (const auto& st : at) {
            const double want = UvSpread(corners, st[0], st[1]);
            ExpectNear(MeshUvError(sum, (float)st[0], (float)st[1]), want, "texture spread");
        }
    }
    // At the one gathered coordinate there is no spread; without weight no error.
    const MeshUvQuadric one = {{2, 2 * 0.5f, 2 * 0.25f, 2 * (0.25f + 0.0625f)}};
    EXPECT_EQ(MeshUvError(one, 0.5f, 0.25f), 0.0f);
    EXPECT_EQ(MeshUvError(MeshUvQuadric{}, 1, 1), 0.0f);
}

}  // namespace

}  // namespace MeshQuadricTests
