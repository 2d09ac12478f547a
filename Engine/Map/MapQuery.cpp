// The map's queries of the ground, the props and the sight element: altitude under a footprint,
// normals, surfaces, picking and line of sight. Each reads the current map and routes the
// question to the element that can answer it; without a current map each answers its miss.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/NavMesh/NavMesh.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Terrain/Terrain.h"

namespace {

// Counted in lengths of the direction vector, so it is world units only for a unit direction.
constexpr f32 PICK_DISTANCE = 25000.0f;
// The bit of a sight mask that makes MapQuerySight test the terrain as well.
constexpr u32 SIGHT_TERRAIN = 0x10;
// Keeps bits 2 to 5 of a tile type, so ground surfaces are multiples of 4 up to 60.
constexpr u32 SURFACE_MASK = 0x3c;
// Given for a tile whose surface bits are all clear, which leaves 0 free to mean no answer.
constexpr u32 SURFACE_PLAIN = 4;

// Heights grow downward in z, so up is -1 and the higher of two altitudes is the smaller number.
void Up(f32 normal[3]) {
    normal[0] = normal[1] = 0;
    normal[2] = -1;
}

bool HasMesh(const CMap* map) {
    return map->navKit && PeHasMesh(map->navKit);
}

// The prop and its layer under a plane above 0; false when the plane has none.
bool PlaneProp(const CMap* map, u32 plane, u32* index, u32* layer) {
    return map->path && PathGetProp(map->path, plane, index, layer);
}

}  // namespace

void MapGetGridSpacing(f32 spacing[2], u32 element) {
    TrnGetElementSize(element, spacing);
}

void MapGetVertexRect(u32 rect[4]) {
    const CMap* map = MapGetCurrent();
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    if (map && map->terrain) {
        const TrnVertexRect bounds = TrnGetVertexBounds(map->terrain);
        rect[0] = bounds.x0, rect[1] = bounds.y0, rect[2] = bounds.x1, rect[3] = bounds.y1;
    }
}

// A navigation mesh answers alone; otherwise the terrain is read first and a plane above 0 adds
// its prop. When the prop cannot be found the result is false, but the altitude still holds the
// terrain's height.
bool MapQueryAltitude(const MapPoint& point, f32 radius, f32* altitude, f32 normal[3]) {
    ASSERTMSG(altitude, "altitude");
    *altitude = 0;
    if (normal)
        Up(normal);
    CMap* map = MapGetCurrent();
    if (!map)
        return false;
    // Only x and y reach the mesh: plane and radius are ignored and the normal stays straight up.
    if (HasMesh(map))
        return PeGetAltitude(map->navKit, point.x, point.y, altitude);
    f32 x = point.x, y = point.y;
    const MapRect& r = map->params.rect;
    if (x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1) {
        LogMsg(2, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)", x, y, point.plane, r.x0,
               r.y0, r.x1, r.y1);
        // A point off the map is moved to one unit inside the edge. With x from 0 to 100, -20
        // becomes 1 and 130 becomes 99.
        const f32 mx = std::fmin(r.x1 - r.x0, 1.0f), my = std::fmin(r.y1 - r.y0, 1.0f);
        x = std::fmin(std::fmax(x, r.x0 + mx), r.x1 - mx);
        y = std::fmin(std::fmax(y, r.y0 + my), r.y1 - my);
    }
    f32 terrain = 0;
    const bool found = map->terrain && TrnQueryAltitude(map->terrain, {x, y, radius}, &terrain, normal);
    // A miss counts as height 0, whatever the query left in the variable.
    if (!found)
        terrain = 0;
    *altitude = terrain;
    if (point.plane == 0)
        return found;
    // The terrain's slope does not apply on a prop, so the normal goes back to straight up.
    if (normal)
        Up(normal);
    u32 index, layer;
    f32 prop = 0;
    const f32 at[3] = {x, y, terrain};
    if (!PlaneProp(map, point.plane, &index, &layer) || !map->props ||
        !MapProcs().propsGetLayerAltitude(map->props, index, layer, at, radius, &prop))
        return false;
    *altitude = std::fmin(terrain, prop);
    return true;
}

