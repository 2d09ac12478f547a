// Navigation meshes for map element 22 in the format the navigation kit's double reads
// (Tools/NavKitDouble): u32 0x42444B4E, u32 polygon count, then per polygon u32 vertex count,
// f32 height and the vertices (i32 x, y), counter-clockwise.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Base/Rtl/Types.h"

struct CbNavKitPolygon {
    std::vector<std::pair<i32, i32>> vertices;
    float height;
};

std::string CbNavKitMesh(const std::vector<CbNavKitPolygon>& polygons);
