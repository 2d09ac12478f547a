// The graphics core's matrix operations and bound culling against the same work written with
// GLM. Both sides are built with -ffp-contract=off and no fast-math.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtx/matrix_operation.hpp>
#include <glm/gtc/matrix_inverse.hpp>

#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrView.h"

namespace {

// Must stay a power of two: the multiply loops wrap their second operand with & (kMatrices - 1),
// so for i = 1023 the index is 1024 & 1023 = 0.
constexpr int kMatrices = 1024;
constexpr int kBounds = 100000;

std::mt19937& Rng() {
    // The seed is fixed, but the generator lives as long as the process, so the values a benchmark
    // gets depend on how many were drawn before it.
    static std::mt19937 rng(1);
    return rng;
}

float Rnd(float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(Rng());
}

// Random rotations with uniform scale and translation, in both forms.
void MakeMatrices(std::vector<CGrMatrix>* ours, std::vector<glm::mat4>* theirs) {
    ours->resize(kMatrices);
    theirs->resize(kMatrices);
    for (int i = 0; i < kMatrices; ++i) {
        // A turn about z by a radians, scaled by s. As c * c + n * n = s * s, each row of the 3x3
        // part has length s, which the rigid inverses rely on. Keeping s at 0.5 or more keeps the
        // matrices well away from singular.
        const float a = Rnd(-3, 3), s = Rnd(0.5f, 2), c = std::cos(a) * s, n = std::sin(a) * s;
        const float rows[3][4] = {{c, -n, 0, Rnd(-9, 9)}, {n, c, 0, Rnd(-9, 9)}, {0, 0, s, Rnd(-9, 9)}};
        CGrMatrix& m = (*ours)[i];
        m.SetRows(rows);
        glm::mat4& g = (*theirs)[i];
        // The loop below fills only three rows; the identity supplies the last row 0, 0, 0, 1 that
        // makes the matrix affine.
        g = glm::mat4(1.0f);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k)
                g[k][r] = rows[r][k];  // column-major
    }
}

