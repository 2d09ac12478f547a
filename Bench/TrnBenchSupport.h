// What the terrain's benchmarks share: builder terrains, a graphics core that draws nothing, and
// the viewer's moves.
#pragma once

#include <chrono>

#include "Bench/BenchDevice.h"
#include "Engine/Map/Terrain/TrnInt.h"

namespace TrnBench {

// The builder's stored terrain of chunks x chunks, bloated and imported (null when refused).
CTerrain* BuilderTerrain(u32 chunks, u32 seed);

// A device that draws nothing, the graphics core wired as the program wires it, and the map's
// visibility showing everything, in an interactive context whose clock is set (no event loop
// ticks it here; the device's frame reads it).
struct Graphics {
    BenchNullDevice null{BenchNullDevice::WIRE_CORE | BenchNullDevice::OWN_CONTEXT};
    Graphics();
};

// The viewer above (x, y), and one step of the terrain's work.
void Look(CTerrain* t, float x, float y);

double Ms(std::chrono::steady_clock::time_point since);

}  // namespace TrnBench
