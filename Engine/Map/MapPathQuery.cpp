// The map's path queries: walking distances, directional walks, paths that prefer a straight
// line, obstacles and point tests, answered by the path element or, when the map carries a
// navigation mesh, by the navigation kit.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/NavMesh/NavMesh.h"
#include "Engine/Map/Path/Path.h"

namespace {

// Added to the caller's limit only for the route search. The measured length is still capped at
// maxDist + 1 afterwards.
constexpr f32 PATH_SEARCH_SLACK = 500.0f;
constexpr u32 PATH_DISTANCE_POINTS = 20;
// MapFindPath accepts a straight walk only if it ends at least as far out as the goal, so the
// extra half unit keeps rounding from failing a clear one.
constexpr f32 WALK_EXTRA = 0.5f;
// Compared with a squared distance: points less than about 0.000345 units apart count as one.
constexpr f32 SAME_POINT_SQ = 1.1920929e-7f;

// One null test covers both a missing map and a map without a path element, so callers use
// map->path unchecked.
CMap* PathMap() {
    CMap* map = MapGetCurrent();
    return map && map->path ? map : nullptr;
}

bool HasMesh(const CMap* map) {
    return map->navKit && PeHasMesh(map->navKit);
}

f32 Dist(f32 ax, f32 ay, f32 bx, f32 by) {
    return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

// Whether a goes first in the ordered pair of a distance query.
bool SearchesFrom(const MapPoint& a, const MapPoint& b) {
    // The larger plane, then y, then x goes first, so a query from a to b and one from b to a run
    // the same search and give the same distance.
    if (a.plane != b.plane)
        return a.plane > b.plane;
    if (a.y != b.y)
        return a.y > b.y;
    return a.x > b.x;
}

}  // namespace

// Too far, no route and no map share one answer, maxDist + 1, so a caller compares the result with
// maxDist. The path element is asked even when the map has a mesh.
f32 MapQueryPathDistance(const MapPoint& a, const MapPoint& b, f32 maxDist, bool straightOnly) {
    const f32 beyond = maxDist + 1;
    CMap* map = PathMap();
    if (!map)
        return beyond;
    const MapPoint& start = SearchesFrom(a, b) ? a : b;
    const MapPoint& goal = SearchesFrom(a, b) ? b : a;
    const f32 dx = goal.x - start.x, dy = goal.y - start.y;
    const f32 d2 = dx * dx + dy * dy;
    f32 distance;
    // Points on one plane within a unit need no search. With straightOnly, planes and obstacles
    // are ignored.
    if ((start.plane == goal.plane && d2 <= 1) || straightOnly) {
        distance = d2 > 0 ? MathFastSqrt(d2) : 0;
    } else {
        MapPoint points[PATH_DISTANCE_POINTS];
        u32 count = 0;
        PathFindRoute(map->path, start, goal, maxDist + PATH_SEARCH_SLACK, PATH_DISTANCE_POINTS, &count, points);
        // Also guards points[count - 1] below, which needs at least one point.
        if (!count)
            return beyond;
        // The legs to the first point and from the last are added separately. Start (0,0), one
        // point (3,4) and goal (3,10) give 5 + 6 = 11; with a maxDist of 8 the answer is 9.
        distance = Dist(start.x, start.y, points[0].x, points[0].y);
        for (u32 i = 1; i < count; ++i)
            distance += Dist(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
        distance += Dist(points[count - 1].x, points[count - 1].y, goal.x, goal.y);
    }
    return distance < beyond ? distance : beyond;
}

// The vector's length is the distance to walk. With a mesh the answer is true whatever the kit
// finds, so pathCount has to be read too.
bool MapWalkDirection(const MapPoint& start, const f32 vector[2], u32 flags, u32 maxCount, u32* pathCount,
                      MapPoint* pathArray) {
    ASSERTMSG(maxCount, "maxCount");
    ASSERTMSG(pathCount, "pathCount");
    ASSERTMSG(pathArray, "pathArray");
    *pathCount = 0;
    CMap* map = PathMap();
    if (!map)
        return false;
    bool ok = true;
    if (HasMesh(map)) {
        PeAdvance(map->navKit, start, vector, flags, maxCount, pathCount, pathArray);
    } else {
        const f32 length = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1]);
        // A zero vector has no direction to divide out; the path is then the start alone.
        if (length == 0) {
            pathArray[0] = start;
            *pathCount = 1;
        } else {
            ok = PathWalkDirection(map->path, start, vector[0] / length, vector[1] / length, length + WALK_EXTRA, flags,
                                   maxCount, pathCount, pathArray);
        }
    }
    ASSERTMSG(*pathCount <= maxCount, "*pathCount <= maxCount");
    return ok;
}

