// A map for the agent engine's tests, installed through the engine's map procedures: circular
// obstacles with exact contact times, an optional pathing region (points outside it are off the
// pathing map and have no route), and an optional region of a second plane that a straight step
// crossing it reports; a straight step otherwise reports its end. A fixed list of route points
// and the map's rectangle can be given.
#pragma once

#include "Engine/Agent/Agent.h"

namespace TestSupport {

struct MapFakeRect {
    f32 x0, y0, x1, y1;
};

// Installs the fake with no obstacle, every point on the pathing map, one plane.
void MapFakeInstall();
// Puts back the engine's open plane.
void MapFakeUninstall();
void MapFakeAddObstacle(f32 x, f32 y, f32 radius);
void MapFakeSetPathing(const MapFakeRect& rect);
void MapFakeSetSecondPlane(const MapFakeRect& rect, u32 plane);
// The points every route and every step answer with (in travel order), instead of the end point.
void MapFakeSetPoints(const AgentPoint* points, u32 count);
// The map's rectangle, {0, 0, 32768, 32768} at install; the getter answers it, as the map does.
void MapFakeSetRect(const MapFakeRect& rect);
bool MapFakeGetRect(f32 rect[4]);
// Seconds until a circle at (x, y) of the radius moving with (vx, vy) touches the obstacle at
// (cx, cy) of radius r: 0 when touching and not moving apart, +infinity when never.
f32 MapFakeContactTime(f32 x, f32 y, f32 vx, f32 vy, f32 radius, f32 cx, f32 cy, f32 r);

}  // namespace TestSupport
