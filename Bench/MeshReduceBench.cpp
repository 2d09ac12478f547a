// The mesh reducer against meshoptimizer's simplifier, and the welder against its vertex
// remap, on generated height-field grids with a texture seam and open borders.
//
// Simplify: ours in count mode to a quarter of the triangles; meshopt_simplify with options 0,
// our result's index count as target and an unbounded error. Counters: triangles in per
// second, and the sampled error of the result (vertical distance between the two surfaces at
// area-weighted points taken on each, both ways, mean and max over the grid's diagonal), and
// the peak heap of one run (BenchHeap: ours from adjacency to output, the peer's own allocations).
// VertexRemap: our weld alone (distance 0.001) against meshopt_generateVertexRemap on
// positions; both find the same groups on these grids. AdjacencyBuild/ours adds the edge
// adjacency that the reducer needs (no peer).
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Bench/BenchHeap.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Services/MeshReduce/MeshReduce.h"

namespace {

// The position comes first, so a pointer to the first x with a stride of sizeof(BenchVertex)
// serves meshoptimizer as its position stream. The order must also agree with the vertex format
// given in SimplifyOurs.
struct BenchVertex {
    float x, y, z, u, v;
};

// Both index lists hold the same triangles: idx16 feeds our reducer, idx32 feeds meshoptimizer and
// the error measure. n counts quads along a side, not vertices.
struct BenchMesh {
    std::vector<BenchVertex> verts;
    std::vector<u16> idx16;
    std::vector<u32> idx32;
    u32 n;
};

// The height depends on x and y alone and stays within 3.5 of zero.
float Height(float x, float y) {
    return 3.0f * std::sin(x * 0.07f) * std::cos(y * 0.05f) + 0.5f * std::sin(x * 0.31f + y * 0.17f);
}

// An n x n grid of quads; the column at n / 2 is split into two copies with other u.
BenchMesh MakeGrid(u32 n) {
    BenchMesh m;
    m.n = n;
    u32 seam = n / 2;
    // Vertices run row by row, n + 1 to a row: at n = 100, id(50, 2) is 2 * 101 + 50 = 252.
    auto id = [&](u32 x, u32 y) { return y * (n + 1) + x; };
    for (u32 y = 0; y <= n; ++y)
        for (u32 x = 0; x <= n; ++x)
            m.verts.push_back({(float)x, (float)y, Height((float)x, (float)y), (float)x / n, (float)y / n});
    // Only the seam column's entries are filled in; the rest stay 0 and are not read, since c
    // looks here for that column alone.
    std::vector<u32> twin(m.verts.size());
    // The copies go behind the regular grid, so id stays valid for it. At n = 100 the grid takes 0
    // to 10,200 and the copies 10,201 to 10,301.
    for (u32 y = 0; y <= n; ++y) {
        BenchVertex v = m.verts[id(seam, y)];
        v.u += 0.5f;
        twin[id(seam, y)] = (u32)m.verts.size();
        m.verts.push_back(v);
    }
    for (u32 y = 0; y < n; ++y) {
        for (u32 x = 0; x < n; ++x) {
            // Quads right of the seam take the copies, quads left of it the originals. At n = 100,
            // quad 49 ends on the original column 50 and quad 50 starts on its copy, so no
            // triangle edge is shared by index across the seam.
            auto c = [&](u32 cx, u32 cy) {
                return (cx == seam && x >= seam) ? twin[id(cx, cy)] : id(cx, cy);
            };
            // Both triangles share the diagonal from (x, y) to (x + 1, y + 1) and wind the same
            // way.
            u32 q[6] = {c(x, y), c(x + 1, y), c(x + 1, y + 1), c(x, y), c(x + 1, y + 1), c(x, y + 1)};
            for (u32 i : q) {
                // The cast loses nothing while there are at most 65,536 vertices: n = 254 gives
                // 65,280, but n = 255 would give 65,792.
                m.idx16.push_back((u16)i);
                m.idx32.push_back(i);
            }
        }
    }
    return m;
}

// Vertical distance from the surface of idx at (x, y), or -1 when no triangle covers it.
float SurfaceZ(const BenchMesh& m, const std::vector<u32>& idx, float x, float y) {
    for (size_t t = 0; t < idx.size(); t += 3) {
        const BenchVertex &a = m.verts[idx[t]], &b = m.verts[idx[t + 1]], &c = m.verts[idx[t + 2]];
        // This cheap box test spares most triangles the weights below, which matters because every
        // query scans the list from its start.
        if (x < std::min({a.x, b.x, c.x}) || x > std::max({a.x, b.x, c.x}) || y < std::min({a.y, b.y, c.y}) ||
            y > std::max({a.y, b.y, c.y}))
            continue;
        // Twice the signed area of the triangle seen from above. Near zero it has no usable height
        // at a point, and the divisions below would blow up.
        float d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
        if (std::fabs(d) < 1e-12f)
            continue;
        // Barycentric weights; the sign of d cancels, so either winding works. For a (0, 0), b (1,
        // 0), c (1, 1) and the point (0.75, 0.25), d is 1 and the weights are 0.25, 0.5 and 0.25.
        float l0 = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
        float l1 = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
        float l2 = 1 - l0 - l1;
        // The small tolerance keeps a point on a shared edge from being missed by both neighbours
        // through rounding.
        if (l0 >= -1e-5f && l1 >= -1e-5f && l2 >= -1e-5f)
            return l0 * a.z + l1 * b.z + l2 * c.z;
    }
    // Any ordinary number near zero could be a real height, so NaN marks an uncovered point;
    // SampleError tests for it.
    return NAN;
}

// Area-weighted sample points on `from`, measured against `to`: adds to sum, count and max.
void SampleError(const BenchMesh& m, const std::vector<u32>& from, const std::vector<u32>& to, u32 samples,
                 double* sum, u32* count, double* max) {
    // Running totals of the triangles' areas seen from above. With areas of 0.5 each they read
    // 0.5, 1.0, 1.5, and a pick of 0.7 lands on the second triangle. The list must hold at least
    // one triangle.
    std::vector<double> cumulative;
    double total = 0;
    for (size_t t = 0; t < from.size(); t += 3) {
        const BenchVertex &a = m.verts[from[t]], &b = m.verts[from[t + 1]], &c = m.verts[from[t + 2]];
        total += 0.5 * std::fabs((double)(b.x - a.x) * (c.y - a.y) - (double)(b.y - a.y) * (c.x - a.x));
        cumulative.push_back(total);
    }
    // The fixed seed repeats the same draws in each call, so both reducers are sampled at the same
    // points of the original grid.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pick(0, total), bary(0, 1);
    for (u32 s = 0; s < samples; ++s) {
        size_t t = std::lower_bound(cumulative.begin(), cumulative.end(), pick(rng)) - cumulative.begin();
        // The clamp holds a pick at the very end inside the list; the factor 3 turns a triangle
        // number into an index position.
        t = std::min(t, cumulative.size() - 1) * 3;
        double r1 = bary(rng), r2 = bary(rng);
        // Folds the half of the unit square outside the triangle back into it, keeping the spread
        // even: (0.8, 0.6) becomes (0.2, 0.4).
        if (r1 + r2 > 1) {
            r1 = 1 - r1;
            r2 = 1 - r2;
        }
        const BenchVertex &a = m.verts[from[t]], &b = m.verts[from[t + 1]], &c = m.verts[from[t + 2]];
        float x = (float)(a.x + r1 * (b.x - a.x) + r2 * (c.x - a.x));
        float y = (float)(a.y + r1 * (b.y - a.y) + r2 * (c.y - a.y));
        float z = (float)(a.z + r1 * (b.z - a.z) + r2 * (c.z - a.z));
        // A point the other surface does not cover adds neither error nor count, so lost area at
        // the borders does not show in the figures.
        float other = SurfaceZ(m, to, x, y);
        if (std::isnan(other))
            continue;
        double e = std::fabs(other - z);
        *sum += e;
        *max = std::max(*max, e);
        ++*count;
    }
}

// The result must index the original vertices, as both surfaces are read from m.verts. The two
// calls add to the same sum, count and maximum, so the mean covers both directions.
void ReportError(benchmark::State& state, const BenchMesh& m, const std::vector<u32>& result) {
    double sum = 0, max = 0;
    u32 count = 0;
    SampleError(m, m.idx32, result, 500, &sum, &count, &max);
    SampleError(m, result, m.idx32, 500, &sum, &count, &max);
    // Dividing by the diagonal, about 141.4 at n = 100, makes the errors of different grid sizes
    // comparable.
    double diagonal = std::sqrt(2.0) * m.n;
    state.counters["err_mean"] = count ? sum / count / diagonal : 0;
    state.counters["err_max"] = max / diagonal;
    state.counters["tris_out"] = (double)result.size() / 3;
}

// Builds each size once and keeps it for later benchmarks. Adding a new size may move the stored
// meshes, so a returned reference holds only until then.
const BenchMesh& Grid(u32 n) {
    static std::vector<std::pair<u32, BenchMesh>> cache;
    for (auto& [k, m] : cache)
        if (k == n)
            return m;
    cache.emplace_back(n, MakeGrid(n));
    return cache.back().second;
}

// Counted in triangles, not indices: at n = 100, 60,000 indices are 20,000 triangles, and the
// target is 5,000.
size_t OurTarget(const BenchMesh& m) {
    return m.idx16.size() / 3 / 4;
}

std::vector<u32> SimplifyOurs(const BenchMesh& m) {
    // Built anew on each call, so its cost is part of our timing. The input below only points to
    // it, so it must outlive the reduction.
    MeshAdjacency adj;
    MeshReduceAdjBuild(sizeof(BenchVertex), (u32)m.verts.size(), m.verts.data(), (u32)m.idx16.size(),
                       m.idx16.data(), 0.001f, &adj);
    MeshReduceInput in = {GR_FVF_POSITION | GR_FVF_TEXCOORDS(1),
                          (u32)m.verts.size(),
                          m.verts.data(),
                          (u32)m.idx16.size(),
                          m.idx16.data(),
                          0,
                          nullptr,
                          &adj,
                          100,
                          100};
    TArray<u16> out;
    MeshReduceByCount(in, (u32)OurTarget(m), &out);
    // Widened to 32 bits for the error measure, which takes both reducers' results in one form.
    return {out.begin(), out.end()};
}

void SimplifyOursBench(benchmark::State& state) {
    const BenchMesh& m = Grid((u32)state.range(0));
    std::vector<u32> result;
    for (auto _ : state) {
        result = SimplifyOurs(m);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)(m.idx16.size() / 3));
    state.counters["verts"] = (double)m.verts.size();
    // The heap is measured on one extra run, after the timed loop.
    BenchHeapBegin();
    result = SimplifyOurs(m);
    state.counters["peak_heap"] = (double)BenchHeapPeak();
    ReportError(state, m, result);
}

