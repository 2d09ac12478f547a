// The path element (map element 8): one pathing map of trapezoids per layer (the ground, then
// every walkable layer of a prop), a point-location graph per layer, portals between layers and
// a grid of circular obstacles. The map reaches navigation only through these functions; every
// one of them runs on the map's thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Map.h"

class MsProgress;
struct CCollision;
struct CTerrain;
struct CollPathPoint;

namespace IPath {
struct PathState;
}

// ---- Creation and data --------------------------------------------------------------------------

// The element from its Bloated data, or null (logged) when the data is refused: a missing or
// misplaced sub-section, a wrong signature or version, or an index, count or pairing that does
// not fit. The progress tracker may be null.
IPath::PathState* PathCreateFromBloat(const u32 guid[4], u32 bytes, const void* data, MsProgress* progress);
// An element without layers that holds a copy of the start points (x, y pairs).
IPath::PathState* PathCreateEmpty(const u32 guid[4], u32 startCount, const f32* startPoints);
void PathDestroy(IPath::PathState* path);
// True when the stored checksum matched the data at the bloat.
bool PathIsCurrent(const IPath::PathState* path);
u32 PathGetLayerCount(const IPath::PathState* path);
// Gives the element its map's rect; false when the obstacle grid does not have the rect's
// 1,024-unit cells (a loaded element is then refused).
bool PathSetMapRect(IPath::PathState* path, const MapRect& rect);

// What the bloat gathers beside the terrain and the collision element: the props' pathing
// points and their layer table (one prop index per layer, the ground's first), and the zones'
// obstacles (x, y, radius each).
struct PathBloatSources {
    const CollPathPoint* propPoints = nullptr;
    u32 propPointCount = 0;
    const f32* propPortalPoints = nullptr;  // x, y pairs, two a portal
    u32 propPortalPointCount = 0;
    const u16* propLayers = nullptr;
    u32 propLayerCount = 0;
    const f32* obstacles = nullptr;
    u32 obstacleCount = 0;
};

// The Bloated element from the Stripped one (header, start points, checksum): the ground
// flooded over the terrain from the start points, every layer's pathing map, the prop table,
// the obstacle grid and the checksum flag, appended to out. False (logged) when the data is
// refused or a layer cannot be built. `mode` is the map flags' high byte, bit 0 of `flags`
// lets low ground be walked. The terrain, collision, sources and progress may be null.
bool PathBloat(u32 mode, const MapRect& rect, u32 flags, u32 stripBytes, const void* stripData,
               const CTerrain* terrain, const CCollision* collision, const PathBloatSources* sources,
               MsProgress* progress, TArray<u8>* out);

// ---- Queries ------------------------------------------------------------------------------------

// A route from start to goal of at most maxCount points (the start left out), searched no
// farther than maxDist; count 0 when there is none.
void PathFindRoute(IPath::PathState* path, const MapPoint& start, const MapPoint& goal, f32 maxDist, u32 maxCount,
                   u32* pathCount, MapPoint* pathArray);
// Walks from start along the unit direction for length: mode 0 slides along walls, any other
// mode stops at the first wall. False (count 0) when the walk fails.
bool PathWalkDirection(IPath::PathState* path, const MapPoint& start, f32 dirX, f32 dirY, f32 length, u32 mode,
                       u32 maxCount, u32* pathCount, MapPoint* pathArray);
// The ray parameter at which a circle of radius `radius` leaving origin along `direction` first
// touches an obstacle inside the clip rect (x0, y0, x1, y1), with the obstacle's centre and
// radius; +infinity (centre +infinity, radius 0) when none.
f32 PathQueryObstacle(const IPath::PathState* path, const MapPoint& origin, f32 dirX,
                      f32 dirY, f32 radius, const f32 clip[4], f32 obstacleCenter[2], f32* obstacleRadius);
// Inside a trapezoid of its plane and outside every obstacle.
bool PathIsPointFree(IPath::PathState* path, const MapPoint& point);
// A trapezoid of its plane lies under the point or within 50 units of it.
bool PathIsPointOnMap(IPath::PathState* path, const MapPoint& point);

// ---- Layers and props -----------------------------------------------------------------------

// The prop and its walkable layer of a pathing layer; false (logged, both 0xFFFFFFFF) for a
// layer the element does not have. Layer 0 answers 0xFFFFFFFF for both.
bool PathGetProp(const IPath::PathState* path, u32 layer, u32* propIndex, u32* propLayer);
// The pathing layer of a prop's walkable layer; 0 when the prop has no such layer.
u32 PathGetMapByProp(const IPath::PathState* path, u32 propIndex, u32 propLayer);
// A disabled layer is entered through no portal. Layers the element does not have are ignored.
void PathDisableMap(IPath::PathState* path, u32 layer);
void PathEnableMap(IPath::PathState* path, u32 layer);

// ---- Display and tiles ------------------------------------------------------------------------

// The ground's walls as vertical quads of one colour (a visual aid): shown, recoloured or hidden.
void PathSetWallDisplay(IPath::PathState* path, bool show, u32 color);
void PathToggleWallDisplay(IPath::PathState* path, u32 color);
void PathGetDrawModels(const IPath::PathState* path, TArray<HGrModel>* models);
// One byte per 96-unit tile of the map rect, rows from the top: 0 where a ground trapezoid
// covers the tile, else 1.
void PathBuildTileMap(const IPath::PathState* path, u32 tileDims[2], TArray<u8>* tileMap);
