// Material creation: 10,000 layer materials over 500 distinct ones, each shared after its
// first creation, then every handle closed, so that nothing stays open between runs. No library
// does this; the figure stands alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "Engine/Gr/GrMaterial.h"

namespace {

constexpr u32 kCreations = 10000;
constexpr u32 kDistinct = 500;
constexpr u32 kTextures = 50;

class BenchTexture : public CHandleObject {};

void MaterialCreate(benchmark::State& state) {
    std::vector<HGrTexture> textures;
    for (u32 i = 0; i < kTextures; ++i)
        textures.push_back(reinterpret_cast<HGrTexture>(HandleCreate(new BenchTexture, "HGrTexture", GR_TEXTURE_KEY)));
    std::vector<HGrMaterial> handles(kCreations);
    for (auto _ : state) {
        for (u32 i = 0; i < kCreations; ++i) {
            const u32 k = i % kDistinct;
            const HGrTexture layer[2] = {textures[k % kTextures], textures[(k / kTextures + 1) % kTextures]};
            const u32 ops[2] = {0, k & 1 ? 3u : 13u};
            const u32 flags[2] = {k & 2 ? (u32)GR_TEXFLAG_TRANSFORM : 0u, 0};
            const i32 slots[2] = {0, -1};
            handles[i] = GrMaterialCreate(2, layer, ops, flags, nullptr, slots, k & 4 ? 0x80u : 0u, 0);
        }
        for (HGrMaterial h : handles)
            HandleClose(h);
    }
    for (HGrTexture t : textures)
        HandleClose(t);
    // Creations per second; a thousandth of it per millisecond.
    state.counters["creations"] =
        benchmark::Counter((double)kCreations * (double)state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(MaterialCreate)->Name("MaterialCreate/ours")->Unit(benchmark::kMillisecond);

}  // namespace