// Drops the found flag, so a result of 0 may be ground at 0 or a miss.
f32 MapGetAltitude(const MapPoint& point, f32 radius) {
    f32 altitude = 0;
    MapQueryAltitude(point, radius, &altitude);
    return altitude;
}

// Reads the terrain alone: no mesh, no props, and no pulling of outside points back onto the map.
f32 MapGetTerrainAltitude(const MapPoint& point, f32 radius) {
    const CMap* map = MapGetCurrent();
    f32 altitude = 0;
    // A point off the ground (the server's points can be) answers 0.
    if (!map || !map->terrain || !TrnQueryAltitude(map->terrain, {point.x, point.y, radius}, &altitude, nullptr))
        return 0;
    return altitude;
}

// Slopes are known only for the ground plane; a point on a prop gets the upward normal.
void MapGetNormal(const MapPoint& point, f32 radius, f32 normal[3]) {
    const CMap* map = MapGetCurrent();
    if (!map || point.plane != 0 || !map->terrain) {
        Up(normal);
        return;
    }
    TrnQueryAverageNormal(map->terrain, {point.x, point.y, radius}, normal);
}

u32 MapGetSurfaceType(const MapPoint& point) {
    CMap* map = MapGetCurrent();
    if (!map)
        return 0;
    if (point.plane != 0) {
        u32 index, layer, flags;
        if (!PlaneProp(map, point.plane, &index, &layer) || !map->props ||
            !MapProcs().propsGetClassFlags(map->props, index, &flags))
            return 0;
        // The tests run in order and the first flag set wins: 0x110 gives 28, not 40.
        if (flags & 0x100)
            return 28;
        if (flags & 0x10)
            return 40;
        if (flags & 0x80)
            return 12;
        return 0;
    }
    TrnCoord vertex;
    if (!map->terrain || !TrnWorldToVertex(map->terrain, point.x, point.y, &vertex))
        return 0;
    // A tile type of 0x4b gives 8; 0x41 leaves no bits and becomes 4.
    const u32 surface = TrnGetTileType(map->terrain, vertex.x, vertex.y) & SURFACE_MASK;
    return surface ? surface : SURFACE_PLAIN;
}

const u32* MapGetTileAttributes(u32* count) {
    const CMap* map = MapGetCurrent();
    if (!map || !map->terrain) {
        *count = 0;
        return nullptr;
    }
    return TrnGetTileTypes(map->terrain, count);
}

void MapGetTileCursor(TiledGridCursor* cursor, const u32 vertexRect[4]) {
    const CMap* map = MapGetCurrent();
    // Asserted rather than answered as a miss, since the cursor would be left unfilled.
    ASSERTMSG(map && map->terrain, "map->terrain");
    TrnGetTileCursor(map->terrain, {vertexRect[0], vertexRect[1], vertexRect[2], vertexRect[3]}, cursor);
}

// The centre and count may be null. Without terrain the rectangle is zeroed but those two are not
// written, so the result must be checked before they are read.
bool MapGetVertices(const f32 worldRect[4], u32 alignment, u32 vertexRect[4], u32 centre[2], u32 count[2]) {
    ASSERTMSG(vertexRect, "vertexRect");
    const CMap* map = MapGetCurrent();
    vertexRect[0] = vertexRect[1] = vertexRect[2] = vertexRect[3] = 0;
    if (!map || !map->terrain)
        return false;
    TrnVertexRect r;
    TrnCoord c, n;
    const bool found = TrnGetVertexRect(map->terrain, {worldRect[0], worldRect[1], worldRect[2], worldRect[3]},
                                        alignment, &r, centre ? &c : nullptr, count ? &n : nullptr);
    vertexRect[0] = r.x0, vertexRect[1] = r.y0, vertexRect[2] = r.x1, vertexRect[3] = r.y1;
    if (centre)
        centre[0] = c.x, centre[1] = c.y;
    if (count)
        count[0] = n.x, count[1] = n.y;
    return found;
}

bool MapQueryTerrainLine(const f32 p0[2], const f32 p1[2], TArray<MathVec3>* vertices) {
    CMap* map = MapGetCurrent();
    const bool hit = map && map->terrain && TrnQueryLine(map->terrain, p0, p1, vertices);
    // The list ends with at least two points whatever the return value: if the terrain gave fewer,
    // they are replaced by the flat segment from p0 to p1 at z = 0.
    if (vertices->Count() < 2) {
        vertices->Truncate(0);
        vertices->Add({p0[0], p0[1], 0});
        vertices->Add({p1[0], p1[1], 0});
    }
    return hit;
}