void Mul34Ours(benchmark::State& state) {
    std::vector<CGrMatrix> a, out(kMatrices);
    std::vector<glm::mat4> unused;
    MakeMatrices(&a, &unused);
    for (auto _ : state) {
        // The results go to a separate array, so each pass multiplies the same inputs.
        for (int i = 0; i < kMatrices; ++i)
            out[i].Multiply(a[i], a[(i + 1) & (kMatrices - 1)]);
        // Makes the results count as used and written to memory, so that the compiler can't drop
        // the loop or carry it over between passes.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(Mul34Ours)->Name("Mul34/ours");

void Mul34Glm(benchmark::State& state) {
    std::vector<CGrMatrix> unused;
    std::vector<glm::mat4> a, out(kMatrices);
    MakeMatrices(&unused, &a);
    for (auto _ : state) {
        // A mat4 product works out all sixteen elements, the constant last row included.
        for (int i = 0; i < kMatrices; ++i)
            out[i] = a[i] * a[(i + 1) & (kMatrices - 1)];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(Mul34Glm)->Name("Mul34/glm");

void InvertOurs(benchmark::State& state) {
    // In place: each pass inverts the previous pass's result.
    std::vector<CGrMatrix> out;
    std::vector<glm::mat4> unused;
    MakeMatrices(&out, &unused);
    for (auto _ : state) {
        // Inverting twice gives the start back apart from rounding, so the values don't run away
        // over many passes: a scale of 2 becomes 0.5, then 2 again.
        for (int i = 0; i < kMatrices; ++i)
            out[i].Invert();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(InvertOurs)->Name("Invert/ours");

void InvertGlm(benchmark::State& state) {
    std::vector<CGrMatrix> unused;
    std::vector<glm::mat4> a, out(kMatrices);
    MakeMatrices(&unused, &a);
    for (auto _ : state) {
        // Unlike the in-place side, this reads a and writes out, so each pass inverts the same
        // inputs. affineInverse relies on the last row being 0, 0, 0, 1.
        for (int i = 0; i < kMatrices; ++i)
            out[i] = glm::affineInverse(a[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(InvertGlm)->Name("Invert/glm");

void InvertRigidOurs(benchmark::State& state) {
    std::vector<CGrMatrix> out;
    std::vector<glm::mat4> unused;
    MakeMatrices(&out, &unused);
    for (auto _ : state) {
        for (int i = 0; i < kMatrices; ++i)
            out[i].InvertRigid();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(InvertRigidOurs)->Name("InvertRigid/ours");

// The same inverse written with GLM: transpose over the squared scale and -R^T t.
void InvertRigidGlm(benchmark::State& state) {
    std::vector<CGrMatrix> unused;
    std::vector<glm::mat4> a, out(kMatrices);
    MakeMatrices(&unused, &a);
    for (auto _ : state) {
        for (int i = 0; i < kMatrices; ++i) {
            const glm::mat3 r(a[i]);
            // GLM indexes columns first, so this vector is the first row of the 3x3 part and its
            // squared length is the squared scale. With scale 2, k = 0.25 and the transpose times
            // k has scale 0.5. One row stands for all three, so the scale must be uniform.
            const float k = 1.0f / glm::dot(glm::vec3(r[0][0], r[1][0], r[2][0]), glm::vec3(r[0][0], r[1][0], r[2][0]));
            const glm::mat3 rt = glm::transpose(r) * k;
            // rt already holds the inverse scale, so the translation needs no further division.
            // With scale 2, no rotation and translation (4, 0, 0), t is (-2, 0, 0): x = 1 maps to
            // 6, and back to 0.5 * 6 - 2 = 1.
            const glm::vec3 t = -(rt * glm::vec3(a[i][3]));
            out[i] = glm::mat4(glm::vec4(rt[0], 0), glm::vec4(rt[1], 0), glm::vec4(rt[2], 0), glm::vec4(t, 1));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(InvertRigidGlm)->Name("InvertRigid/glm");

// A symmetric frustum looking along +y from the origin: 90 degrees, depth 1000.
void FrustumPlanes(GrPlane planes[5]) {
    const float k = 1 / std::sqrt(2.0f);
    // Order: left, bottom, right, top, far. Normals have unit length and point out of the frustum,
    // so a positive distance means outside and can be compared with a radius: (-20, 10, 0) gives k
    // * (20 - 10), about 7.07, beyond the left plane.
    planes[0] = {-k, -k, 0, 0};
    planes[1] = {0, -k, -k, 0};
    planes[2] = {k, -k, 0, 0};
    planes[3] = {0, -k, k, 0};
    planes[4] = {0, 1, 0, -1000};
}

std::vector<CGrBound> MakeBounds() {
    std::vector<CGrBound> bounds(kBounds);
    for (CGrBound& b : bounds) {
        // The centres reach past the frustum on all sides, behind the eye and beyond the far
        // plane, so that the tests meet both visible and rejected bounds.
        const GrVec3 c = {Rnd(-1500, 1500), Rnd(-200, 1200), Rnd(-1500, 1500)};
        const float e = Rnd(1, 40);
        b.FromBox({c.x - e, c.y - e, c.z - e}, {c.x + e, c.y + e, c.z + e});
    }
    return bounds;
}

void CullSpheresOurs(benchmark::State& state) {
    GrPlane planes[5];
    FrustumPlanes(planes);
    const std::vector<CGrBound> bounds = MakeBounds();
    u32 visible = 0;
    for (auto _ : state) {
        for (const CGrBound& b : bounds) {
            float z;
            visible += b.IsVisible(planes, 1000, 0, nullptr, &z);
            benchmark::DoNotOptimize(z);
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBounds);
}
BENCHMARK(CullSpheresOurs)->Name("CullSpheres/ours")->Unit(benchmark::kMicrosecond);

// The same work with GLM: the sphere against the five planes (the right plane only when the
// sphere lies deep inside the left one, the top only when deep inside the bottom), the box's
// nearest corner against each plane the sphere straddles, the occluders (none here) and the
// depth between the near and far planes. The sums run in the same order as ours, so the
// answers, depths included, are equal bit for bit; checked on every bound before the timing.
bool GlmVisible(const glm::vec4 planes[5], const glm::vec3& c, float r, const glm::vec3& extent, float far,
                float* z) {
    *z = 0;
    float s[5];
    for (int k = 0; k < 5; ++k)
        s[k] = glm::dot(glm::vec3(planes[k]), c) + planes[k].w;
    // A ball of radius e fits inside the box. When the centre is no more than e outside a plane,
    // the box surely reaches it and the corner test can be skipped.
    const float e = glm::min(glm::min(extent.x, extent.y), extent.z);
    const bool deepLeft = s[0] < -r, deepBottom = s[1] < -r;
    // There is no near plane in the array: s[4] is the depth minus far, so s[4] < -r - far means
    // the sphere ends behind the eye. With far 1000 and r 10, a depth of -11 gives -1011 < -1010.
    if (s[4] > r || s[4] < -r - far || s[0] > r || (deepLeft && s[2] > r) || s[1] > r || (deepBottom && s[3] > r))
        return false;
    const bool straddled[5] = {!deepLeft && s[0] > e, !deepBottom && s[1] > e, deepLeft && s[2] > e,
                               deepBottom && s[3] > e, s[4] > e};
    for (int k = 0; k < 5; ++k) {
        if (!straddled[k])
            continue;
        const glm::vec3 n(planes[k]);
        // Picks -extent where the normal is positive and +extent elsewhere, the corner furthest
        // inward. For the left plane, centre (-19, 10, 0) and half-edge 4 give s = 6.36, under the
        // sphere's 6.93, but the corner (-15, 14, 4) is still 0.71 outside, so the box is
        // rejected.
        const glm::vec3 corner = c + glm::mix(extent, -extent, glm::greaterThan(n, glm::vec3(0)));
        if (glm::dot(n, corner) + planes[k].w > 0)
            return false;
    }
    // s[4] + far - r is the depth of the sphere's nearest point, mapped from 0..far to 1/1024..1:
    // with far 1000, a nearest depth of 500 gives about 0.5005.
    float depth = (s[4] + far - r) * (1 - 1.0f / 1024) / far + 1.0f / 1024;
    *z = std::isnan(depth) ? 1.0f / 1024 : depth;
    return true;
}

struct GlmBound {
    glm::vec3 center;
    float radius;
    glm::vec3 extent;
};

// Done ahead of the timed loop, so that copying the fields isn't measured.
std::vector<GlmBound> GlmBounds(const std::vector<CGrBound>& bounds) {
    std::vector<GlmBound> out(bounds.size());
    for (size_t i = 0; i < bounds.size(); ++i) {
        const CGrBound& b = bounds[i];
        out[i] = {glm::vec3(b.m_center.x, b.m_center.y, b.m_center.z), b.m_sphereRadius,
                  glm::vec3(b.m_boxExtent.x, b.m_boxExtent.y, b.m_boxExtent.z)};
    }
    return out;
}

void CullSpheresGlm(benchmark::State& state) {
    GrPlane p[5];
    FrustumPlanes(p);
    glm::vec4 planes[5];
    for (int i = 0; i < 5; ++i)
        planes[i] = glm::vec4(p[i].nx, p[i].ny, p[i].nz, p[i].d);
    const std::vector<CGrBound> bounds = MakeBounds();
    const std::vector<GlmBound> glmBounds = GlmBounds(bounds);
    u32 visibleOnce = 0;
    for (size_t i = 0; i < bounds.size(); ++i) {
        float ours, theirs;
        const bool a = bounds[i].IsVisible(p, 1000, 0, nullptr, &ours);
        const bool b = GlmVisible(planes, glmBounds[i].center, glmBounds[i].radius, glmBounds[i].extent, 1000, &theirs);
        // Compares the depths as bits, so 0 and -0 would differ. Rejected bounds are compared too:
        // GlmVisible leaves 0 there, and IsVisible has to match it.
        if (a != b || std::memcmp(&ours, &theirs, sizeof ours)) {
            state.SkipWithError("the two sides disagree on a bound");
            return;
        }
        // Counted in this single pass, since the sum in the timed loop grows with the number of
        // iterations.
        visibleOnce += a;
    }
    u32 visible = 0;
    for (auto _ : state) {
        for (const GlmBound& b : glmBounds) {
            float z;
            visible += GlmVisible(planes, b.center, b.radius, b.extent, 1000, &z);
            benchmark::DoNotOptimize(z);
        }
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visibleOnce;
    state.SetItemsProcessed(state.iterations() * kBounds);
}
BENCHMARK(CullSpheresGlm)->Name("CullSpheres/glm")->Unit(benchmark::kMicrosecond);

}  // namespace
