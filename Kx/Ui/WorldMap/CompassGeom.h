// The compass's geometry, shared by its parts: where the round face sits in the frame, the
// frame's desired size, and the mapping between the world and the compass. The compass shows
// the world within COMPASS_RANGE world units of its centre on a circle of COMPASS_RADIUS of the
// compass size, turned so that the direction d points up.
#pragma once

#include "Base/Rtl/Types.h"

constexpr float COMPASS_RANGE = 4500;             // world units from the centre to the rim
constexpr float COMPASS_RADIUS = 0.40625f;        // the rim, a fraction of the compass size
constexpr float COMPASS_RADIUS_SQ = 0.16503906f;  // COMPASS_RADIUS squared
constexpr float COMPASS_DRAW_RADIUS = 0.375f;     // lines and pings stay inside this circle
constexpr float COMPASS_HEIGHT_RATIO = 1.1f;      // frame height : width (a strip below the face)
constexpr float COMPASS_WORLD_SCALE = COMPASS_RADIUS / COMPASS_RANGE;

// The compass rectangle: frame coordinates, origin at the lower left, y upwards.
struct CompassRect {
    float x0, y0, x1, y1;
    float Width() const { return x1 - x0; }
    float Height() const { return y1 - y0; }
};

struct CompassLayout {
    float size;        // the side of the round face
    CompassRect rect;  // the face's square at the frame's top: (0, h - size, size, h)
};

// The face of a w x h frame: the largest square that leaves a strip of a tenth of its side
// below it.
CompassLayout CompassLayoutOf(float width, float height);
// The size a frame asks within (maxWidth, maxHeight), keeping width : height = 1 : 1.1.
void CompassMeasure(float maxWidth, float maxHeight, float out[2]);

// A world point on the compass: its offset from the centre turned by d, in units of the
// compass size (the rim at COMPASS_RADIUS); inside when within COMPASS_RANGE of the centre.
struct CompassOffset {
    float u, v;
    bool inside;
};
CompassOffset CompassProject(const float point[2], const float centre[2], const float dir[2]);
// The offset moved onto the circle of the radius along its direction when it lies outside.
CompassOffset CompassClamp(CompassOffset offset, float radius);
// The frame point of a frame point's world point: u = x / width - 0.5, v = (y - y0) / height
// - 0.5, turned back by d and scaled to the world around the centre.
void CompassUnproject(const CompassRect& rect, float x, float y, const float centre[2], const float dir[2],
                      float out[2]);
