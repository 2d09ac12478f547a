// The terrain's level of detail for one chunk against meshoptimizer's simplifier, and figures
// of the terrain's update without a peer.
//
// TrnLodChunk/ours: one chunk of a builder terrain (its 33 x 33 grid) seen from 6,000 units: the
// error and peak fields, the box selection, the triangulation and the index list.
// TrnLodChunk/meshopt: meshopt_simplify of the same 2,048 full-resolution triangles, the border
// locked, to a target error equal to the largest vertical error our triangulation leaves (made
// relative with meshopt_simplifyScale). Counters: each result's triangles, and the vertical
// error of each over the chunk's grid points.
// TrnWalkStep/ours: the update after each 3,000-unit move along a walk over a 25 x 25 builder
// map (the whole work of the move, the boost giving it 5,000,000 units): median and worst ms.
// TrnBuild/ours: the first update of the same map, building its 25 x 25 alive chunks.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "Base/Rtl/Mem.h"
#include "Bench/TrnBenchSupport.h"

using namespace ITerrain;

namespace {

// The middle chunk of a 3 x 3 builder terrain, built, with its grid vertices, seen from the
// viewer; no neighbour is built.
struct OneChunk {
    CTerrain* t = TrnBench::BuilderTerrain(3, 17);
    Chunk* c = nullptr;
    float viewer[3];
    TArray<TrnCoord> triangulate;
    TArray<SendEntry> sends;

    OneChunk() {
        c = TrnChunkAcquire(&t->chunkMgr, {1, 1});
        TrnChunkSetCoord(c, {1, 1}, t->rect);
        const CTiledGrid& h = t->mapMgr.heights;
        const float corners[4] = {*GridFloat(h, 32, 32), *GridFloat(h, 64, 32), *GridFloat(h, 32, 64),
                                  *GridFloat(h, 64, 64)};
        TrnChunkSetCorners(c, corners);
        c->flags |= CHUNK_FLAG_BUILT;
        TrnBuildGridVertices(t, {1, 1});
        viewer[0] = c->originX + 1536 + 6000, viewer[1] = c->originY - 1536, viewer[2] = c->corners[0] - 1500;
    }
    ~OneChunk() { TrnDestroy(t); }

