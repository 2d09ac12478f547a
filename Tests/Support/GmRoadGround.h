// The road map's ground for the camera's tests and benchmarks: the content builder's outpost
// map (the one the sandbox serves after character select), its terrain bloated and imported as
// the client imports it, and its heights read back vertex by vertex; and seeded eye points over
// it for the clearance checks.
#pragma once

#include <vector>

#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"

namespace TestSupport {

class GmFakeWorld;

// Vertex (i, j) stands at (x0 + 96 i, y1 - 96 j) with height heights[j * (cols + 1) + i]; a
// smaller z is higher ground. Empty heights when the builder's terrain was refused.
struct GmRoadGround {
    f32 x0 = 0, y1 = 0;
    u32 cols = 0, rows = 0;
    std::vector<f32> heights;
};

// Built once per program and kept.
const GmRoadGround& GmRoadGroundGet();
// The fake world's height field made the road's ground.
void GmRoadGroundInstall(GmFakeWorld& world);

// Eye points over the road's ground (installed in the world) at least `margin` inside its
// edges, from 150 above the ground to 100 below it, the same for the same seed.
std::vector<MathVec3> GmRoadEyePoints(const GmFakeWorld& world, u32 count, u32 seed, f32 margin);

}  // namespace TestSupport
