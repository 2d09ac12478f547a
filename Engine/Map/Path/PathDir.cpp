// Directional walking: a point moved in a fixed direction across the trapezoids for a length,
// stopping at the first wall (mode not 0) or sliding along walls (mode 0), around corners and
// through portals, until the direction leads away from the wall or the length is spent. It
// writes a point at every layer change, at the corners of slides and at the end.
#include <bit>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Path/PathInt.h"

namespace IPath {
namespace {

constexpr f32 EDGE_SLACK = 0.001f;
// A distance in map units, used both for exits that count as equally far and for how well the
// facing edges of two neighbours must agree in y.
constexpr f32 TIE = 0.01f;
constexpr f32 CORNER_NEAR = 0.01f;
constexpr f32 SIDE_SLACK = 0.01f;
constexpr f32 RECT_MARGIN = 1024.0f;
constexpr f32 AXIS_MIN = 0.001f;

// The edge to try after moving into a neighbour while following a wall, by flag and edge.
constexpr u32 FOLLOW_EDGE[2][EDGES] = {{3, 0, 1, 2}, {1, 2, 3, 0}};

// An origin and the whole, unnormalized vector to the edge's other end, so the intersection
// parameter runs from 0 to 1 over the edge.
struct Edge {
    f32 x, y, dx, dy;
};

// A stretch of wall on one trapezoid's outline. With y up, from and to run clockwise: top left to
// right, right side downwards, bottom right to left, left side upwards. The signs tested in Follow
// depend on that order. A null trapezoid means that no wall has been met yet.
struct Barrier {
    u32 flag;  // 1 when the wall runs at 90 degrees or more from the walk
    MathVec2 from, to, vec;
    u32 edge;
    u32 map;
    const Trapezoid* trapezoid;
};

// The state of one walk. The position, trapezoid and layer change together at a crossing, and
// edges has to be refreshed by SetEdges before the next ExitEdge. The start and its direction are
// kept for the log lines.
struct Walker {
    PathState* path;
    f32 x, y;
    const Trapezoid* trapezoid;
    u32 layer;
    f32 dx, dy;
    f32 remaining;
    Edge edges[EDGES];
    u32 lastEdge;
    Barrier barrier;
    MapPoint start;
    f32 startDx, startDy;
    MapPoint* first;
    MapPoint* out;
    MapPoint* limit;
};

bool s_boundLogged = false;

// Gives the exact bit pattern, so a logged coordinate or direction loses nothing to decimal
// rounding.
u32 Bits(f32 v) {
    u32 bits;
    memcpy(&bits, &v, 4);
    return bits;
}

void LogWalk(const Walker& w) {
    if (PathLogs())
        LogMsg(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", MapIsCreated() ? MapGetId() : 0, Bits(w.start.x),
               Bits(w.start.y), w.start.plane, Bits(w.startDx), Bits(w.startDy));
}

// True while count has not passed the bound; the first miss in the process is logged.
bool Bound(const Walker& w, u32 count, u32 bound) {
    // A count equal to the bound still passes. The flag below is set only when logging is on, so a
    // miss with logging off does not use up the one message.
    if (count <= bound)
        return true;
    if (PathLogs() && !s_boundLogged) {
        s_boundLogged = true;
        LogMsg(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", MapIsCreated() ? MapGetId() : 0,
               Bits(w.start.x), Bits(w.start.y), w.start.plane, Bits(w.startDx), Bits(w.startDy), bound);
    }
    return false;
}

// Adds the current position to the output. Once the array is full, points are dropped without an
// error and the walk goes on. A second point at the same place is not added; if its layer differs,
// it replaces the one before, so the later layer wins.
void Emit(Walker& w) {
    if (w.out >= w.limit)
        return;
    if (w.out > w.first && w.out[-1].x == w.x && w.out[-1].y == w.y) {
        if (w.out[-1].plane != w.layer)
            w.out[-1] = {w.x, w.y, w.layer, w.trapezoid};
        return;
    }
    *w.out++ = {w.x, w.y, w.layer, w.trapezoid};
}

// Lays the edges out clockwise, each starting where the one before ends. ExitEdge reads these
// together with the trapezoid's own corners, so both must belong to the same trapezoid.
void SetEdges(Walker& w) {
    const Trapezoid& t = *w.trapezoid;
    w.edges[EDGE_TOP] = {t.topLeftX, t.topY, t.topRightX - t.topLeftX, 0};
    w.edges[EDGE_RIGHT] = {t.topRightX, t.topY, t.bottomRightX - t.topRightX, t.bottomY - t.topY};
    w.edges[EDGE_BOTTOM] = {t.bottomRightX, t.bottomY, t.bottomLeftX - t.bottomRightX, 0};
    w.edges[EDGE_LEFT] = {t.bottomLeftX, t.bottomY, t.topLeftX - t.bottomLeftX, t.topY - t.bottomY};
}

// Relies on the edge numbers going round the outline, which puts facing edges two apart.
u32 Opposite(u32 edge) {
    return (edge + 2) % EDGES;
}

// Straight uses this for the end point of a spent walk: one further than the margin outside the
// map rect is left out of the path, though the walk still succeeds.
bool InsideRect(const Walker& w) {
    const MapRect& r = w.path->rect;
    return r.x0 - RECT_MARGIN <= w.x && w.x < r.x1 + RECT_MARGIN && r.y0 - RECT_MARGIN <= w.y &&
           w.y < r.y1 + RECT_MARGIN;
}

f32 Clamp(f32 v, f32 lo, f32 hi) {
    v = v > lo ? v : lo;
    return v < hi ? v : hi;
}

// Moves to where the walk leaves the trapezoid (or as far as the length goes); false when no
// edge can be left through.
bool ExitEdge(Walker& w) {
    // The walk line cuts the outline once behind the walker and once ahead, so the hit with the
    // largest u is the way out. With a left side at u = -3 and a right side at u = 5, the right
    // side is taken. One horizontal edge is enough to test, because dy is kept off zero.
    const Trapezoid& t = *w.trapezoid;
    const u32 candidates[3] = {w.dy > 0 ? EDGE_TOP : EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT};
    // The edge just entered through is left out. After leaving by a left side the walker stands on
    // the neighbour's right side, which would otherwise be met again at a distance of about zero.
    const u32 skip = w.lastEdge != EDGE_NONE ? Opposite(w.lastEdge) : EDGE_NONE;
    f32 best = -HUGE_VALF;
    u32 tied[3] = {}, tiedCount = 0;
    f32 missDist = HUGE_VALF, missU = 0;
    u32 missEdge = EDGE_NONE;
    for (u32 edge : candidates) {
        if (edge == skip)
            continue;
        const Edge& e = w.edges[edge];
        f32 te = 0, u = 0;
        if (!MathIntersectLines2({e.x, e.y}, {e.dx, e.dy}, {w.x, w.y}, {w.dx, w.dy}, &te, &u))
            continue;
        // Remembers the edge missed by the least, as a fraction of its length, for the case that
        // rounding near a corner makes the line miss all candidates. With te = 1.05 on one edge
        // and -0.02 on another, the second is kept, at 0.02.
        if (te < -EDGE_SLACK || te > 1 + EDGE_SLACK) {
            const f32 d = te < -EDGE_SLACK ? -te : te - 1;
            if (d < missDist) {
                missDist = d;
                missEdge = edge;
                missU = u;
            }
            continue;
        }
        // A tie does not move best, so later edges are compared with the first of the group: after
        // 10, a hit at 10.005 joins it, while one at 10.02 replaces it.
        if (u > best + TIE) {
            best = u;
            tied[0] = edge;
            tiedCount = 1;
        } else if (std::fabs(u - best) <= TIE) {
            tied[tiedCount++] = edge;
        }
    }
    u32 chosen = EDGE_NONE;
    f32 u = best;
    if (!tiedCount) {
        chosen = missEdge;
        u = missU;
    } else if (tiedCount == 1) {
        chosen = tied[0];
    } else {
        // At a corner: the end, nearer in x, of the horizontal edge nearer in y.
        const bool top = std::fabs(w.y - t.topY) <= std::fabs(w.y - t.bottomY);
        const f32 cy = top ? t.topY : t.bottomY;
        const f32 lx = top ? t.topLeftX : t.bottomLeftX, rx = top ? t.topRightX : t.bottomRightX;
        const f32 cx = std::fabs(w.x - lx) <= std::fabs(w.x - rx) ? lx : rx;
        // Each tied edge is turned to point away from the corner, and the one that runs most
        // nearly along the walk wins. At a top right corner with a walk of (0.6, 0.8), the top
        // edge points (-1, 0) and scores -0.6, a vertical right side points (0, -1) and scores
        // -0.8, so the walk leaves through the top.
        f32 bestScore = -HUGE_VALF;
        for (u32 i = 0; i < tiedCount; ++i) {
            const u32 edge = tied[i];
            // A trapezoid of no height has sides without a slope, so their direction says nothing
            // here.
            if ((edge == EDGE_LEFT || edge == EDGE_RIGHT) && t.topY == t.bottomY)
                continue;
            const Edge& e = w.edges[edge];
            MathVec2 v = {e.dx, e.dy};
            if (!(std::fabs(e.x - cx) <= CORNER_NEAR && std::fabs(e.y - cy) <= CORNER_NEAR))
                v = {-v.x, -v.y};
            MathVec2NormalizeSelf(&v);
            const f32 score = v.x * w.dx + v.y * w.dy;
            if (score > bestScore) {
                bestScore = score;
                chosen = edge;
            }
        }
    }
    if (chosen == EDGE_NONE)
        return false;
    w.lastEdge = chosen;
    MathVec2 exit;
    bool clamped = false;
    switch (chosen) {
        case EDGE_TOP:
        case EDGE_BOTTOM: {
            const bool top = chosen == EDGE_TOP;
            // The slack allows a hit a little past the edge's end, so x is brought back onto the
            // edge. Once it has moved, u no longer measures the way and the distance is taken from
            // the points instead.
            const f32 raw = w.x + w.dx * u;
            exit.x = Clamp(raw, top ? t.topLeftX : t.bottomLeftX, top ? t.topRightX : t.bottomRightX);
            exit.y = top ? t.topY : t.bottomY;
            clamped = exit.x != raw;
            break;
        }
        case EDGE_RIGHT:
        case EDGE_LEFT: {
            const bool right = chosen == EDGE_RIGHT;
            exit = {w.x + u * w.dx, w.y + u * w.dy};
            if (exit.y > t.topY) {
                exit = {right ? t.topRightX : t.topLeftX, t.topY};
                clamped = true;
            } else if (exit.y < t.bottomY) {
                exit = {right ? t.bottomRightX : t.bottomLeftX, t.bottomY};
                clamped = true;
            }
            break;
        }
        default:
            ASSERT_SWITCH(*edge);
    }
    // u serves as a distance because the direction is expected to have length 1. A negative u,
    // from standing slightly past the edge, counts as 0, so the remaining length cannot grow.
    const f32 dist = clamped ? std::sqrt((exit.x - w.x) * (exit.x - w.x) + (exit.y - w.y) * (exit.y - w.y))
                             : (u < 0 ? 0 : u);
    // An exit exactly at the end of the length still lands on the edge, with nothing left: at 5
    // remaining and an edge 5 away, the walk ends there without crossing.
    if (dist <= w.remaining) {
        w.x = exit.x, w.y = exit.y;
        w.remaining -= dist;
    } else {
        w.x += w.remaining * w.dx, w.y += w.remaining * w.dy;
        w.remaining = 0;
    }
    return true;
}

// Records the wall and decides which way it will be followed. Against a top wall, which runs (1,
// 0), a walk of (0.6, 0.8) gives flag 0 and slides right to its end; (-0.6, 0.8) gives flag 1 and
// slides left to its start. A head-on walk also gives 1.
void SetBarrier(Walker& w, MathVec2 from, MathVec2 to, u32 edge) {
    Barrier& b = w.barrier;
    b.from = from, b.to = to;
    b.vec = {to.x - from.x, to.y - from.y};
    b.edge = edge;
    b.map = w.layer;
    b.trapezoid = w.trapezoid;
    MathVec2 unit = b.vec;
    MathVec2NormalizeSelf(&unit);
    b.flag = unit.x * w.dx + unit.y * w.dy <= 0;
}

// Overlap of a horizontal edge [left, right] at y with a neighbour's facing edge.
void Overlap(const Walker& w, f32 left, f32 right, f32 y, f32 nLeft, f32 nRight, f32 nY, f32* lo, f32* hi) {
    if (std::fabs(y - nY) >= TIE)
        LogWalk(w);
    *lo = left > nLeft ? left : nLeft;
    *hi = right < nRight ? right : nRight;
}

// Crosses the top or bottom edge; true when a wall blocks the crossing.
bool CrossHorizontal(Walker& w, bool top) {
    // The tests below take the first neighbour to lie left of the second. With an edge over 0 to
    // 100 and neighbours over 10 to 40 and 60 to 100, x = 30 enters the first, x = 5 meets the
    // wall from 0 to 10, and x = 50 the wall from 40 to 60.
    const Trapezoid& t = *w.trapezoid;
    const Trapezoid* const* nb = top ? t.above : t.below;
    const Trapezoid* n[2];
    u32 count = 0;
    for (u32 i = 0; i < 2; ++i)
        if (nb[i])
            n[count++] = nb[i];
    const f32 y = top ? t.topY : t.bottomY;
    const f32 leftEnd = top ? t.topLeftX : t.bottomLeftX, rightEnd = top ? t.topRightX : t.bottomRightX;
    f32 lo[2], hi[2];
    for (u32 i = 0; i < count; ++i) {
        if (top)
            Overlap(w, leftEnd, rightEnd, y, n[i]->bottomLeftX, n[i]->bottomRightX, n[i]->bottomY, &lo[i], &hi[i]);
        else
            Overlap(w, leftEnd, rightEnd, y, n[i]->topLeftX, n[i]->topRightX, n[i]->topY, &lo[i], &hi[i]);
    }
    const f32 x = w.x;
    f32 wallLo = 0, wallHi = 0;
    const Trapezoid* into = nullptr;
    if (!count) {
        wallLo = leftEnd, wallHi = rightEnd;
    } else if (count == 1) {
        if (lo[0] <= x && x <= hi[0])
            into = n[0];
        else if (x > hi[0])
            wallLo = hi[0], wallHi = rightEnd;
        else
            wallLo = leftEnd, wallHi = lo[0];
    } else if (x < lo[0]) {
        wallLo = leftEnd, wallHi = lo[0];
    } else if (x > hi[1]) {
        wallLo = hi[1], wallHi = rightEnd;
    } else if (x == hi[0] && x == lo[1]) {
        // Exactly where the two neighbours touch, the walk's own direction picks the side.
        into = w.dx > 0 ? n[1] : n[0];
    } else if (x <= hi[0]) {
        into = n[0];
    } else if (x >= lo[1]) {
        into = n[1];
    } else {
        wallLo = hi[0], wallHi = lo[1];
    }
    if (into) {
        // The layer and position stay as they are, and no point is written for a crossing within a
        // layer.
        w.trapezoid = into;
        return false;
    }
    if (top)
        SetBarrier(w, {wallLo, y}, {wallHi, y}, EDGE_TOP);
    else
        SetBarrier(w, {wallHi, y}, {wallLo, y}, EDGE_BOTTOM);
    return true;
}

// The projection parameter of the position onto a side from `a` to `b`, within the slack.
bool OnSide(const Walker& w, f32 ax, f32 ay, f32 bx, f32 by) {
    // The slack is again a fraction of the side: on one 200 long a position 1 past the end (t =
    // 1.005) is accepted and one 3 past it (t = 1.015) is not. A side of no length gives t = 0 and
    // is accepted. The distance away from the side is not tested.
    const f32 dx = bx - ax, dy = by - ay;
    const f32 lenSq = dx * dx + dy * dy;
    const f32 t = lenSq > 0 ? ((w.x - ax) * dx + (w.y - ay) * dy) / lenSq : 0;
    return t >= -SIDE_SLACK && t <= 1 + SIDE_SLACK;
}

// The portal of a side, when it can be walked through: paired, into a layer not disabled.
const Portal* SidePortal(const Walker& w, bool left, const Trapezoid& t, u32 layer) {
    // The layer is passed in rather than read from the walker, because wall following can look
    // through a portal while the walker still stands in the layer before it. Each null result
    // makes the side a wall for the callers.
    const u16 index = left ? t.portalLeft : t.portalRight;
    const PathMap* map = PathLayer(*w.path, layer);
    if (index == PORTAL_NONE || !map || index >= map->portals.size())
        return nullptr;
    const Portal& portal = map->portals[index];
    if (PathLayerDisabled(*w.path, portal.otherMap) || !portal.pair)
        return nullptr;  // an unpaired portal is closed: a wall
    return &portal;
}

// Like CrossHorizontal, returns true when blocked. Behind an open portal the first trapezoid whose
// facing side holds the position is taken; if none does, the side counts as a wall.
bool CrossSide(Walker& w, bool left) {
    const Trapezoid& t = *w.trapezoid;
    if (const Portal* portal = SidePortal(w, left, t, w.layer)) {
        const Portal& pair = *portal->pair;
        for (u32 i = 0; i < pair.trapezoidCount; ++i) {
            const Trapezoid& n = *pair.trapezoids[i];
            // The facing side: the far trapezoid's right side when leaving through the left.
            const bool on = left ? OnSide(w, n.topRightX, n.topY, n.bottomRightX, n.bottomY)
                                 : OnSide(w, n.bottomLeftX, n.bottomY, n.topLeftX, n.topY);
            if (on) {
                w.layer = pair.map;
                w.trapezoid = &n;
                Emit(w);
                return false;
            }
        }
    }
    if (left)
        SetBarrier(w, {t.bottomLeftX, t.bottomY}, {t.topLeftX, t.topY}, EDGE_LEFT);
    else
        SetBarrier(w, {t.topRightX, t.topY}, {t.bottomRightX, t.bottomY}, EDGE_RIGHT);
    return true;
}

// Walks from trapezoid to trapezoid until the length is spent or a wall is met, which is then left
// in w.barrier for Follow. False means that no exit was found or the crossing bound was passed.
// The last edge is cleared because a walk that starts afresh has no entry edge to skip.
bool Straight(Walker& w) {
    w.lastEdge = EDGE_NONE;
    for (u32 crossings = 0;; ++crossings) {
        if (!ExitEdge(w))
            return false;
        // Tested before the crossing, so a walk that ends on an edge stays in the trapezoid it
        // came from.
        if (w.remaining == 0) {
            if (InsideRect(w))
                Emit(w);
            return true;
        }
        bool blocked;
        switch (w.lastEdge) {
            case EDGE_TOP:
                blocked = CrossHorizontal(w, true);
                break;
            case EDGE_BOTTOM:
                blocked = CrossHorizontal(w, false);
                break;
            case EDGE_LEFT:
                blocked = CrossSide(w, true);
                break;
            default:
                blocked = CrossSide(w, false);
                break;
        }
        if (blocked) {
            Emit(w);
            return true;
        }
        SetEdges(w);
        if (!Bound(w, crossings + 1, PATH_DIR_BOUND))
            return false;
    }
}

// Moves along the wall to the end chosen by the flag, or as far as the length goes. The full
// length is spent along the wall, whatever the angle of the walk: with 30 remaining, an end 20
// away is reached with 10 left, and one 50 away is not reached.
void Slide(Walker& w) {
    const Barrier& b = w.barrier;
    if (!b.trapezoid)
        return;
    const MathVec2 target = b.flag ? b.from : b.to;
    if (b.edge == EDGE_TOP || b.edge == EDGE_BOTTOM) {
        const f32 d = std::fabs(target.x - w.x);
        const f32 sign = target.x >= w.x ? 1.0f : -1.0f;
        if (d <= w.remaining) {
            w.x += sign * d;
            w.remaining -= d;
        } else {
            w.x += sign * w.remaining;
            w.remaining = 0;
        }
        return;
    }
    const f32 dx = target.x - w.x, dy = target.y - w.y;
    const f32 d = std::sqrt(dx * dx + dy * dy);
    if (d == 0)
        return;
    if (d <= w.remaining) {
        w.x = target.x, w.y = target.y;
        w.remaining -= d;
    } else {
        w.x += w.remaining * dx / d, w.y += w.remaining * dy / d;
        w.remaining = 0;
    }
}

// Whether a side has some trapezoid with a non-zero horizontal edge toward it.
bool HasBelow(const Trapezoid& t) {
    return t.below[0] || t.bottomRightX != t.bottomLeftX;
}
bool HasAbove(const Trapezoid& t) {
    return t.above[0] || t.topRightX != t.topLeftX;
}

// TRY_WALL: the barrier now holds the next stretch of wall. TRY_AGAIN: its edge, trapezoid or
// layer has moved on, and NextBarrier must look again from there.
enum TryResult { TRY_WALL, TRY_AGAIN };

void Wall(Barrier* b, MathVec2 from, MathVec2 to) {
    b->from = from, b->to = to;
}

// Follows the wall on to the top or bottom edge: into the neighbour across it that the walker's
// x leads to, or the stretch of wall it meets. Walls run with the trapezoid's outline, left to
// right along the top and right to left along the bottom; at a stretch's end the way the wall is
// followed (the flag) tells which side the walker keeps to.
TryResult TryHorizontal(const Walker& w, Barrier* b, bool top) {
    const Trapezoid& t = *b->trapezoid;
    const f32 x = w.x, y = top ? t.topY : t.bottomY;
    const f32 leftEnd = top ? t.topLeftX : t.bottomLeftX, rightEnd = top ? t.topRightX : t.bottomRightX;
    // The flag that keeps to the left end of a stretch of this edge.
    const bool keepLeft = b->flag == (top ? 1u : 0u);
    const Trapezoid* const* across = top ? t.above : t.below;
    const Trapezoid* n[2];
    u32 count = 0;
    for (u32 i = 0; i < 2; ++i)
        if (across[i])
            n[count++] = across[i];
    f32 lo[2], hi[2];
    for (u32 i = 0; i < count; ++i)
        Overlap(w, leftEnd, rightEnd, y, top ? n[i]->bottomLeftX : n[i]->topLeftX,
                top ? n[i]->bottomRightX : n[i]->topRightX, top ? n[i]->bottomY : n[i]->topY, &lo[i], &hi[i]);
    auto wall = [&](f32 from, f32 to) { top ? Wall(b, {from, y}, {to, y}) : Wall(b, {to, y}, {from, y}); };
    const Trapezoid* into = nullptr;
    // The flag settles positions exactly on a boundary. With an edge over 0 to 100 and one
    // neighbour over 40 to 100, x = 40 gives the wall from 0 to 40 when keeping left, and
    // otherwise leads into the neighbour.
    if (!count) {
        wall(leftEnd, rightEnd);
    } else if (lo[0] > x || (lo[0] == x && keepLeft && leftEnd < lo[0])) {
        wall(leftEnd, lo[0]);
    } else if (hi[count - 1] < x || (hi[count - 1] == x && !keepLeft && hi[count - 1] < rightEnd)) {
        wall(hi[count - 1], rightEnd);
    } else if (count == 1) {
        into = n[0];
    } else if (x < hi[0] || (x == hi[0] && keepLeft)) {
        into = n[0];
    } else if (x > lo[1] || (x == lo[1] && !keepLeft)) {
        into = n[1];
    } else {
        wall(hi[0], lo[1]);
    }
    if (!into)
        return TRY_WALL;
    b->trapezoid = into;
    b->edge = FOLLOW_EDGE[b->flag][top ? EDGE_TOP : EDGE_BOTTOM];
    return TRY_AGAIN;
}

TryResult TrySide(const Walker& w, Barrier* b, bool left) {
    const Trapezoid& t = *b->trapezoid;
    const MathVec2 top = {left ? t.topLeftX : t.topRightX, t.topY};
    const MathVec2 bottom = {left ? t.bottomLeftX : t.bottomRightX, t.bottomY};
    auto near = [&](MathVec2 c) { return std::fabs(w.x - c.x) <= CORNER_NEAR && std::fabs(w.y - c.y) <= CORNER_NEAR; };
    // The walker is not at either end of this side, so the side is no continuation of the wall
    // here and the search goes on to another edge.
    if (!near(top) && !near(bottom)) {
        b->edge = FOLLOW_EDGE[b->flag][left ? EDGE_LEFT : EDGE_RIGHT];
        return TRY_AGAIN;
    }
    // Looks for the far trapezoid at the walker's height. At y = 10, with one reaching from 20
    // down to 10 listed before one from 10 down to 0, the upper is taken at once for a left side
    // with flag 1 or a right side with flag 0; in the other cases the lower replaces it.
    if (const Portal* portal = SidePortal(w, left, t, b->map)) {
        const Portal& pair = *portal->pair;
        const Trapezoid* taken = nullptr;
        const u32 atOnce = left ? 1 : 0;
        for (u32 i = 0; i < pair.trapezoidCount; ++i) {
            const Trapezoid* c = pair.trapezoids[i];
            if (c->bottomY > w.y)
                continue;
            taken = c;
            if (c->bottomY < w.y || b->flag == atOnce)
                break;
        }
        if (taken) {
            // The edge is left unchanged, so the next try looks at the same side of the far
            // trapezoid.
            b->trapezoid = taken;
            b->map = pair.map;
            return TRY_AGAIN;
        }
    }
    if (left)
        Wall(b, bottom, top);
    else
        Wall(b, top, bottom);
    return TRY_WALL;
}

// The wall that follows the current barrier around its trapezoid's outline; false when none
// was found within the retries.
bool NextBarrier(Walker& w, Barrier* next) {
    *next = w.barrier;
    if (!next->trapezoid) {
        LogWalk(w);
        return false;
    }
    const Trapezoid& t = *next->trapezoid;
    const u32 flag = next->flag;
    // Flag 1 goes round the outline against the clock and flag 0 with it, which matches the wall
    // end that Slide has just reached. A top or bottom edge that is a mere point without a
    // neighbour is passed over, as at the tip of a triangle.
    switch (next->edge) {
        case EDGE_TOP:
            next->edge = flag ? EDGE_LEFT : EDGE_RIGHT;
            break;
        case EDGE_RIGHT:
            next->edge = flag ? (HasAbove(t) ? EDGE_TOP : EDGE_LEFT) : (HasBelow(t) ? EDGE_BOTTOM : EDGE_LEFT);
            break;
        case EDGE_BOTTOM:
            next->edge = flag ? EDGE_RIGHT : EDGE_LEFT;
            break;
        default:
            next->edge = flag ? (HasBelow(t) ? EDGE_BOTTOM : EDGE_RIGHT) : (HasAbove(t) ? EDGE_TOP : EDGE_RIGHT);
            break;
    }
    for (u32 tries = 0; tries <= PATH_DIR_BARRIER_RETRIES; ++tries) {
        TryResult r;
        switch (next->edge) {
            case EDGE_TOP:
                r = TryHorizontal(w, next, true);
                break;
            case EDGE_RIGHT:
                r = TrySide(w, next, false);
                break;
            case EDGE_BOTTOM:
                r = TryHorizontal(w, next, false);
                break;
            case EDGE_LEFT:
                r = TrySide(w, next, true);
                break;
            default:
                ASSERT_SWITCH(nextBarrier->edge);
        }
        if (r == TRY_WALL) {
            // The tries set just the two ends, so the vector is renewed here. The flag is carried
            // over from the first wall, which keeps the walker going round the same way.
            next->vec = {next->to.x - next->from.x, next->to.y - next->from.y};
            return true;
        }
    }
    // The count is one over the bound, so this logs the miss and gives false.
    return Bound(w, PATH_DIR_BARRIER_RETRIES + 1, PATH_DIR_BARRIER_RETRIES);
}

// Leaves the edges alone; a caller that goes back to straight walking has to call SetEdges too.
void TakeBarrier(Walker& w, const Barrier& b) {
    w.layer = b.map;
    w.trapezoid = b.trapezoid;
}

// Needs the barrier that Straight left behind. True with length remaining means that the walker is
// free to go straight again; true with none means that the walk is over; false means that a bound
// was passed or no next wall was found.
bool Follow(Walker& w) {
    Slide(w);
    for (u32 steps = 0;;) {
        if (w.remaining == 0) {
            Emit(w);
            return true;
        }
        Barrier next;
        if (!NextBarrier(w, &next))
            return false;
        // Walls of no length have no direction to test, so each becomes the current one and the
        // search continues from it.
        for (u32 empty = 0; next.vec.x == 0 && next.vec.y == 0;) {
            if (!next.trapezoid) {
                Emit(w);
                w.remaining = 0;
                return true;
            }
            w.barrier = next;
            if (!Bound(w, ++empty, PATH_DIR_BOUND) || !NextBarrier(w, &next))
                return false;
        }
        const f32 lenSq = next.vec.x * next.vec.x + next.vec.y * next.vec.y;
        // Walls shorter than 0.01 skip the direction tests, as their direction is mostly rounding,
        // and are simply followed.
        if (lenSq >= 0.0001f) {
            const f32 len = std::sqrt(lenSq);
            const MathVec2 u = {next.vec.x / len, next.vec.y / len};
            // Walls run clockwise, so a negative cross product means that the walk points into the
            // trapezoid and away from the wall. For a top wall (1, 0), a walk of (0, -1) gives -1
            // and leaves it, while (0.6, 0.8) gives 0.8 and stays pressed against it.
            if (u.x * w.dy - u.y * w.dx < 0) {
                TakeBarrier(w, next);
                Emit(w);
                SetEdges(w);
                return true;
            }
            // How far the walk still advances in the sliding direction. Sliding right along a top
            // wall with a walk of (0.6, 0.8) into a vertical right side (0, -1) gives -0.8: going
            // on would lead backwards, so the walk ends in that corner and the rest of its length
            // is dropped.
            f32 d = u.x * w.dx + u.y * w.dy;
            if (next.flag == 1)
                d = -d;
            if (d < 0) {
                TakeBarrier(w, next);
                Emit(w);
                w.remaining = 0;
                return true;
            }
            // A wall in another layer ends the slide: the layer change is written and Straight
            // takes over from there.
            if (next.map != w.layer) {
                TakeBarrier(w, next);
                Emit(w);
                SetEdges(w);
                return true;
            }
        }
        const Barrier& cur = w.barrier;
        // A point is written where the wall bends; straight continuations add none.
        if (cur.vec.x * next.vec.y - cur.vec.y * next.vec.x != 0) {
            TakeBarrier(w, next);
            Emit(w);
        }
        w.barrier = next;
        if (!Bound(w, ++steps, PATH_DIR_BOUND))
            return false;
        Slide(w);
    }
}

}  // namespace

// The direction should have length 1, since distances are measured in multiples of it. A start
// that cannot be placed gives true with no points. On failure the count stays 0, although the
// array may already have been written to.
bool PathDir(PathState* path, const MapPoint& start, f32 dirX, f32 dirY, f32 length, u32 mode, u32 maxCount,
             u32* pathCount, MapPoint* pathArray) {
    *pathCount = 0;
    Walker w{};
    w.path = path;
    w.start = start;
    w.startDx = dirX, w.startDy = dirY;
    MapPoint placed;
    w.trapezoid = PathLocateGoal(path, start, &placed);
    if (!w.trapezoid)
        return true;
    // The walk begins at the placed position, which is not itself written as a first point.
    w.x = placed.x, w.y = placed.y;
    w.layer = start.plane;
    // The direction is kept off the axes, so that no edge is ever met exactly parallel.
    const f32 nearOne = std::bit_cast<f32>(0x3F7FFFEFu);
    // The small component becomes positive whatever its sign was: (1, -0.0004) turns into nearOne
    // and 0.001.
    if (std::fabs(dirY) < AXIS_MIN) {
        dirX = dirX > 0 ? nearOne : -nearOne;
        dirY = AXIS_MIN;
    } else if (std::fabs(dirX) < AXIS_MIN) {
        dirX = AXIS_MIN;
        dirY = dirY > 0 ? nearOne : -nearOne;
    }
    w.dx = dirX, w.dy = dirY;
    w.remaining = length;
    w.first = w.out = pathArray;
    w.limit = pathArray + maxCount;
    SetEdges(w);
    bool ok = Straight(w);
    if (ok && mode == 0) {
        const Trapezoid* beforeFollow = nullptr;
        for (u32 follows = 0; ok;) {
            // Coming back to the trapezoid where the last slide began means that sliding and
            // walking would only repeat, so the path ends with the points it has.
            if (w.remaining == 0 || w.trapezoid == beforeFollow)
                break;
            beforeFollow = w.trapezoid;
            ok = Follow(w);
            if (!ok || w.remaining == 0)
                break;
            ok = Bound(w, ++follows, PATH_DIR_BOUND) && Straight(w);
        }
    }
    if (!ok)
        return false;
    *pathCount = (u32)(w.out - w.first);
    return true;
}

}  // namespace IPath
