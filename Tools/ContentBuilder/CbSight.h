// The builder's line-of-sight data: collision solids of a few kinds (a box of the sight class,
// a prism of the camera class, a gate whose solids count in placement states 1 and 2) and
// placements of them over a map rect from a seed, bloated into the element's Bloated data (the
// sight fuzzer's seeds).
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Map/Sight/Sight.h"

// Installs the builder's solids as the bloat's collision reader (null puts the default back).
void CbSightUseSolids(bool use);
// Placements of the builder's models over the rect: count of them, every second one keyed.
std::vector<StSource> CbSightPlacements(u32 seed, const MapRect& rect, u32 count);
// The Bloated element of those placements (empty when the bloat fails).
std::string CbSightBloated(u32 seed, const MapRect& rect, u32 count);