void SimplifyMeshoptBench(benchmark::State& state) {
    const BenchMesh& m = Grid((u32)state.range(0));
    // Our own result sets the peer's target, in indices, so both errors are compared at about the
    // same size. This run is not timed.
    size_t target = SimplifyOurs(m).size();
    std::vector<u32> result(m.idx32.size());
    for (auto _ : state) {
        float error = 0;
        size_t n = meshopt_simplify(result.data(), m.idx32.data(), m.idx32.size(), &m.verts[0].x,
                                    m.verts.size(), sizeof(BenchVertex), target, 1e30f, 0, &error);
        result.resize(n);
        benchmark::DoNotOptimize(result.data());
        // The simplifier may need room for the full index count, so the trimmed buffer is grown
        // back before the next run. The storage is kept, but the regrown tail is zeroed within the
        // timing.
        result.resize(m.idx32.size());
    }
    BenchHeapBegin();
    size_t n = meshopt_simplify(result.data(), m.idx32.data(), m.idx32.size(), &m.verts[0].x, m.verts.size(),
                                sizeof(BenchVertex), target, 1e30f, 0, nullptr);
    state.counters["peak_heap"] = (double)BenchHeapPeak();
    result.resize(n);
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)(m.idx32.size() / 3));
    state.counters["verts"] = (double)m.verts.size();
    ReportError(state, m, result);
}