bool MapIntersectTerrain(const f32 origin[3], const f32 direction[3], f32* distance) {
    const CMap* map = MapGetCurrent();
    return map && map->terrain && TrnQueryRay(map->terrain, origin, direction, distance);
}

// Props are tested before the terrain, and both work on the same distance, so the prop hit's
// distance is what the terrain test starts from. A terrain hit then replaces the prop's and resets
// the plane to 0.
bool MapPick(const f32 origin[3], const f32 direction[3], f32 point[3], u32* plane) {
    CMap* map = MapGetCurrent();
    point[0] = point[1] = point[2] = 0;
    *plane = 0;
    if (!map)
        return false;
    f32 distance = PICK_DISTANCE;
    bool hit = false;
    u32 index = 0, layer = 0;
    const f32 end[3] = {origin[0] + direction[0] * distance, origin[1] + direction[1] * distance,
                        origin[2] + direction[2] * distance};
    if (map->props && MapProcs().propsIntersectLayers(map->props, origin, end, &distance, &index, &layer)) {
        // The layer comes back counted from 1, with 0 for none: layer 3 is looked up as 2, and a
        // hit without a layer reports plane 0.
        hit = true;
        *plane = map->path && layer ? PathGetMapByProp(map->path, index, layer - 1) : 0;
    }
    if (MapIntersectTerrain(origin, direction, &distance)) {
        hit = true;
        *plane = 0;
    }
    if (!hit)
        return false;
    for (u32 i = 0; i < 3; ++i)
        point[i] = origin[i] + direction[i] * distance;
    return true;
}

// Finds the prop whose model the segment meets, passing each hit's distance on as the next prop's
// starting length. On a miss, point and index are left as they were.
bool MapPickProp(const f32 p0[3], const f32 p1[3], f32 point[3], u32* index) {
    CMap* map = MapGetCurrent();
    if (!map || !map->props)
        return false;
    f32 dir[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    f32 length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // Written as a negation so that a NaN length is turned away along with zero, before the
    // division.
    if (!(length > 0))
        return false;
    for (f32& d : dir)
        d /= length;
    bool hit = false;
    const u32 count = MapProcs().propsGetCount(map->props);
    for (u32 i = 0; i < count; ++i) {
        f32 cylinder = length, model = length;
        // The model is tested only for props whose cylinder is hit; the cylinder's own distance is
        // dropped.
        if (MapProcs().propsIntersectCylinder(map->props, i, p0, dir, &cylinder) &&
            MapProcs().propsIntersectModel(map->props, i, p0, dir, &model)) {
            length = model;
            *index = i;
            hit = true;
        }
    }
    if (hit)
        for (u32 i = 0; i < 3; ++i)
            point[i] = p0[i] + dir[i] * length;
    return hit;
}

// True means the view is blocked, with the fraction of the way from p0 to p1 where that happens. A
// point always sees itself.
bool MapQuerySight(const f32 p0[3], const f32 p1[3], u32 mask, f32* fraction, f32 radius) {
    CMap* map = MapGetCurrent();
    if (!map || (p0[0] == p1[0] && p0[1] == p1[1] && p0[2] == p1[2]))
        return false;
    const bool blocked = map->sight && MapProcs().stQuerySegment(map->sight, p0, p1, mask, fraction, radius);
    f32 f = 0;
    // The nearer obstacle wins: with the sight element at 0.6 and terrain at 0.4, the fraction is
    // 0.4. Checking blocked first avoids comparing with a fraction that may never have been set.
    if ((mask & SIGHT_TERRAIN) && map->terrain && TrnQuerySegment(map->terrain, p0, p1, &f) &&
        (!blocked || f < *fraction)) {
        *fraction = f;
        return true;
    }
    return blocked;
}

void MapSetSightPlacementState(u32 key, u32 state) {
    CMap* map = MapGetCurrent();
    if (map && map->sight)
        MapProcs().stSetPlacementState(map->sight, key, state);
}