    void Run() {
        TrnChunkComputeErrorField(t, c);
        TrnBuildPeakField(t, c);
        c->flags |= CHUNK_FLAG_GEOMETRY_CHANGED;  // as after a build: triangulated afresh
        TrnChunkPredecimate(c, viewer, &triangulate);
        TrnChunkTriangulate(c, t->chunkDims, &triangulate, &sends);
        c->flags |= CHUNK_FLAG_AWAITING_MODELING;
        TrnChunkBuildIndices(c);
        triangulate.SetCount(0);
    }
    void FreeIndices() {
        MemFree(c->m_indexBuffer.indices);
        c->m_indexBuffer.indices = nullptr;
    }
    // Positions of the 33 x 33 grid points, row by row.
    std::vector<float> Positions() const {
        const LodTables& lod = TrnLodTables();
        std::vector<float> p;
        for (u32 i = 0; i < CHUNK_VERTICES; ++i) {
            const float* v = t->update.gridVertices + lod.vertexMap[i] * GRID_VERTEX_FLOATS;
            p.insert(p.end(), {v[0], v[1], v[2]});
        }
        return p;
    }
};

// The largest vertical distance, over the grid points, between the height and the surface of
// the triangles (row-order vertex numbers).
float VerticalError(const std::vector<float>& pos, const std::vector<u32>& idx) {
    float worst = 0;
    for (u32 i = 0; i < CHUNK_VERTICES; ++i) {
        const double x = pos[3 * i], y = pos[3 * i + 1];
        for (size_t k = 0; k < idx.size(); k += 3) {
            const float *a = &pos[3 * idx[k]], *b = &pos[3 * idx[k + 1]], *c = &pos[3 * idx[k + 2]];
            const double d = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
            const double l0 = ((b[1] - c[1]) * (x - c[0]) + (c[0] - b[0]) * (y - c[1])) / d;
            const double l1 = ((c[1] - a[1]) * (x - c[0]) + (a[0] - c[0]) * (y - c[1])) / d;
            const double l2 = 1 - l0 - l1;
            if (l0 < -1e-9 || l1 < -1e-9 || l2 < -1e-9)
                continue;
            worst = std::max(worst, (float)std::fabs(l0 * a[2] + l1 * b[2] + l2 * c[2] - pos[3 * i + 2]));
            break;
        }
    }
    return worst;
}

// Our index list in row-order vertex numbers.
std::vector<u32> RowOrder(const OneChunk& one) {
    const LodTables& lod = TrnLodTables();
    std::vector<u32> toRow(CHUNK_VERTICES);
    for (u32 i = 0; i < CHUNK_VERTICES; ++i)
        toRow[lod.vertexMap[i]] = i;
    std::vector<u32> idx;
    for (u32 k = 0; k < one.c->m_indexBuffer.count; ++k)
        idx.push_back(toRow[one.c->m_indexBuffer.indices[k]]);
    return idx;
}

void LodChunkOurs(benchmark::State& state) {
    OneChunk one;
    for (auto _ : state) {
        one.Run();
        benchmark::DoNotOptimize(one.c->m_indexBuffer.indices);
        one.FreeIndices();
    }
    one.Run();
    state.counters["triangles"] = one.c->m_indexBuffer.count / 3;
    state.counters["error"] = VerticalError(one.Positions(), RowOrder(one));
    one.FreeIndices();
}

void LodChunkMeshopt(benchmark::State& state) {
    OneChunk one;
    one.Run();
    const std::vector<float> pos = one.Positions();
    const float target = VerticalError(pos, RowOrder(one));
    one.FreeIndices();
    // Every cell's two triangles, split from its top-right to its bottom-left corner.
    std::vector<u32> full, out(CELL_INDICES);
    for (u32 j = 0; j < 32; ++j) {
        for (u32 i = 0; i < 32; ++i) {
            const u32 tl = j * CHUNK_GRID + i, tr = tl + 1, bl = tl + CHUNK_GRID, br = bl + 1;
            full.insert(full.end(), {tl, tr, bl, bl, tr, br});
        }
    }
    const float scale = meshopt_simplifyScale(pos.data(), CHUNK_VERTICES, 3 * sizeof(float));
    size_t count = 0;
    for (auto _ : state) {
        count = meshopt_simplify(out.data(), full.data(), full.size(), pos.data(), CHUNK_VERTICES,
                                 3 * sizeof(float), 0, target / scale, meshopt_SimplifyLockBorder, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    out.resize(count);
    state.counters["triangles"] = (double)count / 3;
    state.counters["error"] = VerticalError(pos, out);
}

void WalkStepOurs(benchmark::State& state) {
    TrnBench::Graphics graphics;
    CTerrain* t = TrnBench::BuilderTerrain(25, 23);
    TrnBench::Look(t, 9000, 9000);
    std::vector<double> steps;
    for (auto _ : state) {
        // Out and back across the map, diagonally.
        for (u32 i = 1; i <= 40; ++i) {
            const float d = 9000 + 1500.0f * (i <= 20 ? i : 40 - i);
            const auto start = std::chrono::steady_clock::now();
            TrnBench::Look(t, d + 1500.0f * (i % 2), d);
            steps.push_back(TrnBench::Ms(start));
        }
    }
    std::sort(steps.begin(), steps.end());
    state.counters["median_ms"] = steps[steps.size() / 2];
    state.counters["worst_ms"] = steps.back();
    TrnDestroy(t);
}

void BuildOurs(benchmark::State& state) {
    TrnBench::Graphics graphics;
    double ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CTerrain* t = TrnBench::BuilderTerrain(25, 23);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        TrnBench::Look(t, 38400, 38400);
        ms = TrnBench::Ms(start);
        state.PauseTiming();
        state.counters["chunks"] = (double)((t->update.activeRect.x1 - t->update.activeRect.x0) *
                                            (t->update.activeRect.y1 - t->update.activeRect.y0));
        state.counters["tasks_left"] = t->taskMgr.total;
        TrnDestroy(t);
        state.ResumeTiming();
    }
    state.counters["ms"] = ms;
}

BENCHMARK(LodChunkOurs)->Name("TrnLodChunk/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(LodChunkMeshopt)->Name("TrnLodChunk/meshopt")->Unit(benchmark::kMicrosecond);
BENCHMARK(WalkStepOurs)->Name("TrnWalkStep/ours")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildOurs)->Name("TrnBuild/ours")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
