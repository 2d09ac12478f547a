// Vertex-format conversion of 100,000 vertices through the converter registry, against glibc's
// memcpy of the same source array (the floor: reading the source and writing as many bytes).
// The argument is the registered key by its place in the registry: 4 drops the normal of
// position, normal and one set (0x105 to 0x101); 8 carries grouped vertices through their
// group transforms (0x107 to 0x105); 35 packs normal, tangent and bitangent into a tangent
// frame (0x135 to 0x141). Counter: vertices per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMatrix.h"

namespace {

constexpr u32 VERTICES = 100000;

struct FvfCase {
    u32 dest, source, transform;
};

FvfCase CaseOf(int64_t key) {
    switch (key) {
        case 4: return {0x101, 0x105, 0};
        case 8: return {0x105, 0x107, 1};
        default: return {0x141, 0x135, 0};
    }
}

struct FvfData {
    std::vector<u8> source, dest;
    std::vector<CGrMatrix> transforms;
    FvfCase c;
};

FvfData Make(int64_t key) {
    FvfData d;
    d.c = CaseOf(key);
    const u32 size = GrFvfGetSize(d.c.source);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<float> words(VERTICES * (size_t)size / 4);
    for (float& f : words)
        f = unit(rng);
    d.source.resize(words.size() * 4);
    std::memcpy(d.source.data(), words.data(), d.source.size());
    if (d.c.source & GR_FVF_GROUP)
        for (u32 v = 0; v < VERTICES; ++v) {
            const u32 g = rng() % 30;
            std::memcpy(d.source.data() + (size_t)v * size + 12, &g, 4);
        }
    for (int t = 0; t < 30; ++t) {
        CGrMatrix m;
        for (auto& row : m.m)
            for (float& f : row)
                f = unit(rng);
        m.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE;
        d.transforms.push_back(m);
    }
    d.dest.resize(VERTICES * (size_t)GrFvfGetSize(d.c.dest));
    return d;
}

void FvfConvertOurs(benchmark::State& state) {
    FvfData d = Make(state.range(0));
    for (auto _ : state) {
        ConvertFvf(d.dest.data(), 0, d.c.dest, d.source.data(), d.c.source, VERTICES, d.transforms.data(),
                   (u32)d.transforms.size(), d.c.transform);
        benchmark::DoNotOptimize(d.dest.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices/s"] = benchmark::Counter((double)VERTICES, benchmark::Counter::kIsIterationInvariantRate);
}

void FvfConvertMemcpy(benchmark::State& state) {
    FvfData d = Make(state.range(0));
    std::vector<u8> copy(d.source.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), d.source.data(), d.source.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices/s"] = benchmark::Counter((double)VERTICES, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(FvfConvertOurs)->Name("FvfConvert/ours")->Arg(4)->Arg(8)->Arg(35);
BENCHMARK(FvfConvertMemcpy)->Name("FvfConvert/memcpy")->Arg(4)->Arg(8)->Arg(35);

}  // namespace
