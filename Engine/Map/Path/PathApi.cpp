// The path element's interface to the map: its life, the route and walk queries with their
// argument checks, point tests, the per-layer enable flags and the lookups between layers and
// props.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathInt.h"

using namespace IPath;

namespace {

// Turns away NaN and infinity, which would make the comparisons of a search meaningless.
bool Finite(const MapPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

// The order matters: the wall display is taken down and the open list emptied while the nodes
// still exist. The nodes live in the pool's memory, so their destructors are called by hand before
// the pool is freed.
void PathDestroy(IPath::PathState* path) {
    ASSERTMSG(path, "path");
    PathSetWallDisplay(path, false, 0);
    path->open.Clear();
    for (PathNode* node : path->nodeList)
        node->~PathNode();
    BlockPoolDestroy(&path->nodePool);
    delete path;
}

bool PathIsCurrent(const IPath::PathState* path) {
    return !path->staticData->changed;
}

u32 PathGetLayerCount(const IPath::PathState* path) {
    return (u32)path->staticData->map.size();
}

// Stores the rect even when it answers false. The obstacle queries pass this rect along with the
// grid, so the two must agree.
bool PathSetMapRect(IPath::PathState* path, const MapRect& rect) {
    path->rect = rect;
    const PathObstacleGrid& grid = path->staticData->obstacles;
    if (!grid.columns && !grid.rows && path->staticData->map.empty())
        return true;  // an element made without data has no grid
    // A part cell counts as a whole one: a width of 3000 over cells of 1024 is 2.93, so the grid
    // needs 3 columns.
    const f32 columns = std::ceil((rect.x1 - rect.x0) / PATH_OBSTACLE_CELL);
    const f32 rows = std::ceil((rect.y1 - rect.y0) / PATH_OBSTACLE_CELL);
    return (f32)grid.columns == columns && (f32)grid.rows == rows;
}

// The count is set to 0 before the checks, so a refused call leaves an empty route rather than an
// old count.
void PathFindRoute(IPath::PathState* path, const MapPoint& start, const MapPoint& goal, f32 maxDist, u32 maxCount,
                   u32* pathCount, MapPoint* pathArray) {
    ASSERTMSG(pathCount, "pathCount");
    ASSERTMSG(pathArray, "pathArray");
    *pathCount = 0;
    if (!maxCount || !Finite(start) || !Finite(goal))
        return;
    PathSearch(path, start, goal, maxDist, maxCount, pathCount, pathArray);
}

bool PathWalkDirection(IPath::PathState* path, const MapPoint& start, f32 dirX, f32 dirY, f32 length, u32 mode,
                       u32 maxCount, u32* pathCount, MapPoint* pathArray) {
    ASSERTMSG(pathCount, "pathCount");
    ASSERTMSG(pathArray, "pathArray");
    *pathCount = 0;
    if (!Finite(start) || !std::isfinite(dirX) || !std::isfinite(dirY) || !std::isfinite(length))
        return false;
    return PathDir(path, start, dirX, dirY, length, mode, maxCount, pathCount, pathArray);
}

f32 PathQueryObstacle(const IPath::PathState* path, const MapPoint& origin, f32 dirX, f32 dirY, f32 radius,
                      const f32 clip[4], f32 obstacleCenter[2], f32* obstacleRadius) {
    ASSERTMSG(obstacleCenter, "obstacleCenter");
    ASSERTMSG(obstacleRadius, "obstacleRadius");
    MathVec2 center;
    const f32 t = PathObstacleGridRayCast(path->staticData->obstacles, path->rect, {origin.x, origin.y},
                                          {dirX, dirY}, radius, {clip[0], clip[1], clip[2], clip[3]}, &center,
                                          obstacleRadius);
    obstacleCenter[0] = center.x;
    obstacleCenter[1] = center.y;
    return t;
}

// PathLocateGoal may move a point to a nearby place on the mesh. Only a point that comes back with
// exactly its own coordinates counts as inside; the obstacles are tested after that.
bool PathIsPointFree(IPath::PathState* path, const MapPoint& point) {
    if (!Finite(point))
        return false;
    MapPoint placed;
    if (!PathLocateGoal(path, point, &placed) || placed.x != point.x || placed.y != point.y)
        return false;
    return !PathObstacleGridTestPoint(path->staticData->obstacles, path->rect, point.x, point.y);
}

// Unlike PathIsPointFree, this accepts a point that had to be moved, and it ignores obstacles.
bool PathIsPointOnMap(IPath::PathState* path, const MapPoint& point) {
    MapPoint placed;
    return Finite(point) && PathLocateGoal(path, point, &placed);
}

bool PathGetProp(const IPath::PathState* path, u32 layer, u32* propIndex, u32* propLayer) {
    ASSERTMSG(propIndex && propLayer, "propIndex && propLayer");
    const StaticData& data = *path->staticData;
    if (layer >= data.map.size()) {
        // Game code asked for a plane the map does not have: no prop answers it.
        LogMsg(1, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", layer, data.guid[0], data.guid[1], data.guid[2],
               data.guid[3]);
        *propIndex = *propLayer = 0xFFFFFFFF;
        return false;
    }
    *propIndex = data.map[layer].propIndex;
    *propLayer = data.map[layer].propLayer;
    return true;
}

// The key packs the prop into the high half and its layer into the low half: prop 3, layer 2 is
// 0x00030002.
u32 PathGetMapByProp(const IPath::PathState* path, u32 propIndex, u32 propLayer) {
    const auto& table = path->staticData->propLayers;
    const auto found = table.find(propIndex << 16 | (propLayer & 0xFFFF));
    // The range checks are needed because packing drops high bits: prop 0x10001 would share the
    // key of prop 1. They also send the 0xFFFFFFFF pair that PathGetProp gives for the ground back
    // to layer 0.
    return found != table.end() && propIndex <= 0xFFFF && propLayer <= 0xFFFF ? found->second : 0;
}

// Changes one bit and keeps the layer's other flags; PathEnableMap clears the same bit.
void PathDisableMap(IPath::PathState* path, u32 layer) {
    if (layer < path->layerFlags.size())
        path->layerFlags[layer] |= PATH_LAYER_DISABLED;
}

void PathEnableMap(IPath::PathState* path, u32 layer) {
    if (layer < path->layerFlags.size())
        path->layerFlags[layer] &= ~PATH_LAYER_DISABLED;
}