// Tries the cheapest answer first: same point, mesh, straight walk, then route search. Failure
// shows only as a pathCount of 0, and maxDist limits nothing but the last step.
void MapFindPath(const MapPoint& start, const MapPoint& goal, f32 maxDist, u32 maxCount, u32* pathCount,
                 MapPoint* pathArray) {
    ASSERTMSG(pathCount, "pathCount");
    ASSERTMSG(pathArray, "pathArray");
    *pathCount = 0;
    CMap* map = PathMap();
    if (!map || !maxCount)
        return;
    const f32 dx = goal.x - start.x, dy = goal.y - start.y;
    const f32 d2 = dx * dx + dy * dy;
    // Also keeps the division by the distance below away from zero.
    if (d2 <= SAME_POINT_SQ) {
        pathArray[0] = goal;
        *pathCount = 1;
        return;
    }
    if (HasMesh(map)) {
        PeFindPath(map->navKit, start, goal, false, maxCount, pathCount, pathArray);
        return;
    }
    // A goal in plain sight: the straight walk toward it, ending exactly on it.
    const f32 distance = std::sqrt(d2);
    // Counted locally so that a rejected walk never reaches the caller's count; its points are
    // left for the route search to overwrite.
    u32 count = 0;
    PathWalkDirection(map->path, start, dx / distance, dy / distance, distance + WALK_EXTRA, 1, maxCount, &count,
                      pathArray);
    if (count) {
        MapPoint& last = pathArray[count - 1];
        const f32 ex = last.x - start.x, ey = last.y - start.y;
        // With a goal 10 units off, d2 is 100. A walk stopped at 7 gives 49 and falls through to
        // the route search.
        if (ex * ex + ey * ey >= d2 && last.plane == goal.plane && PathIsPointFree(map->path, goal)) {
            last = goal;
            // Earlier points already exactly on the goal would repeat the end. The earlier one is
            // kept, with its own plane but the goal's trapezoid.
            while (count > 1 && pathArray[count - 2].x == goal.x && pathArray[count - 2].y == goal.y) {
                pathArray[count - 2] = {goal.x, goal.y, pathArray[count - 2].plane, goal.trapezoid};
                --count;
            }
            *pathCount = count;
            return;
        }
    }
    PathFindRoute(map->path, start, goal, maxDist, maxCount, pathCount, pathArray);
}

f32 MapQueryObstacle(const MapPoint& origin, f32 vx, f32 vy, f32 radius, const f32 clip[4], f32 center[2],
                     f32* obstacleRadius) {
    CMap* map = PathMap();
    if (!map) {
        // An infinite distance loses every nearest-obstacle comparison.
        center[0] = center[1] = HUGE_VALF;
        *obstacleRadius = 0;
        return HUGE_VALF;
    }
    return PathQueryObstacle(map->path, origin, vx, vy, radius, clip, center, obstacleRadius);
}

bool MapIsPointFree(const MapPoint& point) {
    CMap* map = PathMap();
    return map && PathIsPointFree(map->path, point);
}

bool MapIsPointOnMap(const MapPoint& point) {
    CMap* map = PathMap();
    return map && PathIsPointOnMap(map->path, point);
}

void MapSetPropPathing(u32 propId, u32 propLayer, bool enable) {
    CMap* map = PathMap();
    if (!map || !map->props)
        return;
    const i32 index = MapProcs().propsFindById(map->props, propId);
    if (index < 0)
        return;
    // 0 is the ground's plane, so here it means the prop layer has no path map, and the ground
    // itself cannot be switched.
    const u32 layer = PathGetMapByProp(map->path, (u32)index, propLayer);
    if (!layer)
        return;
    if (enable)
        PathEnableMap(map->path, layer);
    else
        PathDisableMap(map->path, layer);
}

bool MapIsPathCurrent() {
    const CMap* map = PathMap();
    return map && PathIsCurrent(map->path);
}
