// Terrains of known shape for the tests of what stands on the ground: the flat default terrain
// of a map rect with its height grid written from a shape. World z grows downward: a plane
// rising toward +x has heights falling with x. The slopes are the angles between the ground and
// the horizontal.
#pragma once

#include "Engine/Map/Map.h"
#include "Engine/Map/Terrain/Terrain.h"

namespace TestSupport {

enum class TerrainShape {
    PLANE_25,  // rising toward +x at 25 degrees
    PLANE_45,
    PLANE_70,
    // Two faces of 70 degrees rising toward a crest along the rect's middle x.
    RIDGE,
    // A round basin in the rect's middle: TERRAIN_BASIN_DEPTH below z 0 at its centre, rising at
    // a constant slope to TERRAIN_BASIN_DEPTH above it at TERRAIN_BASIN_RADIUS and flat beyond.
    BASIN,
};

constexpr float TERRAIN_BASIN_DEPTH = 300, TERRAIN_BASIN_RADIUS = 2000;

// The terrain (TrnDestroy), null when the rect takes none.
CTerrain* TerrainFakeCreate(const MapRect& rect, TerrainShape shape);
// The height the shape gives at world (x, y) of the rect.
float TerrainFakeHeight(const MapRect& rect, TerrainShape shape, float x, float y);

}  // namespace TestSupport
