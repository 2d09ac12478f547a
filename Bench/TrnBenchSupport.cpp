/*
 * Makes terrains for the benchmarks by building one, bloating its stripped bytes and creating the
 * terrain from the result, and supplies a viewer step and a millisecond timer.
 */
#include "Bench/TrnBenchSupport.h"

#include "Engine/Map/MapInt.h"
#include "Tools/ContentBuilder/CbTerrain.h"

namespace TrnBench {

CTerrain* BuilderTerrain(u32 chunks, u32 seed) {
    CbTerrainParams p;
    p.chunksX = p.chunksY = chunks;
    p.seed = seed;
    p.viewRangeChunks = 12;
    const CbTerrain cb = CbTerrainBuild(p);
    // A chunk is 3,072 units a side, so 25 chunks give a square of 76,800.
    const TrnMapContext context{{0, 0, 3072.0f * chunks, 3072.0f * chunks}, 0};
    TArray<u8> bloated;
    if (!TrnDataBloat(context, (u32)cb.stripped.size(), cb.stripped.data(), &bloated))
        return nullptr;
    return TrnCreate(context, bloated.Count(), bloated.Ptr(), nullptr, 0);
}

Graphics::Graphics() {
    MapVisSetAllVisible();
}

void Look(CTerrain* t, float x, float y) {
    const float focus[3] = {x, y, 0}, eye[3] = {x, y - 600, -900};
    TrnUpdate(t, focus, eye, true);
}

double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace TrnBench
