// Figures without a peer (no library does this work): one chunk's light map at detail level 0
// (its shadow runs decoded, the 256 x 256 light values of sunlight and cast shadows, and their
// DXT5 chain packed), on a chunk inside the builder's terrain; and the preparation of one of the
// road's raw tiles into the tile file the terrain loads (the low tile, the pieces, the colour and
// the trailer), as the download does it.
#include <benchmark/benchmark.h>

#include "Bench/TrnBenchSupport.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Map.h"
#include "Tools/ContentBuilder/CbRoadTiles.h"

using namespace ITerrain;

namespace {

void LightMapBench(benchmark::State& state) {
    TrnBench::Graphics graphics;
    CTerrain* t = TrnBench::BuilderTerrain(3, 17);
    if (!t) {
        state.SkipWithError("the builder's terrain was refused");
        return;
    }
    const TrnCoord at{1, 1};
    TrnChunkAcquire(&t->chunkMgr, at)->texLevel = 0;
    for (auto _ : state) {
        TextureTask task{};
        task.x = at.x, task.y = at.y, task.phase = TEXTURE_PHASE_SHADOW;
        i32 budget = 1 << 30;
        TrnTexShadowPhase(&t->texMgr, t, &task, &budget);
        while (task.phase == TEXTURE_PHASE_LIGHT)
            TrnTexLightPhase(&t->texMgr, t, &task, &budget);
        benchmark::DoNotOptimize(t->texMgr.m_lightMap);
        GrImageFree(t->texMgr.m_lightMap);
        t->texMgr.m_lightMap = nullptr;
    }
    TrnChunkRelease(&t->chunkMgr, at);
    TrnDestroy(t);
}

void TileBloatBench(benchmark::State& state) {
    const std::string& raw = CbRoadTileFiles().at(CB_ROAD_TILE_FIRST_FILE);
    TArray<u8> out;
    for (auto _ : state) {
        if (!MapBloatTileTexture((u32)raw.size(), raw.data(), &out)) {
            state.SkipWithError("the road's tile was refused");
            return;
        }
        benchmark::DoNotOptimize(out.Ptr());
    }
    state.counters["bytes"] = (double)out.Count();
}

}  // namespace

BENCHMARK(LightMapBench)->Name("TrnLightMap/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TileBloatBench)->Name("TrnTileBloat/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
