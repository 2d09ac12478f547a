// The map environment, no peer (no library blends these values): one frame's blend around the
// target with the global environment alone and with 200 regional ones of which 20 cover the
// target, and the cloud plane's alpha texels over a terrain of 4,096 x 4,096 cells rising through
// the plane. Without a device, as a map loads on the bloat path: the blend, the pairs and the
// pushes to post-processing and the models' wind, no graphics.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnInt.h"

namespace {

constexpr f32 ENV_BENCH_SIDE = 16384;

// The default global over a square map, with `regional` circles: `around` of them covering the
// target (0, 0) with a ramp, the rest spread over the map away from it.
CEnvironment* MakeEnvironment(u32 regional, u32 around) {
    auto* env = new CEnvironment;
    EnvSetDefaultValues(&env->global.values);
    for (u32 i = 0; i < regional; ++i) {
        auto entry = std::make_unique<EnvEntry>();
        entry->values = env->global.values;
        entry->values.flags = ENV_GROUP_HAZE | ENV_GROUP_SKY | ENV_GROUP_CLOUDS | ENV_GROUP_LIGHT;
        entry->values.hazeNear = 1000 + 10 * (f32)i;
        const f32 x = i < around ? 10 * (f32)i : -ENV_BENCH_SIDE / 2 + 800 * (f32)(i % 20);
        const f32 y = i < around ? 0 : 1000 + 700 * (f32)(i / 20);
        entry->values.x = x, entry->values.y = y;
        entry->values.innerRadiusSq = 100 * 100, entry->values.outerRadiusSq = 600 * 600;
        env->regional.push_back(std::move(entry));
    }
    const bool placed = EnvSetup(env, {-ENV_BENCH_SIDE / 2, -ENV_BENCH_SIDE / 2, ENV_BENCH_SIDE / 2,
                                       ENV_BENCH_SIDE / 2}, nullptr, nullptr);
    if (!placed) {
        EnvFree(env);
        return nullptr;
    }
    return env;
}

void Blend(benchmark::State& state, u32 regional, u32 around) {
    CEnvironment* env = MakeEnvironment(regional, around);
    if (!env) {
        state.SkipWithError("set-up refused");
        return;
    }
    const f32 target[3] = {150, 0, 0}, down[3] = {0, 0.6f, 0.8f};
    for (auto _ : state) {
        EnvUpdate(env, nullptr, 0.016f, target, down);
        benchmark::DoNotOptimize(env->lastValues.hazeNear);
    }
    state.counters["pairs"] = (double)env->sky.pairs.Count();
    EnvDestroy(env);
}

void EnvUpdateGlobal(benchmark::State& state) {
    Blend(state, 0, 0);
}

void EnvUpdate200(benchmark::State& state) {
    Blend(state, 200, 20);
}

// 4,096 x 4,096 cells of 96 units whose ground rises along x through a plane at 1,600.
void EnvCloudAlpha4096(benchmark::State& state) {
    constexpr u32 CELLS = 4096;
    CTerrain* terrain = TrnCreateDefault({0, 0, CELLS * 96.0f, CELLS * 96.0f}, 0);
    for (u32 y = 0; y <= terrain->dims.y; ++y)
        for (u32 x = 0; x <= terrain->dims.x; ++x)
            *GridFloat(terrain->mapMgr.heights, x, y) = -(f32)x;
    std::vector<u8> alpha;
    u32 w = 0, h = 0;
    for (auto _ : state) {
        EnvCloudAlphaTexels(terrain, 1600, 0.25f, &w, &h, &alpha);
        benchmark::DoNotOptimize(alpha.data());
    }
    state.counters["texels"] = (double)w * h;
    TrnDestroy(terrain);
}

}  // namespace

BENCHMARK(EnvUpdateGlobal)->Name("EnvUpdateGlobal/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(EnvUpdate200)->Name("EnvUpdate200/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(EnvCloudAlpha4096)->Name("EnvCloudAlpha4096/ours")->Unit(benchmark::kMillisecond);
