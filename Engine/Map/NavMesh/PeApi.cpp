// The map's queries on the navigation kit: altitude, paths and advances along the mesh.
#include <cmath>
#include <cstdlib>

#include "Engine/Map/NavMesh/PeInt.h"

namespace {

constexpr i32 PE_QUERY_HEIGHT = 50000;
// Map coordinates the conversion to mesh units takes; farther points are off every mesh.
constexpr f32 PE_MAX_COORD = 2000000.0f;
constexpr u32 PE_ADVANCE_LEGS = 2;
const i32 PE_SMOOTH[4] = {0, 0, 0, 20};
constexpr f32 PE_SMOOTH_E = 0.3f, PE_SMOOTH_F = 0.4f;

bool ToMesh(f32 v, i32* out) {
    if (!(std::fabs(v) <= PE_MAX_COORD))
        return false;
    *out = (i32)std::nearbyint(v);
    return true;
}

// The kit's position of a map point; false off the mesh.
bool Position(const CPeObject* object, f32 x, f32 y, NavKitPosition* position) {
    i32 ix, iy;
    if (!PeHasMesh(object) || !ToMesh(x, &ix) || !ToMesh(y, &iy))
        return false;
    *position = object->mesh->PositionFor3DPoint(ix, iy, PE_QUERY_HEIGHT);
    return position->cell != -1;
}

MapPoint Point(i32 x, i32 y) {
    return {(f32)x, (f32)y, 0, nullptr};
}

// Whether (x, y) lies strictly on the crossing side of the edge from (x0, y0) along (dx, dy).
bool Beyond(i64 x, i64 y, const i32 edge[4]) {
    const i64 dx = (i64)edge[2] - edge[0], dy = (i64)edge[3] - edge[1];
    return dy * (x - edge[0]) > dx * (y - edge[1]);
}

// One unit off the edge, back to its near side.
void Nudge(i32* x, i32* y, const i32 edge[4]) {
    const i32 dx = edge[2] - edge[0], dy = edge[3] - edge[1];
    if (std::abs(dx) < std::abs(dy))
        *x += dy <= 0 ? 1 : -1;
    else
        *y += dx < 0 ? -1 : 1;
}

}  // namespace

bool PeGetAltitude(CPeObject* object, f32 x, f32 y, f32* altitude) {
    *altitude = 0;
    NavKitPosition position;
    if (!Position(object, x, y, &position))
        return false;
    *altitude = -object->mesh->HeightAtPosition(position);
    return true;
}

void PeFindPath(CPeObject* object, const MapPoint& start, const MapPoint& goal, bool smooth, u32 maxCount,
                u32* count, MapPoint* points) {
    *count = 0;
    NavKitPosition from, to;
    if (!Position(object, start.x, start.y, &from) || !Position(object, goal.x, goal.y, &to))
        return;
    INavKitPath* path = object->mesh->FindShortestPath(object->shape, nullptr, from, to);
    if (!path)
        return;
    if (smooth) {
        if (INavKitPath* smoothed = object->mesh->GenerateSmoothedPath(object->shape, nullptr, path, PE_SMOOTH[0],
                                                                        PE_SMOOTH[1], PE_SMOOTH[2], PE_SMOOTH[3],
                                                                        PE_SMOOTH_E, PE_SMOOTH_F)) {
            path->Release();
            path = smoothed;
        }
    }
    const u32 size = path->Size() < maxCount ? path->Size() : maxCount;
    for (u32 i = 0; i < size; ++i) {
        const NavKitPosition p = path->Position(i);
        points[i] = Point(p.x, p.y);
    }
    *count = size;
    path->Release();
}

void PeAdvance(CPeObject* object, const MapPoint& start, const f32 vector[2], u32 stopAtFirstContact, u32 maxCount,
               u32* count, MapPoint* points) {
    *count = 0;
    NavKitPosition at;
    i32 vx, vy;
    if (!Position(object, start.x, start.y, &at) || !ToMesh(vector[0], &vx) || !ToMesh(vector[1], &vy))
        return;
    auto emit = [&](i32 x, i32 y) {
        if (*count < maxCount)
            points[(*count)++] = Point(x, y);
    };
    i32 tx = at.x + vx, ty = at.y + vy;
    for (u32 leg = 0; leg < PE_ADVANCE_LEGS; ++leg) {
        INavKitCollision* collision = object->mesh->FirstCollision(object->shape, nullptr, at, tx, ty);
        if (!collision) {
            emit(tx, ty);
            return;
        }
        i32 edge[4];
        collision->GetCollidingLine(edge);
        collision->Release();
        // Where the movement meets the edge's line, on the near side of it.
        const i64 mx = (i64)tx - at.x, my = (i64)ty - at.y;
        const i64 ex = (i64)edge[2] - edge[0], ey = (i64)edge[3] - edge[1];
        const i64 denom = mx * ey - my * ex;
        i32 px = at.x, py = at.y;
        if (denom != 0) {
            const i64 num = ((i64)edge[0] - at.x) * ey - ((i64)edge[1] - at.y) * ex;
            const f64 t = (f64)num / (f64)denom;
            px = at.x + (i32)((f64)mx * t);
            py = at.y + (i32)((f64)my * t);
        }
        if (Beyond(px, py, edge))
            Nudge(&px, &py, edge);
        emit(px, py);
        if (stopAtFirstContact || leg + 1 == PE_ADVANCE_LEGS)
            return;
        // Slide: the rest of the movement projected onto the edge.
        NavKitPosition slid = object->mesh->PositionFor3DPoint(px, py, PE_QUERY_HEIGHT);
        if (slid.cell == -1)
            return;
        const i64 rx = (i64)tx - px, ry = (i64)ty - py;
        const i64 lengthSq = ex * ex + ey * ey;
        if (!lengthSq)
            return;
        const f64 k = (f64)(rx * ex + ry * ey) / (f64)lengthSq;
        at = slid;
        tx = px + (i32)std::nearbyint(k * (f64)ex);
        ty = py + (i32)std::nearbyint(k * (f64)ey);
        if (Beyond(tx, ty, edge))
            Nudge(&tx, &ty, edge);
    }
}
