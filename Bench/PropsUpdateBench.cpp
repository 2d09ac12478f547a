// The props' culling, no peer.
//
// PropsUpdate/ours: one PropsUpdate per item over 20,000 props of radius 50 to 400 scattered
// over a map of 49,152 units a side, every cell visible, the eye walking a circle of 15,000
// units about the map's centre at the object's own draw distance (21,504). Items are updates;
// counter: the props listed per update.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "Engine/Map/MapInt.h"
#include "Engine/Map/Props/PropsInt.h"

namespace {

constexpr u32 PROPS = 20000, SEED = 11140;
constexpr f32 SIDE = 49152;

void UpdateOurs(benchmark::State& state) {
    MapVisSetAllVisible();
    CProps* props = PropsCreate({0, 0, SIDE, SIDE});
    std::mt19937 rng(SEED);
    std::uniform_real_distribution<f32> at(0, SIDE), radius(50, 400);
    const f32 forward[3] = {0, 1, 0}, up[3] = {0, 0, -1};
    for (u32 i = 0; i < PROPS; ++i) {
        const f32 position[3] = {at(rng), at(rng), 0};
        PropsAddProp(props, u"prop", position, forward, up, 1, radius(rng), 0, nullptr, 0);
    }
    u32 step = 0;
    size_t listed = 0;
    for (auto _ : state) {
        const f32 a = 0.001f * (f32)(step++ % 6283);
        const f32 eye[3] = {SIDE / 2 + 15000 * std::cos(a), SIDE / 2 + 15000 * std::sin(a), -800};
        const f32 target[3] = {eye[0] + 300, eye[1], 0};
        PropsUpdate(props, eye, target, 1e9f);
        listed = props->drawList.size();
        benchmark::DoNotOptimize(listed);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["listed"] = (double)listed;
    PropsDestroy(props);
}

BENCHMARK(UpdateOurs)->Name("PropsUpdate/ours")->Unit(benchmark::kMicrosecond);

}  // namespace
