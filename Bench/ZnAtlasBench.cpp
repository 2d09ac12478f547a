// The ground cover's atlas: 64 seeded cluster-texture sizes (8 x 8 up to 128 x 128, square or
// twice as wide as high) packed into one atlas. Ours sorts them by class and places them down a
// tree of halves (the zones' packing); the peer packs the same rectangles with stb_rect_pack into
// the atlas size ours chose, and into the next size of the table while it fails. Packs per
// second, with each one's atlas area beside.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include "Engine/Map/Zones/ZnCluster.h"

namespace {

constexpr u32 TEXTURES = 64, SEED = 98, TABLE = 17;

std::vector<std::array<u32, 2>> Sizes() {
    std::mt19937 rng(SEED);
    std::vector<std::array<u32, 2>> sizes(TEXTURES);
    for (auto& s : sizes) {
        const u32 k = rng() % 9;  // classes 0..8
        const u32 h = 8u << (k / 2);
        s = {(k & 1) ? 2 * h : h, h};
    }
    return sizes;
}

// Size-table entry k: 64 x 2^k texels, square for k even, twice as wide as high for k odd.
std::array<u32, 2> TableSize(u32 k) {
    const u32 h = 8u << (k / 2);
    return {(k & 1) ? 2 * h : h, h};
}

struct Ours {
    std::vector<std::array<u32, 2>> sizes = Sizes(), positions = std::vector<std::array<u32, 2>>(TEXTURES);
    u32 atlas[2] = {0, 0};
    bool Pack() {
        return IZones::ZnAtlasPack(TEXTURES, (const u32(*)[2])sizes.data(), atlas,
                                   (u32(*)[2])positions.data());
    }
};

struct Peer {
    std::vector<stbrp_rect> rects;
    std::vector<stbrp_node> nodes;
    u32 firstClass = 0, atlas[2] = {0, 0};
    explicit Peer(u32 start) : firstClass(start) {
        const auto sizes = Sizes();
        rects.resize(TEXTURES);
        for (u32 i = 0; i < TEXTURES; ++i)
            rects[i] = {(int)i, (stbrp_coord)sizes[i][0], (stbrp_coord)sizes[i][1], 0, 0, 0};
        nodes.resize(2048);
    }
    bool Pack() {
        for (u32 k = firstClass; k < TABLE; ++k) {
            const std::array<u32, 2> a = TableSize(k);
            stbrp_context context;
            stbrp_init_target(&context, (int)a[0], (int)a[1], nodes.data(), (int)a[0]);
            for (stbrp_rect& r : rects)
                r.was_packed = 0;
            if (stbrp_pack_rects(&context, rects.data(), (int)rects.size())) {
                atlas[0] = a[0], atlas[1] = a[1];
                return true;
            }
        }
        return false;
    }
};

u32 OursClass() {
    Ours ours;
    if (!ours.Pack()) {
        std::fprintf(stderr, "ZnAtlas: the sizes pass the atlas budget\n");
        std::abort();
    }
    for (u32 k = 0; k < TABLE; ++k)
        if (TableSize(k) == std::array<u32, 2>{ours.atlas[0], ours.atlas[1]})
            return k;
    std::abort();
}

void ZnAtlasOurs(benchmark::State& state) {
    Ours ours;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ours.Pack());
        benchmark::DoNotOptimize(ours.positions.data());
    }
    state.counters["atlas_area"] = (double)ours.atlas[0] * ours.atlas[1];
    state.SetItemsProcessed((int64_t)state.iterations());
}

void ZnAtlasStb(benchmark::State& state) {
    Peer peer(OursClass());
    for (auto _ : state) {
        benchmark::DoNotOptimize(peer.Pack());
        benchmark::DoNotOptimize(peer.rects.data());
    }
    state.counters["atlas_area"] = (double)peer.atlas[0] * peer.atlas[1];
    state.SetItemsProcessed((int64_t)state.iterations());
}

}  // namespace

BENCHMARK(ZnAtlasOurs)->Name("ZnAtlas/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ZnAtlasStb)->Name("ZnAtlas/stb")->Unit(benchmark::kMicrosecond);
