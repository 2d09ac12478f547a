// Which cells of a regular grid in the ground (x, y) plane the current view frustum covers,
// row by row: the map's first cut of its ground cells.
#pragma once

#include "Base/Rtl/Types.h"

struct GrCullRange {
    i32 min, max;  // rows [min, max)
};

struct GrCullSpan {
    i32 x0, x1;  // cell columns [x0, x1); (0, 0) for a row the frustum does not reach
};

// horzLineData: one span per row of horzLineRange, or null (the range must then be empty).
// overallBounds (x0, y0, x1, y1 in cells), or null.
void GrCullGrid(const float gridStep[2], const GrCullRange& horzLineRange, GrCullSpan* horzLineData,
                i32 overallBounds[4]);
