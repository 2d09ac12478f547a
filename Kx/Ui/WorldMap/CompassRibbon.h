// The bands the compass draws its lines as: each line a band 2 x 1.92 units wide along a
// Catmull-Rom curve through its points (frame points of the compass rectangle, its origin at the
// rectangle's lower left), a pair of vertices at each point and at a quarter, a half and three
// quarters of each segment, the curve held inside the drawing's rim. A point's intensity scales
// its line colour's alpha.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrDyn.h"
#include "Kx/Ui/WorldMap/CompassGeom.h"

constexpr float COMPASS_RIBBON_HALF_WIDTH = 1.92f;  // frame units

struct CompassRibbonVertex {
    float x, y, z;
    u32 color;
    float u, v;
};

struct CompassRibbon {
    std::vector<CompassRibbonVertex> vertices;
    std::vector<u16> indices;
};

// The lines: their points (x, y pairs) one line after another, an intensity a point, a colour
// and a point count a line (each at least 2).
struct CompassRibbonLines {
    const float* points;
    const float* intensities;
    const u32* colors;
    const u32* counts;
    u32 lineCount;
};

// A colour's alpha scaled by a share from 0 to 1.
u32 CompassWithAlpha(u32 color, float share);
// The bands of the lines, into ribbon (its vectors reused); false, and nothing built, when they
// need more vertices than 16-bit indices reach.
bool CompassBuildRibbons(const CompassRibbonLines& lines, const CompassRect& rect, CompassRibbon* ribbon);
// The ribbon copied into a dynaset of position, colour and one texture-coordinate set (bounds
// (0, 0, 0) to (256, 256, 256), or none when empty); its vertex count.
u32 CompassRibbonWrite(const CompassRibbon& ribbon, HGrDynaset dynaset);
