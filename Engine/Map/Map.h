// The world map: the one current map of the calling thread, in the map slot of its property
// context. Its interface is free functions without a map argument.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"
#include "Base/Services/TiledGrid.h"
#include "Engine/Map/MapProgress.h"

// Makes the named map (an archive path or a plain path) current; always ends with a current
// map, the default one when the file cannot be loaded, and answers true.
bool MapLoad(const char16_t* name, MsProgressProc progress = nullptr, void* userData = nullptr);
void MapDestroy();
bool MapIsCreated();
inline bool MapIsLoaded() {
    return MapIsCreated();
}
void MapSetId(u32 id);
u32 MapGetId();
// Pause requires a current map; resume does nothing without one.
void MapPause();
void MapResume();

// A position on the map: x and y, the plane (0 the ground, above 0 a pathing layer of a
// walkable prop) and the pathing map's cached trapezoid, which path code fills and reuses.
struct MapPoint {
    f32 x, y;
    u32 plane;
    const void* trapezoid;
};

// The mission's load camera and start points.
void MapGetLoadCamera(f32 eye[3], f32 target[3]);
constexpr u32 MAP_MISSION_START_TYPES = 3;
struct MapStartPoint {
    f32 x, y;
    f32 angle;  // radians
    u32 value;
};
const MapStartPoint* MapGetStartPoint(u32 type, u32 index);
u32 MapGetStartPointCount(u32 type);

// A cursor over the current terrain's height samples in a vertex rect within its vertex rect
// (0, 0, width + 1, height + 1), end exclusive.
struct TiledGridCursor;
struct TrnVertexRect;
void MapGetHeightCursor(TiledGridCursor* cursor, const TrnVertexRect& rect);
// The terrain's tile colours (RGB565) and their count; none until the terrain's texturing
// gives them.
const u16* MapGetTileColors(u32* count);
struct MapRect {
    f32 x0, y0, x1, y1;
};

// The map rect (x0, y0, x1, y1) and flags of the current map.
void MapGetRect(f32 rect[4]);
u32 MapGetFlags();

// The content download's entry for a freshly downloaded map file: bloats it and writes stream 1
// of the file. The bloated bytes land in out when given.
bool MapBloatFile(u32 fileId, u32 dataBytes, const void* data, TArray<u8>* out, MsProgressProc callback,
                  void* userData);
// The content download's entry for a terrain tile texture file: out becomes the prepared tile
// file (the terrain's tile bloat); false, out empty, when the data is no DXT3 256 x 256 image.
// Touches image bits only, so it runs on any thread.
bool MapBloatTileTexture(u32 dataBytes, const void* data, TArray<u8>* out);

// ---- Queries of the current map ----------------------------------------------------------------
// Without a current map each answers its miss: false, 0, an empty path, maxDist + 1, +infinity.

// Element 0: the size of a terrain chunk (3072, 3072); element 1: the terrain's vertex spacing
// (96, 96).
void MapGetGridSpacing(f32 spacing[2], u32 element);
// The terrain's vertex rect {0, 0, W + 1, H + 1}.
void MapGetVertexRect(u32 rect[4]);
// The altitude (smaller z is higher) of the highest ground under the footprint of the radius
// around the point: the terrain, or for a plane above 0 the higher of the terrain and that
// plane's prop layer. A point outside the map rect is logged and moved one unit inside it.
// The normal (optional) points up, (0, 0, -1) on flat ground.
bool MapQueryAltitude(const MapPoint& point, f32 radius, f32* altitude, f32 normal[3] = nullptr);
// The altitude, 0 when none was found.
f32 MapGetAltitude(const MapPoint& point, f32 radius);
// The terrain's altitude alone, whatever the plane; 0 when it has none there.
f32 MapGetTerrainAltitude(const MapPoint& point, f32 radius);
void MapGetNormal(const MapPoint& point, f32 radius, f32 normal[3]);
// The surface under the point for footprints and steps: a multiple of 4 below 52, 0 none.
u32 MapGetSurfaceType(const MapPoint& point);
const u32* MapGetTileAttributes(u32* count);
void MapGetTileCursor(TiledGridCursor* cursor, const u32 vertexRect[4]);
// The terrain's vertex rect of a world rect (x0, y0, x1, y1) snapped by its centre, aligned to
// a power of two; the centre vertex and the vertex count are optional.
bool MapGetVertices(const f32 worldRect[4], u32 alignment, u32 vertexRect[4], u32 centre[2], u32 count[2]);
// The ground's profile along the segment (x, y, z points); at least its two ends come back.
bool MapQueryTerrainLine(const f32 p0[2], const f32 p1[2], TArray<MathVec3>* vertices);

// What a ray from the origin along the direction (unit length) first hits within 25,000 units,
// a walkable prop layer or the terrain: the point and its plane.
bool MapPick(const f32 origin[3], const f32 direction[3], f32 point[3], u32* plane);
// The nearest prop the segment p0-p1 hits, its index and the point hit.
bool MapPickProp(const f32 p0[3], const f32 p1[3], f32 point[3], u32* index);
// The terrain's ray test, no farther than 40,000 units; a hit shortens the distance.
bool MapIntersectTerrain(const f32 origin[3], const f32 direction[3], f32* distance);
// Whether the line of sight p0-p1 (thickened by the radius) is blocked by the solids of the
// mask's classes, and with mask bit 0x10 by the terrain; the fraction of the segment at the
// nearer block.
bool MapQuerySight(const f32 p0[3], const f32 p1[3], u32 mask, f32* fraction, f32 radius);
void MapSetSightPlacementState(u32 key, u32 state);

// The walking distance from a to b (the same from b to a), no more than maxDist + 1; the
// straight distance on one plane within a unit, or when straightOnly is set.
f32 MapQueryPathDistance(const MapPoint& a, const MapPoint& b, f32 maxDist, bool straightOnly);
// Walks from start along the vector for its length (flags 0 slide along walls, else stop at the
// first wall): the points where the walk changes layer, turns and ends. False when it failed.
bool MapWalkDirection(const MapPoint& start, const f32 vector[2], u32 flags, u32 maxCount, u32* pathCount,
                      MapPoint* pathArray);
// A path toward the goal, a straight one when it is free, of at most maxCount points.
void MapFindPath(const MapPoint& start, const MapPoint& goal, f32 maxDist, u32 maxCount, u32* pathCount,
                 MapPoint* pathArray);
// Seconds (ray parameters) until a circle of the radius moving with the velocity touches an
// obstacle inside the clip rect, with the obstacle's centre and radius; +infinity for none.
f32 MapQueryObstacle(const MapPoint& origin, f32 vx, f32 vy, f32 radius, const f32 clip[4], f32 center[2],
                     f32* obstacleRadius);
bool MapIsPointFree(const MapPoint& point);
bool MapIsPointOnMap(const MapPoint& point);
// Opens or closes the pathing plane of a prop's walkable layer.
void MapSetPropPathing(u32 propId, u32 propLayer, bool enable);
bool MapIsPathCurrent();
