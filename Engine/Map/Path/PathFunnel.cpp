// The path extraction: a string pulled through the corridor the search found (a funnel over the
// edges and portal overlaps crossed), writing each corner where the string turns, and a point on
// every portal crossing where the layer changes.
#include <cmath>
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Path/PathInt.h"

namespace IPath {
namespace {

constexpr f32 CROSS_TOLERANCE = 0.01f;
constexpr f32 CROSSING_SLACK = 0.01f;

struct Corner {
    MapPoint p;
    u32 crossCount;  // the crossing list's length when the corner was taken
};

struct Funnel {
    PathState* path;
    MapPoint apex;
    Corner left, right;
    MathVec2 leftDir, rightDir;
    u32 layer;
    f32 lastX, lastY;
    u32 lastPlane;
    PathNode* cursor;
    MapPoint* first;
    MapPoint* out;
    MapPoint* limit;
};

bool IsZero(const MathVec2& v) {
    return v.x == 0 && v.y == 0;
}

f32 CrossTol(const MathVec2& a, const MathVec2& b) {
    if (IsZero(a) || IsZero(b))
        return 0;
    const f32 c = a.x * b.y - a.y * b.x;
    if (c > -CROSS_TOLERANCE && c < CROSS_TOLERANCE)
        return 0;
    if (c <= -1 || c >= 1)
        return c;
    const f32 la = std::sqrt(a.x * a.x + a.y * a.y), lb = std::sqrt(b.x * b.x + b.y * b.y);
    const f32 u = (a.x / la) * (b.y / lb) - (a.y / la) * (b.x / lb);
    return u > -CROSS_TOLERANCE && u < CROSS_TOLERANCE ? 0 : c;
}

void Write(Funnel& f, f32 x, f32 y, u32 plane, const Trapezoid* t) {
    if (x == f.lastX && y == f.lastY && plane == f.lastPlane)
        return;
    f.lastX = x, f.lastY = y, f.lastPlane = plane;
    if (f.out > f.first && f.out[-1].x == x && f.out[-1].y == y) {
        f.out[-1] = {x, y, plane, t};
        return;
    }
    if (f.out < f.limit)
        *f.out++ = {x, y, plane, t};
}

void Emit(Funnel& f, const MapPoint& k) {
    const MathVec2 a = {f.apex.x, f.apex.y};
    const MathVec2 ak = {k.x - a.x, k.y - a.y};
    for (const PortalCrossing& x : f.path->crossings) {
        MathVec2 p = {x.x, x.y};
        if (x.dx != 0 || x.dy != 0) {
            f32 s = 0, u = 0;
            if (!MathIntersectLines2({x.x, x.y}, {x.dx, x.dy}, a, ak, &s, &u))
                s = 0;
            if (s > 1 + CROSSING_SLACK)
                p = {x.x + x.dx, x.y + x.dy};
            else if (s >= -CROSSING_SLACK)
                p = {x.x + s * x.dx, x.y + s * x.dy};
        }
        Write(f, p.x, p.y, x.layer, x.trapezoid);
    }
    f.path->crossings.Truncate(0);
    Write(f, k.x, k.y, k.plane, (const Trapezoid*)k.trapezoid);
}

// The corner becomes the apex: the crossings before it and the corner are written.
void TakeCorner(Funnel& f, const Corner& corner) {
    const u32 kept = corner.crossCount < f.path->crossings.Count() ? corner.crossCount : f.path->crossings.Count();
    f.path->crossings.Truncate(kept);
    Emit(f, corner.p);
    f.apex = corner.p;
    f.leftDir = f.rightDir = {0, 0};
    f.layer = corner.p.plane;
}

PathNode* NodeOfCorner(const Funnel& f, const Corner& corner) {
    return f.path->nodes[((const Trapezoid*)corner.p.trapezoid)->id];
}

void Advance(Funnel& f, const Corner& newLeft, const Corner& newRight) {
    Corner corner;
    if (newLeft.p.x == f.left.p.x && newLeft.p.y == f.left.p.y) {
        corner = f.left;
        f.right = corner;
        f.cursor = NodeOfCorner(f, corner);
    } else if (newRight.p.x == f.right.p.x && newRight.p.y == f.right.p.y) {
        corner = f.right;
        f.left = corner;
        f.cursor = NodeOfCorner(f, corner);
    } else {
        const f32 dr = (newRight.p.x - f.apex.x) * (newRight.p.x - f.apex.x) +
                       (newRight.p.y - f.apex.y) * (newRight.p.y - f.apex.y);
        const f32 dl = (newLeft.p.x - f.apex.x) * (newLeft.p.x - f.apex.x) +
                       (newLeft.p.y - f.apex.y) * (newLeft.p.y - f.apex.y);
        corner = dr <= dl ? newRight : newLeft;
    }
    TakeCorner(f, corner);
}

void Add(Funnel& f, const MathVec2& l, const MathVec2& r, const Trapezoid* next) {
    const MathVec2 vl = {l.x - f.apex.x, l.y - f.apex.y}, vr = {r.x - f.apex.x, r.y - f.apex.y};
    const u32 crossCount = f.path->crossings.Count();
    Corner newLeft = f.left, newRight = f.right;
    MathVec2 leftDir = f.leftDir, rightDir = f.rightDir;
    if (CrossTol(vl, f.leftDir) >= 0) {
        newLeft = {{l.x, l.y, f.layer, next}, crossCount};
        leftDir = vl;
    }
    if (CrossTol(vr, f.rightDir) <= 0) {
        newRight = {{r.x, r.y, f.layer, next}, crossCount};
        rightDir = vr;
    }
    if (IsZero(f.leftDir) || CrossTol(leftDir, rightDir) <= 0) {
        f.left = newLeft, f.right = newRight;
        f.leftDir = leftDir, f.rightDir = rightDir;
        f.cursor = f.cursor->parent;
        return;
    }
    Advance(f, newLeft, newRight);
}

// The last step toward the end point; true when the end was written.
bool Finish(Funnel& f, const MapPoint& end) {
    const MathVec2 v = {end.x - f.apex.x, end.y - f.apex.y};
    if (CrossTol(v, f.leftDir) < 0) {
        f.right = f.left;
        f.cursor = NodeOfCorner(f, f.left);
        TakeCorner(f, f.left);
        return false;
    }
    if (CrossTol(v, f.rightDir) > 0) {
        f.left = f.right;
        f.cursor = NodeOfCorner(f, f.right);
        TakeCorner(f, f.right);
        return false;
    }
    Emit(f, end);
    return true;
}

// The overlap of c's side with t's facing side, top first.
void Overlap(const Trapezoid* c, const Trapezoid* t, bool leftSide, MathVec2* top, MathVec2* bottom) {
    if (leftSide) {
        *top = t->topY > c->topY ? MathVec2{c->topLeftX, c->topY} : MathVec2{t->topRightX, t->topY};
        *bottom = t->bottomY >= c->bottomY ? MathVec2{t->bottomRightX, t->bottomY}
                                           : MathVec2{c->bottomLeftX, c->bottomY};
    } else {
        *top = t->topY > c->topY ? MathVec2{c->topRightX, c->topY} : MathVec2{t->topLeftX, t->topY};
        *bottom = t->bottomY >= c->bottomY ? MathVec2{t->bottomLeftX, t->bottomY}
                                           : MathVec2{c->bottomRightX, c->bottomY};
    }
}

// The portal of c's side (right or left) whose far side lists n.
const Portal* FindPortal(const Funnel& f, const Trapezoid* c, const Trapezoid* n, bool leftSide) {
    const PathMap* map = PathLayer(*f.path, f.layer);
    const u16 index = leftSide ? c->portalLeft : c->portalRight;
    if (!map || index >= map->portals.size())
        return nullptr;
    const Portal& portal = map->portals[index];
    if (!portal.pair)
        return nullptr;
    for (u32 i = 0; i < portal.pair->trapezoidCount; ++i)
        if (portal.pair->trapezoids[i] == n)
            return &portal;
    return nullptr;
}

// Crosses to n through the portal of c's side that leads there, and records the crossing; false
// when that side has none. The opening's left and right are as one crossing it sees them: the
// top is on the left through a right side, the bottom through a left side.
bool CrossPortal(Funnel& f, const Trapezoid* c, const Trapezoid* n, bool leftSide) {
    const Portal* portal = FindPortal(f, c, n, leftSide);
    if (!portal)
        return false;
    MathVec2 top, bottom;
    Overlap(c, n, leftSide, &top, &bottom);
    f.layer = portal->otherMap;
    f.path->crossings.Add({top.x, top.y, bottom.x - top.x, bottom.y - top.y, f.layer, n});
    if (leftSide)
        Add(f, bottom, top, n);
    else
        Add(f, top, bottom, n);
    return true;
}

u32 FloatBits(f32 v) {
    u32 bits;
    memcpy(&bits, &v, 4);
    return bits;
}

}  // namespace

void PathFind(PathState* path, const MapPoint& start, const MapPoint& end, u32 maxCount, u32* pathCount,
              MapPoint* pathArray) {
    Funnel f{};
    f.path = path;
    f.apex = start;
    f.left = f.right = {start, 0};
    f.layer = start.plane;
    f.lastX = f.lastY = HUGE_VALF;
    f.lastPlane = 0xFFFFFFFF;
    f.first = f.out = pathArray;
    f.limit = pathArray + maxCount;
    path->crossings.Truncate(0);
    f.cursor = path->nodes[((const Trapezoid*)start.trapezoid)->id];
    const PathNode* endNode = path->nodes[((const Trapezoid*)end.trapezoid)->id];
    for (u32 step = 0;; ++step) {
        if (step >= PATH_FIND_STEP_BOUND) {
            // Ends with what was written: a corridor that keeps the funnel turning is data
            // the search should never give, not a reason to stop the program.
            if (PathLogs())
                LogMsg(1, "PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", MapIsCreated() ? MapGetId() : 0,
                       FloatBits(start.x), FloatBits(start.y), start.plane, FloatBits(end.x), FloatBits(end.y),
                       end.plane);
            break;
        }
        if (!f.cursor->parent || f.cursor == endNode) {
            if (Finish(f, end))
                break;
            continue;
        }
        const Trapezoid* c = f.cursor->trapezoid;
        const Trapezoid* n = f.cursor->parent->trapezoid;
        if (n == c->above[0] || n == c->above[1]) {
            const MathVec2 l = {c->topLeftX > n->bottomLeftX ? c->topLeftX : n->bottomLeftX, c->topY};
            const MathVec2 r = {c->topRightX < n->bottomRightX ? c->topRightX : n->bottomRightX, c->topY};
            Add(f, l, r, n);
        } else if (n == c->below[0] || n == c->below[1]) {
            const MathVec2 l = {c->bottomRightX < n->topRightX ? c->bottomRightX : n->topRightX, c->bottomY};
            const MathVec2 r = {c->bottomLeftX > n->topLeftX ? c->bottomLeftX : n->topLeftX, c->bottomY};
            Add(f, l, r, n);
        } else if (!CrossPortal(f, c, n, false) && !CrossPortal(f, c, n, true)) {
            if (PathLogs())
                LogMsg(1, "Next pathing trapezoid not found");
            break;
        }
    }
    *pathCount = (u32)(f.out - f.first);
}

}  // namespace IPath
