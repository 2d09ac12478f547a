// The graphics core's matrix operations and bound culling against the same work written with
// GLM. Both sides are built with -ffp-contract=off and no fast-math.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtx/matrix_operation.hpp>
#include <glm/gtc/matrix_inverse.hpp>

#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrView.h"

namespace {

constexpr int kMatrices = 1024;
constexpr int kBounds = 100000;

std::mt19937& Rng() {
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
        const float a = Rnd(-3, 3), s = Rnd(0.5f, 2), c = std::cos(a) * s, n = std::sin(a) * s;
        const float rows[3][4] = {{c, -n, 0, Rnd(-9, 9)}, {n, c, 0, Rnd(-9, 9)}, {0, 0, s, Rnd(-9, 9)}};
        CGrMatrix& m = (*ours)[i];
        m.SetRows(rows);
        glm::mat4& g = (*theirs)[i];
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
        for (int i = 0; i < kMatrices; ++i)
            out[i].Multiply(a[i], a[(i + 1) & (kMatrices - 1)]);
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
            const float k = 1.0f / glm::dot(glm::vec3(r[0][0], r[1][0], r[2][0]), glm::vec3(r[0][0], r[1][0], r[2][0]));
            const glm::mat3 rt = glm::transpose(r) * k;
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
    planes[0] = {-k, -k, 0, 0};
    planes[1] = {0, -k, -k, 0};
    planes[2] = {k, -k, 0, 0};
    planes[3] = {0, -k, k, 0};
    planes[4] = {0, 1, 0, -1000};
}

std::vector<CGrBound> MakeBounds() {
    std::vector<CGrBound> bounds(kBounds);
    for (CGrBound& b : bounds) {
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
        float z;
        for (const CGrBound& b : bounds)
            visible += b.IsVisible(planes, 1000, 0, nullptr, &z);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBounds);
}
BENCHMARK(CullSpheresOurs)->Name("CullSpheres/ours")->Unit(benchmark::kMicrosecond);

void CullSpheresGlm(benchmark::State& state) {
    GrPlane p[5];
    FrustumPlanes(p);
    glm::vec4 planes[5];
    for (int i = 0; i < 5; ++i)
        planes[i] = glm::vec4(p[i].nx, p[i].ny, p[i].nz, p[i].d);
    const std::vector<CGrBound> bounds = MakeBounds();
    std::vector<glm::vec4> spheres(kBounds);
    for (int i = 0; i < kBounds; ++i)
        spheres[i] = glm::vec4(bounds[i].m_center.x, bounds[i].m_center.y, bounds[i].m_center.z,
                               bounds[i].m_sphereRadius);
    u32 visible = 0;
    for (auto _ : state) {
        for (const glm::vec4& s : spheres) {
            const glm::vec4 c(s.x, s.y, s.z, 1);
            bool in = true;
            for (const glm::vec4& pl : planes)
                in &= glm::dot(pl, c) <= s.w;
            visible += in;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBounds);
}
BENCHMARK(CullSpheresGlm)->Name("CullSpheres/glm")->Unit(benchmark::kMicrosecond);

}  // namespace
