/*
 * Converts between frame sizes, compass offsets and world points with plain arithmetic and no
 * stored state. Projecting and unprojecting undo each other only for a direction of unit length
 * and the same centre.
 */
#include "Kx/Ui/WorldMap/CompassGeom.h"

#include <algorithm>
#include <cmath>

CompassLayout CompassLayoutOf(float width, float height) {
    // The face's width is its side: a frame narrower than its height asks for would otherwise
    // get a rectangle reaching past its right edge.
    const float size = std::min(width, height / COMPASS_HEIGHT_RATIO);
    return {size, {0, height - size, size, height}};
}

void CompassMeasure(float maxWidth, float maxHeight, float out[2]) {
    // The width is too large for the height: 110 x 110 becomes 100 x 110, since 110 < 121.
    if (maxHeight < maxWidth * COMPASS_HEIGHT_RATIO) {
        out[0] = maxHeight / COMPASS_HEIGHT_RATIO;
        out[1] = maxHeight;
    } else if (maxWidth < maxHeight / COMPASS_HEIGHT_RATIO) {
        out[0] = maxWidth;
        out[1] = maxWidth * COMPASS_HEIGHT_RATIO;
    } else {
        out[0] = maxWidth;
        out[1] = maxHeight;
    }
}

CompassOffset CompassProject(const float point[2], const float centre[2], const float dir[2]) {
    const float rx = (point[0] - centre[0]) * COMPASS_WORLD_SCALE,
                ry = (point[1] - centre[1]) * COMPASS_WORLD_SCALE;
    // inside is tested on the unturned offset, so it does not depend on dir. With dir = (1, 0) a
    // point due east gives u = 0 and a positive v, straight up.
    return {dir[1] * rx - dir[0] * ry, dir[1] * ry + dir[0] * rx, rx * rx + ry * ry <= COMPASS_RADIUS_SQ};
}

CompassOffset CompassClamp(CompassOffset offset, float radius) {
    const float length = std::sqrt(offset.u * offset.u + offset.v * offset.v);
    if (length > radius) {
        offset.u *= radius / length;
        offset.v *= radius / length;
    }
    return offset;
}

void CompassUnproject(const CompassRect& rect, float x, float y, const float centre[2], const float dir[2],
                      float out[2]) {
    constexpr float WORLD_PER_UNIT = COMPASS_RANGE / COMPASS_RADIUS;
    // x is used without subtracting x0, so the rectangle must start at 0, as CompassLayoutOf makes
    // it.
    const float u = x / rect.Width() - 0.5f, v = (y - rect.y0) / rect.Height() - 0.5f;
    out[0] = (v * dir[0] + u * dir[1]) * WORLD_PER_UNIT + centre[0];
    out[1] = (v * dir[1] - u * dir[0]) * WORLD_PER_UNIT + centre[1];
}
