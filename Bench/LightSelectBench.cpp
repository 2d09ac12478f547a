// Light selection for one drawn model whose zone holds 8 or 32 omni lights that all reach it:
// with the lights keeping their back-end slots from the previous draw (the common case within a
// batch), and with the slots forgotten before every draw, as after a flush, so that each light
// takes a slot again and its parameters are sent.
#include <benchmark/benchmark.h>

#include <vector>

#include "Bench/BenchDevice.h"
#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrLight.h"

namespace {

// Queue 2 is emptied every this many draws while the slots are forgotten.
constexpr u32 kFlushEvery = 64;

void LightSelectOurs(benchmark::State& state) {
    const u32 count = (u32)state.range(0);
    const bool resend = state.range(1);
    const BenchNullDevice null(BenchNullDevice::OWN_CONTEXT);
    const HGrDevice device = null.Get();
    GrDeviceClear(device, 0, nullptr);
    GrDeviceFlushQueues(device);
    const u32 deviceId = GrDeviceGetId(device);

    HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_NO_GLOBAL);
    std::vector<HGrLight> lights;
    for (u32 i = 0; i < count; ++i) {
        const u8 color[3] = {(u8)(40 + i), 80, 120};
        HGrLight l = GrLightCreate(zone, GR_LIGHT_OMNI, color, 1.0f);
        GrLightSetPosition(l, {(float)(i % 8) * 2.0f, (float)(i / 8) * 2.0f, 1.0f}, false);
        GrLightSetRange(l, 5.0f, 40.0f);
        GrLightActivate(l);
        lights.push_back(l);
    }
    const void* zoneObject = HandleLookup(zone, GR_LIGHT_ZONE_KEY);
    CGrBound bound;
    bound.FromBox({4, 4, 0}, {8, 8, 2});
    GrLightResetSlots();

    u32 mask = 0, used = 0, draws = 0;
    if (!GrLightSelect(deviceId, zoneObject, nullptr, bound, true, &mask, &used) ||
        (u32)__builtin_popcount(mask) != count) {
        state.SkipWithError("the model does not get every light");
    } else {
        for (auto _ : state) {
            if (resend) {
                GrLightResetSlots();
                if (++draws % kFlushEvery == 0)
                    GrDeviceFlushQueues(device);
            }
            used = 0;
            const bool ok = GrLightSelect(deviceId, zoneObject, nullptr, bound, true, &mask, &used);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(mask);
        }
        state.counters["lights_per_s"] =
            benchmark::Counter((double)count * (double)state.iterations(), benchmark::Counter::kIsRate);
    }

    for (HGrLight l : lights)
        HandleClose(l);
    HandleClose(zone);
}

}  // namespace

BENCHMARK(LightSelectOurs)
    ->Name("LightSelect/ours")
    ->ArgsProduct({{8, 32}, {0, 1}})
    ->ArgNames({"lights", "resend"})
    ->Unit(benchmark::kNanosecond);
