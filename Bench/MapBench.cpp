// Figures without a peer (no library does this work): the bloat of the largest builder map
// (stored form to the fast-loading form) and the parse of the bloated form, which is the work
// of a load once its stream is read. The map has 8 x 8 chunks of terrain and eight times the
// builder's counts of lights, sounds, cube samples and occluders.
#include <benchmark/benchmark.h>

#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapProgress.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace {

const CbMap& LargestMap() {
    static const CbMap map = [] {
        CbMapParams params;
        params.seed = 11;
        params.chunksX = 8;
        params.chunksY = 8;
        params.scale = 8;
        return CbMapBuild(params);
    }();
    return map;
}

constexpr char16_t NAME[] = u"bench.map";

void MapBloatBench(benchmark::State& state) {
    const CbMap& map = LargestMap();
    for (auto _ : state) {
        MsProgress progress;
        TArray<u8> out;
        if (!MapBloat(NAME, (u32)map.bytes.size(), map.bytes.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress,
                      &out))
            state.SkipWithError("the bloat failed");
        benchmark::DoNotOptimize(out.Ptr());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)map.bytes.size());
}

void MapLoadBench(benchmark::State& state) {
    const CbMap& map = LargestMap();
    MsProgress bloatProgress;
    TArray<u8> bloated;
    if (!MapBloat(NAME, (u32)map.bytes.size(), map.bytes.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &bloatProgress,
                  &bloated)) {
        state.SkipWithError("the bloat failed");
        return;
    }
    for (auto _ : state) {
        MsProgress progress;
        CMap* loaded = MapParse(MAP_TYPE_CLIENT, NAME, bloated.Count(), bloated.Ptr(), &progress);
        if (!loaded) {
            state.SkipWithError("the parse failed");
            break;
        }
        MapFree(loaded);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bloated.Count());
}

}  // namespace

BENCHMARK(MapBloatBench)->Name("MapBloat/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(MapLoadBench)->Name("MapLoad/ours")->Unit(benchmark::kMillisecond);
