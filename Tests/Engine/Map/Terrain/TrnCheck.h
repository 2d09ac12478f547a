// Checks of a loaded terrain against the builder terrain it came from, shared by the tests of
// the element's two stages and of whole maps: every height, tile id and type, orientation,
// baked intensity (against a plain transcription of the light rule), shadows, chunk ranges and
// the texture manager's values.
#pragma once

#include <vector>

#include "Engine/Map/Terrain/TrnInt.h"
#include "Tools/ContentBuilder/CbTerrain.h"

namespace TrnTest {

// The baked light of vertex (x, y) of a w x h height grid under a sun `angle` radians high.
u8 PlainIntensity(const std::vector<float>& z, u32 w, u32 h, u32 x, u32 y, float angle);

// `flags` are the map flags the terrain was made with; (x0, y1) the map rect's corner at chunk
// (0, 0). Fails the running test on the first difference of each kind.
void CheckTerrain(const CbTerrainParams& params, const CbTerrain& cb, const CTerrain* t, u32 flags, float x0,
                  float y1);

}  // namespace TrnTest
