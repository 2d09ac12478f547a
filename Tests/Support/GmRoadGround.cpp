/*
 * Builds a real terrain from the content builder's first road map and copies its vertex heights
 * into a plain grid. The grid is built once, on first use, and then serves both the fake world's
 * height field and the random eye points, so install it in a world before asking for points over
 * that world.
 */
#include "Tests/Support/GmRoadGround.h"

#include <random>

#include "Engine/Map/Terrain/TrnInt.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

namespace TestSupport {

namespace {

GmRoadGround Build() {
    const CbRoadMap& road = CB_ROAD_MAPS[0];
    CbMapParams params;
    params.seed = CB_ROAD_MAP_SEED;
    params.fileId = road.fileId;
    const CbMap map = CbMapBuild(params);
    const TrnMapContext context{{map.rect[0], map.rect[1], map.rect[2], map.rect[3]}, map.flags};
    TArray<u8> bloated;
    GmRoadGround ground;
    // On failure here or in TrnCreate the heights stay empty, and the static in GmRoadGroundGet
    // keeps that result for the whole run.
    if (!TrnDataBloat(context, (u32)map.terrain.stripped.size(), map.terrain.stripped.data(), &bloated))
        return ground;
    CTerrain* t = TrnCreate(context, bloated.Count(), bloated.Ptr(), nullptr, 0);
    if (!t)
        return ground;
    ground.x0 = t->rect.x0;
    ground.y1 = t->rect.y1;
    ground.cols = t->dims.x;
    ground.rows = t->dims.y;
    ground.heights.resize((size_t)(ground.cols + 1) * (ground.rows + 1));
    for (u32 j = 0; j <= ground.rows; ++j)
        for (u32 i = 0; i <= ground.cols; ++i)
            ground.heights[(size_t)j * (ground.cols + 1) + i] = *ITerrain::GridFloat(t->mapMgr.heights, i, j);
    // The heights were copied by value above, so the terrain can go.
    TrnDestroy(t);
    return ground;
}

}  // namespace

const GmRoadGround& GmRoadGroundGet() {
    static const GmRoadGround s_ground = Build();
    return s_ground;
}

void GmRoadGroundInstall(GmFakeWorld& world) {
    const GmRoadGround& g = GmRoadGroundGet();
    world.SetHeightfield(g.x0, g.y1, g.cols, g.rows, g.heights);
}

std::vector<MathVec3> GmRoadEyePoints(const GmFakeWorld& world, u32 count, u32 seed, f32 margin) {
    const GmRoadGround& ground = GmRoadGroundGet();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<f32> u(0, 1);
    // margin must stay below half the map's width and height, or the range turns negative.
    const f32 w = 96.0f * (f32)ground.cols - 2 * margin, h = 96.0f * (f32)ground.rows - 2 * margin;
    std::vector<MathVec3> eyes;
    eyes.reserve(count);
    for (u32 k = 0; k < count; ++k) {
        const f32 x = ground.x0 + margin + w * u(rng), y = ground.y1 - margin - h * u(rng);
        // Over ground at 0 the eye's z runs from -150 (above it) to 100 (below it).
        eyes.push_back({x, y, world.HeightAt(x, y) - 150 + 250 * u(rng)});
    }
    return eyes;
}

}  // namespace TestSupport
