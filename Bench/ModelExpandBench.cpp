// Packed model expansion against meshoptimizer's vertex and index decoders, on generated
// height-field geosets of 10k to 65k vertices with a texture seam and open borders.
//
// ModelExpand/ours: the geometry chunk of one packed geoset (positions, packed normals, one
// texture set in runs) into the expanded, interleaved geoset, without simplified lists.
// ModelExpand/meshopt: meshopt_decodeVertexBuffer and meshopt_decodeIndexBuffer of the same
// expanded vertices (32-byte stride) and indices. Counters: bytes out per second, and for ours
// the milliseconds of one expansion with both simplified lists (ms_with_lists) beside; peak heap
// of one expansion (ours: the output, which vertices are decoded into, and with lists the
// reducer's working arrays; the peer: its output buffers). Both sides write into output
// buffers kept from one iteration to the next.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Bench/BenchHeap.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlFile.h"
#include "Tools/ModelPack/ModelPack.h"

namespace {

// An n x n grid; the column at n / 2 is split into two copies with other u (a seam).
MpGeoset SeamGrid(u32 n) {
    MpGeoset g;
    u32 seam = n / 2;
    auto height = [](float x, float y) {
        return 3.0f * std::sin(x * 0.07f) * std::cos(y * 0.05f) + 0.5f * std::sin(x * 0.31f + y * 0.17f);
    };
    std::vector<float> uv;
    for (u32 y = 0; y <= n; ++y)
        for (u32 x = 0; x <= n; ++x) {
            g.positions.insert(g.positions.end(), {(float)x, (float)y, height((float)x, (float)y)});
            float nx = -0.21f * std::cos(x * 0.07f), ny = 0.15f * std::sin(y * 0.05f);
            float len = std::sqrt(nx * nx + ny * ny + 1.0f);
            g.normals.insert(g.normals.end(), {nx / len, ny / len, 1.0f / len});
            uv.insert(uv.end(), {(float)x / (float)n, (float)y / (float)n});
        }
    u32 base = (n + 1) * (n + 1);
    for (u32 y = 0; y <= n; ++y) {
        u32 v = y * (n + 1) + seam;
        g.positions.insert(g.positions.end(), {g.positions[3 * v], g.positions[3 * v + 1], g.positions[3 * v + 2]});
        g.normals.insert(g.normals.end(), {g.normals[3 * v], g.normals[3 * v + 1], g.normals[3 * v + 2]});
        uv.insert(uv.end(), {uv[2 * v] + 0.5f, uv[2 * v + 1]});
    }
    g.uvs = uv;
    g.texSets = 1;
    for (u32 y = 0; y < n; ++y)
        for (u32 x = 0; x < n; ++x) {
            auto c = [&](u32 cx, u32 cy) { return (u16)((cx == seam && x >= seam) ? base + cy : cy * (n + 1) + cx); };
            g.indexes.insert(g.indexes.end(),
                             {c(x, y), c(x + 1, y), c(x + 1, y + 1), c(x, y), c(x + 1, y + 1), c(x, y + 1)});
        }
    g.groupCounts = {(u16)g.VertexCount()};
    g.groupValues = {0};
    return g;
}

struct Case {
    u32 n;
    MpBytes packed;         // geometry chunk, no simplified lists
    MpBytes packedLists;    // the same with both list targets
    std::vector<u8> vertices;  // the expanded vertices and indices, for the peer
    std::vector<u16> indices;
    std::vector<u8> encodedVertices, encodedIndices;
    size_t outBytes = 0;
};

const Case& GetCase(u32 n) {
    static std::vector<Case*> cache;
    for (Case* c : cache)
        if (c->n == n)
            return *c;
    Case* c = new Case;
    c->n = n;
    MpGeometry geo;
    geo.geosets = {SeamGrid(n)};
    c->packed = MpPackGeometry(geo);
    geo.lod1Target = 1.0f;
    geo.lod2Target = 10.0f;
    c->packedLists = MpPackGeometry(geo);
    TArray<u8> out;
    u32 flags;
    MdlExpandGeometry(c->packed.data(), c->packed.data() + c->packed.size(), &out, &flags);
    c->outBytes = out.Count();
    const u8* g = out.Ptr() + MDL_GEO_EXPANDED_HEADER_BYTES;
    u32 idx = LoadLe32(g + 4), verts = LoadLe32(g + 16);
    const u8* p = g + MDL_GEOSET_EXPANDED_HEADER_BYTES;
    c->indices.resize(idx);
    memcpy(c->indices.data(), p, 2 * (size_t)idx);
    c->vertices.assign(p + 2 * (size_t)idx, p + 2 * (size_t)idx + 32 * (size_t)verts);
    c->encodedVertices.resize(meshopt_encodeVertexBufferBound(verts, 32));
    c->encodedVertices.resize(
        meshopt_encodeVertexBuffer(c->encodedVertices.data(), c->encodedVertices.size(), c->vertices.data(), verts, 32));
    std::vector<unsigned int> idx32(c->indices.begin(), c->indices.end());
    c->encodedIndices.resize(meshopt_encodeIndexBufferBound(idx, verts));
    c->encodedIndices.resize(
        meshopt_encodeIndexBuffer(c->encodedIndices.data(), c->encodedIndices.size(), idx32.data(), idx));
    cache.push_back(c);
    return *c;
}

void ModelExpandOurs(benchmark::State& state) {
    const Case& c = GetCase((u32)state.range(0));
    TArray<u8> out;
    u32 flags;
    for (auto _ : state) {
        out.SetCount(0);
        MdlExpandGeometry(c.packed.data(), c.packed.data() + c.packed.size(), &out, &flags);
        benchmark::DoNotOptimize(out.Ptr());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.outBytes);
    state.counters["verts"] = (double)(c.vertices.size() / 32);
    state.counters["packed_bytes"] = (double)c.packed.size();
    TArray<u8> once;
    BenchHeapBegin();
    MdlExpandGeometry(c.packed.data(), c.packed.data() + c.packed.size(), &once, &flags);
    state.counters["peak_heap"] = (double)BenchHeapPeak();
    auto start = std::chrono::steady_clock::now();
    TArray<u8> lists;
    BenchHeapBegin();
    MdlExpandGeometry(c.packedLists.data(), c.packedLists.data() + c.packedLists.size(), &lists, &flags);
    state.counters["ms_with_lists"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["peak_heap_with_lists"] = (double)BenchHeapPeak();
}

void ModelExpandMeshopt(benchmark::State& state) {
    const Case& c = GetCase((u32)state.range(0));
    size_t verts = c.vertices.size() / 32;
    std::vector<u8> vout(c.vertices.size());
    std::vector<u16> iout(c.indices.size());
    for (auto _ : state) {
        int rv = meshopt_decodeVertexBuffer(vout.data(), verts, 32, c.encodedVertices.data(), c.encodedVertices.size());
        int ri = meshopt_decodeIndexBuffer(iout.data(), iout.size(), 2, c.encodedIndices.data(), c.encodedIndices.size());
        benchmark::DoNotOptimize(rv + ri);
        benchmark::DoNotOptimize(vout.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.outBytes);
    state.counters["verts"] = (double)verts;
    BenchHeapBegin();
    {
        std::vector<u8> v(c.vertices.size());
        std::vector<u16> i(c.indices.size());
        meshopt_decodeVertexBuffer(v.data(), verts, 32, c.encodedVertices.data(), c.encodedVertices.size());
        meshopt_decodeIndexBuffer(i.data(), i.size(), 2, c.encodedIndices.data(), c.encodedIndices.size());
    }
    state.counters["peak_heap"] = (double)BenchHeapPeak();
    state.counters["packed_bytes"] = (double)(c.encodedVertices.size() + c.encodedIndices.size());
}

}  // namespace

BENCHMARK(ModelExpandOurs)->Name("ModelExpand/ours")->Arg(100)->Arg(180)->Arg(254)->Unit(benchmark::kMicrosecond);
BENCHMARK(ModelExpandMeshopt)->Name("ModelExpand/meshopt")->Arg(100)->Arg(180)->Arg(254)->Unit(benchmark::kMicrosecond);