// The weld distance of 0.001 joins the seam's pairs, which coincide, and leaves grid neighbours,
// at least 1 apart, alone.
void VertexRemapOurs(benchmark::State& state) {
    const BenchMesh& m = Grid((u32)state.range(0));
    TArray<u32> weldOf;
    TArray<u16> shared;
    for (auto _ : state) {
        MeshWeld(sizeof(BenchVertex), (u32)m.verts.size(), m.verts.data(), 0.001f, &weldOf, &shared);
        benchmark::DoNotOptimize(weldOf.Ptr());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)m.verts.size());
    state.counters["groups"] = (double)(shared.Count() / 3);  // every group here holds 2
}

// Makes the same call as the first step of SimplifyOurs, so its time can be set against the whole
// reduction. Items are vertices here, not triangles.
void AdjacencyOurs(benchmark::State& state) {
    const BenchMesh& m = Grid((u32)state.range(0));
    MeshAdjacency adj;
    for (auto _ : state) {
        MeshReduceAdjBuild(sizeof(BenchVertex), (u32)m.verts.size(), m.verts.data(), (u32)m.idx16.size(),
                           m.idx16.data(), 0.001f, &adj);
        benchmark::DoNotOptimize(adj.shared.Ptr());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)m.verts.size());
}

void VertexRemapMeshopt(benchmark::State& state) {
    const BenchMesh& m = Grid((u32)state.range(0));
    // The remap compares whole vertices byte by byte; with u left in, the seam's copies would
    // differ and no pair would be found.
    std::vector<float> positions;
    for (const BenchVertex& v : m.verts)
        positions.insert(positions.end(), {v.x, v.y, v.z});
    std::vector<u32> remap(m.verts.size());
    size_t unique = 0;
    for (auto _ : state) {
        unique = meshopt_generateVertexRemap(remap.data(), m.idx32.data(), m.idx32.size(), positions.data(),
                                             m.verts.size(), 3 * sizeof(float));
        benchmark::DoNotOptimize(remap.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)m.verts.size());
    // Each pair loses one vertex, so the difference is the number of groups: 10,302 - 10,201 = 101
    // at n = 100.
    state.counters["groups"] = (double)(m.verts.size() - unique);
}

// 100 x 100 quads: 10,302 vertices; 254 x 254: 65,280.
BENCHMARK(SimplifyOursBench)->Name("Simplify/ours")->Arg(100)->Arg(254)->Unit(benchmark::kMillisecond);
BENCHMARK(SimplifyMeshoptBench)->Name("Simplify/meshopt")->Arg(100)->Arg(254)->Unit(benchmark::kMillisecond);
BENCHMARK(VertexRemapOurs)->Name("VertexRemap/ours")->Arg(100)->Arg(254)->Unit(benchmark::kMillisecond);
BENCHMARK(AdjacencyOurs)->Name("AdjacencyBuild/ours")->Arg(100)->Arg(254)->Unit(benchmark::kMillisecond);
BENCHMARK(VertexRemapMeshopt)->Name("VertexRemap/meshopt")->Arg(100)->Arg(254)->Unit(benchmark::kMillisecond);

}  // namespace
