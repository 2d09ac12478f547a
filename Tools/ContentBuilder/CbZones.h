// The builder's zones element: Stripped zones data from a seed (definitions with layers at every
// level, every pattern and every model flag; concave zone polygons of 3 to 100 vertices; water
// codes; the cluster-model section in the order the ground cover's table is built), over the
// names of a dependency list it gives back.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Engine/Map/Map.h"

struct CbZones {
    std::string stripped;
    std::u16string names;  // NUL-separated, closed by an empty name
    u32 zoneCount = 0;
};

CbZones CbZonesBuild(u32 seed, const MapRect& rect, u32 zoneCount);
