// A map for the agent engine's tests, installed through the engine's map procedures: circular
// obstacles with exact contact times, an optional pathing region (points outside it are off the
// pathing map and have no route), and an optional region of a second plane that a straight step
// crossing it reports; a straight step otherwise reports its end. A fixed list of route points
// and the map's rectangle can be given.
//
// For the agent views it also answers the ground (a sloped plane 0 and the second plane at a
// height of its own), rays against that ground and its profile, and the visible partition cells.
#pragma once

#include <functional>
#include <vector>

#include "Engine/Agent/Agent.h"
#include "Kx/AgentView/AvModules.h"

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

// ---- What the agent views ask ------------------------------------------------------------
// Fills the map members of the agent views' table with the fake's answers.
void MapFakeFillAvProcs(AvModuleProcs* procs);
// The ground of plane 0: z = z0 + sx x + sy y (z grows downward). Flat at 0 at install.
void MapFakeSetSlope(f32 z0, f32 sx, f32 sy);
// The surface type of the ground at (x, y) (a multiple of 4); 0 everywhere at install.
void MapFakeSetSurface(std::function<u32(f32 x, f32 y)> type);
// The second plane's ground height inside its rectangle; it has no ground elsewhere.
void MapFakeSetSecondPlaneHeight(f32 z);
// The altitude queries so far on plane 0 and on any other plane.
u32 MapFakeAltitudeQueries(u32 plane);
// The marks the visible-cell collection gives a non-empty partition cell within its reach of
// the eye (bit 0 the view, bit 1 the reflection; 0 leaves it out); 1 for every cell at install.
void MapFakeSetCellMarks(std::function<u32(u32 column, u32 row)> marks);

}  // namespace TestSupport
