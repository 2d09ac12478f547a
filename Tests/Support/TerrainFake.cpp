/*
 * Builds terrains whose ground height is known by formula, so that a test can compare what the
 * engine finds with TerrainFakeHeight. TerrainFakeCreate takes the default terrain, writes the
 * formula's height into each grid vertex and then refreshes the ranges derived from them.
 */
#include "Tests/Support/TerrainFake.h"

#include <algorithm>
#include <cmath>

#include "Engine/Map/Terrain/TrnInt.h"

namespace TestSupport {

namespace {

constexpr double DEGREES = 3.14159265358979323846 / 180;

double Rise(double degrees) {
    return std::tan(degrees * DEGREES);
}

}  // namespace

float TerrainFakeHeight(const MapRect& rect, TerrainShape shape, float x, float y) {
    const double dx = x - rect.x0, cx = (rect.x0 + rect.x1) / 2.0, cy = (rect.y0 + rect.y1) / 2.0;
    switch (shape) {
        case TerrainShape::PLANE_25: return (float)(-dx * Rise(25));
        case TerrainShape::PLANE_45: return (float)(-dx * Rise(45));
        case TerrainShape::PLANE_70: return (float)(-dx * Rise(70));
        // The bracket is the distance from the nearer side edge: over x 0 to 1000 it is 0 at both
        // edges and 500 at the crest, a height of about -1374.
        case TerrainShape::RIDGE: return (float)(-(cx - rect.x0 - std::abs(x - cx)) * Rise(70));
        case TerrainShape::BASIN: {
            const double d = std::min((double)TERRAIN_BASIN_RADIUS, std::hypot(x - cx, y - cy));
            // Positive is below z 0: 300 at the centre, 0 at a distance of 1000, -300 from 2000
            // outward.
            return (float)(TERRAIN_BASIN_DEPTH - 2 * TERRAIN_BASIN_DEPTH * d / TERRAIN_BASIN_RADIUS);
        }
    }
    return 0;
}

CTerrain* TerrainFakeCreate(const MapRect& rect, TerrainShape shape) {
    CTerrain* terrain = TrnCreateDefault({rect.x0, rect.y0, rect.x1, rect.y1}, 0);
    if (!terrain)
        return nullptr;
    // Vertex (i, j) lies i cells right of the terrain's left edge and j cells down from its top.
    const TrnRect& m = terrain->rect;
    // Both bounds are inclusive, as a row of n cells has n + 1 vertices.
    for (u32 j = 0; j <= terrain->dims.y; ++j)
        for (u32 i = 0; i <= terrain->dims.x; ++i)
            *ITerrain::GridFloat(terrain->mapMgr.heights, i, j) =
                TerrainFakeHeight(rect, shape, m.x0 + (float)(i * TRN_XY_DIST), m.y1 - (float)(j * TRN_XY_DIST));
    // The ranges still describe the flat ground until this call, which covers all chunks.
    ITerrain::MapMgrUpdateRanges(&terrain->mapMgr, {0, 0, terrain->chunkDims.x, terrain->chunkDims.y});
    return terrain;
}

}  // namespace TestSupport
