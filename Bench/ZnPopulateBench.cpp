// The zones' population: the builder's zones over a map of 12,288 x 9,216 units, the windows
// of all five levels filled around a camera once, then every chunk of every window cleared and
// populated again (the seeded slots, the site tests, the props stored in their runs; the ground
// cover's clusters are not rebuilt). Chunks per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Bench/BenchDevice.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Tools/ContentBuilder/CbZones.h"

namespace {

using namespace IZones;

constexpr u32 ZONES = 24, SEED = 98;
constexpr MapRect RECT = {-6144, 0, 6144, 9216};

void ZnPopulateOurs(benchmark::State& state) {
    BenchNullDevice device(BenchNullDevice::WIRE_CORE | BenchNullDevice::OWN_CONTEXT);
    const CbZones built = CbZonesBuild(SEED, RECT, ZONES);
    TArray<u8> bloated;
    CZones* zones = nullptr;
    if (!ZnBloat(RECT, 0, (u32)built.stripped.size(), built.stripped.data(), &bloated) ||
        !(zones = ZnLoad(RECT, 0, bloated.Count(), bloated.Ptr(), built.names.c_str()))) {
        std::fprintf(stderr, "ZnPopulate: the builder's zones did not load\n");
        std::abort();
    }
    const f32 eye[3] = {0, 4600, -200}, focus[3] = {100, 4700, 0};
    ZnUpdate(zones, eye, focus);
    u64 chunks = 0;
    for (auto _ : state) {
        for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level) {
            const ChunkRect a = zones->map.levels[level].active;
            ZnClearRect(&zones->map, level, a);
            for (i32 y = a.y0; y < a.y1; ++y)
                for (i32 x = a.x0; x < a.x1; ++x)
                    ZnPopulateChunk(zones, level, x, y);
            chunks += (u64)(a.x1 - a.x0) * (u64)(a.y1 - a.y0);
        }
    }
    state.SetItemsProcessed((int64_t)chunks);
    ZnDestroy(zones);
}

}  // namespace

BENCHMARK(ZnPopulateOurs)->Name("ZnPopulate/ours")->Unit(benchmark::kMillisecond);
