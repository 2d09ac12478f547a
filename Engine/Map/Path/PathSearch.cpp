// The route search: a best-first search over trapezoids, each entered at a point on the edge or
// portal overlap crossed toward the goal, with the straight distance to the goal's height band
// as the estimate. The corridor found is handed to the extraction (PathFunnel.cpp); a goal that
// cannot be reached ends at its x and y on another layer when a reached trapezoid holds them,
// else the route is a straight walk toward it.
#include "Base/Rtl/Assert.h"
#include "Engine/Map/Path/PathInt.h"

namespace IPath {
namespace {

// Searches from the start's trapezoid to the goal's, keeping one PathNode per trapezoid reached,
// found through path->nodes by trapezoid id. PathSearch dequeues the node with the best priority,
// and Expand offers its neighbours across edges and portals to EvalNeighbour, which prices them
// and passes them to OpenNode. The parent links are then reversed for PathFind. CleanUp must run
// after each search that opened nodes, since the next one takes a non-null slot as already
// reached.
constexpr f32 SEARCH_BAND_BONUS = 0.01f;

struct Search {
    PathState* path;
    MapPoint goal;  // as placed, with its trapezoid
    f32 maxDist;
};

// The upper bound is applied last, so a span with lo above hi yields hi.
f32 Clamp(f32 v, f32 lo, f32 hi) {
    v = v > lo ? v : lo;
    return v < hi ? v : hi;
}

f32 Length(f32 dx, f32 dy) {
    const f32 sq = dx * dx + dy * dy;
    return sq > 0 ? MathFastSqrt(sq) : 0;
}

PathNode* NodeOf(const Search& s, const Trapezoid* t) {
    return s.path->nodes[t->id];
}

bool IsClosed(const Search& s, const Trapezoid* t) {
    const PathNode* n = NodeOf(s, t);
    return n && n->closed;
}

void OpenNode(Search& s, const Trapezoid* t, PathNode* parent, const MapPoint& entry, f32 g, f32 f) {
    PathState* path = s.path;
    PathNode* node = path->nodes[t->id];
    if (node) {
        // A worse estimate keeps the existing entry, while an equal one replaces it.
        if (f > node->link.m_priority)
            return;
        // The node has to leave the open queue before it is added again under its new priority.
        if (node->link.IsLinked())
            path->open.Remove(node);
    } else {
        node = (PathNode*)BlockPoolAlloc(&path->nodePool, sizeof(PathNode), "IPath::PathNode");
        new (node) PathNode{};
        path->nodeList.Add(node);
        path->nodes[t->id] = node;
    }
    node->closed = 0;
    node->g = g;
    node->parent = parent;
    node->entry = entry;
    node->trapezoid = t;
    path->open.Add(node, f);
}

// Cost of entering t at e from node n; t is opened when the walk stays below the limit.
void EvalNeighbour(Search& s, PathNode* n, const Trapezoid* t, const MapPoint& e) {
    // The cost so far is the sum of straight legs between entry points, so it depends on where
    // each trapezoid was entered.
    const f32 g = n->g + Length(e.x - n->entry.x, e.y - n->entry.y);
    const MapPoint& goal = s.goal;
    const f32 bx = Clamp(goal.x, t->bottomLeftX, t->bottomRightX);
    const f32 tx = Clamp(goal.x, t->topLeftX, t->topRightX);
    const f32 hb = Length(goal.x - bx, goal.y - t->bottomY);
    const f32 ht = Length(goal.x - tx, goal.y - t->topY);
    // The nearer of the closest points on the two horizontal edges. For a goal at (50, 200) and a
    // trapezoid spanning 0 to 80 in x and 0 to 100 in y, hb = 200 and ht = 100, so h is about 100.
    f32 h = hb < ht ? hb : ht;
    // A trapezoid level with the goal gets a slight lead over others with nearly the same total.
    if (t->bottomY <= goal.y && goal.y <= t->topY)
        h -= SEARCH_BAND_BONUS;
    if (s.maxDist > g)
        OpenNode(s, t, n, e, g, g + h);
}

// The entry into neighbour nb through the top (up) or bottom edge of c.
void EdgeEntry(Search& s, PathNode* n, const Trapezoid* c, const Trapezoid* nb, bool up) {
    // The stretch shared by the two touching edges: a top edge from 0 to 100 under a bottom edge
    // from 60 to 200 gives lo = 60 and hi = 100.
    f32 lo, hi, y;
    if (up) {
        lo = c->topLeftX > nb->bottomLeftX ? c->topLeftX : nb->bottomLeftX;
        hi = c->topRightX < nb->bottomRightX ? c->topRightX : nb->bottomRightX;
        y = nb->bottomY;
    } else {
        lo = c->bottomLeftX > nb->topLeftX ? c->bottomLeftX : nb->topLeftX;
        hi = c->bottomRightX < nb->topRightX ? c->bottomRightX : nb->topRightX;
        y = nb->topY;
    }
    const MapPoint& p = n->entry;
    const MapPoint& g = s.goal;
    // How far along the line from the entry to the goal the edge's height is met, or -1 if both
    // are level. From (0, 0) to (100, 100) with the edge at y = 50, t = 0.5 and x = 50, which the
    // clamp moves to 60 for a stretch of 60 to 100.
    const f32 t = g.y == p.y ? -1.0f : (y - p.y) * MathFastRecip(g.y - p.y);
    f32 x;
    if (t >= 0) {
        x = Clamp(p.x + t * (g.x - p.x), lo, hi);
    } else {
        const f32 w = 0.9f;
        // The edge lies away from the goal, so the entry stays mostly near the current point with
        // a slight pull to the goal. With p.x = 10, g.x = 100 and a stretch of 0 to 50, x = 0.9 *
        // 10 + 0.1 * 50 = 14.
        x = w * Clamp(p.x, lo, hi) + (1.0f - w) * Clamp(g.x, lo, hi);
    }
    EvalNeighbour(s, n, nb, MapPoint{x, y, p.plane, nb});
}

void PortalEntries(Search& s, PathNode* n, const Trapezoid* c, u16 index, bool left) {
    const PathMap* map = PathLayer(*s.path, n->entry.plane);
    if (!map || index >= map->portals.size())
        return;
    const Portal& portal = map->portals[index];
    // Such a portal is not crossed at all from this side.
    if ((portal.flags & PATH_PORTAL_ONE_WAY) || PathLayerDisabled(*s.path, portal.otherMap) || !portal.pair)
        return;
    const Portal& pair = *portal.pair;
    const MapPoint& p = n->entry;
    const MapPoint& g = s.goal;
    for (u32 i = 0; i < pair.trapezoidCount; ++i) {
        const Trapezoid* t = pair.trapezoids[i];
        if (IsClosed(s, t))
            continue;
        MathVec2 top, bottom;
        if (left) {
            // The shared stretch of the two facing sides runs from the lower of the tops to the
            // higher of the bottoms; crossing left, c's left side faces t's right side.
            top = t->topY > c->topY ? MathVec2{c->topLeftX, c->topY} : MathVec2{t->topRightX, t->topY};
            bottom = t->bottomY >= c->bottomY ? MathVec2{t->bottomRightX, t->bottomY}
                                              : MathVec2{c->bottomLeftX, c->bottomY};
        } else {
            top = t->topY > c->topY ? MathVec2{c->topRightX, c->topY} : MathVec2{t->topLeftX, t->topY};
            bottom = t->bottomY >= c->bottomY ? MathVec2{t->bottomLeftX, t->bottomY}
                                              : MathVec2{c->bottomRightX, c->bottomY};
        }
        // The two sides share no height. Equal ends still pass, as a crossing at a single point.
        if (bottom.y > top.y)
            continue;
        const MathVec2 d = {bottom.x - top.x, bottom.y - top.y};
        f32 ta = 0, sd = 0;
        MathVec2 e;
        // sd is the position along the stretch, 0 at the top and 1 at the bottom. Values past 1
        // are cut to the bottom end, while negative ones fall through to the weighted blend.
        if (MathIntersectLines2({p.x, p.y}, {g.x - p.x, g.y - p.y}, top, d, &ta, &sd) && sd >= 0) {
            const f32 k = sd < 1 ? sd : 1;
            e = {top.x + k * d.x, top.y + k * d.y};
        } else {
            const f32 lenSq = d.x * d.x + d.y * d.y;
            f32 k = 0;
            if (lenSq > 0) {
                const f32 kp = Clamp(((p.x - top.x) * d.x + (p.y - top.y) * d.y) / lenSq, 0, 1);
                const f32 kg = Clamp(((g.x - top.x) * d.x + (g.y - top.y) * d.y) / lenSq, 0, 1);
                const f32 w = 0.9f;
                k = w * kp + (1.0f - w) * kg;
            }
            e = {top.x + k * d.x, top.y + k * d.y};
        }
        // Crossing changes the layer: the entry takes the paired portal's map as its plane, and
        // nodes opened from it inherit that.
        EvalNeighbour(s, n, t, MapPoint{e.x, e.y, pair.map, t});
    }
}

void Expand(Search& s, PathNode* n) {
    const Trapezoid* c = n->trapezoid;
    for (u32 i = 0; i < 2; ++i)
        if (c->above[i] && !IsClosed(s, c->above[i]))
            EdgeEntry(s, n, c, c->above[i], true);
    for (u32 i = 0; i < 2; ++i)
        if (c->below[i] && !IsClosed(s, c->below[i]))
            EdgeEntry(s, n, c, c->below[i], false);
    if (c->portalLeft != PORTAL_NONE)
        PortalEntries(s, n, c, c->portalLeft, true);
    if (c->portalRight != PORTAL_NONE)
        PortalEntries(s, n, c, c->portalRight, false);
}

// Turns the parent chain ending at node into a forward chain.
void MakeForward(PathNode* node) {
    // A chain start <- a <- node becomes start -> a -> node, stored in the same parent fields, so
    // afterwards parent means next.
    PathNode* next = nullptr;
    while (node) {
        PathNode* parent = node->parent;
        node->parent = next;
        next = node;
        node = parent;
    }
}

void CleanUp(PathState* path) {
    path->open.Clear();
    for (PathNode* node : path->nodeList) {
        // The slot is found through the node itself, so it must be cleared before the node is
        // destroyed.
        path->nodes[node->trapezoid->id] = nullptr;
        node->~PathNode();
        BlockPoolFree(&path->nodePool, node, sizeof(PathNode));
    }
    path->nodeList.Truncate(0);
}

}  // namespace

void PathSearch(PathState* path, const MapPoint& start, const MapPoint& goal, f32 maxDist, u32 maxCount,
                u32* pathCount, MapPoint* pathArray) {
    ASSERTMSG(maxCount, "maxCount");
    *pathCount = 0;
    const Trapezoid* startTrap = FindBufferTrapezoid(path, start.x, start.y, start.plane);
    // Without a trapezoid near the start the result is an empty path.
    if (!startTrap)
        return;
    Search s{path, {}, maxDist};
    // This may be null; no node then matches it, and the search runs until everything within
    // maxDist has been tried.
    const Trapezoid* goalTrap = PathLocateGoal(path, goal, &s.goal);
    // A trapezoid is convex, so one straight step reaches the goal. No node has been opened yet,
    // so CleanUp is not needed.
    if (goalTrap == startTrap) {
        pathArray[0] = s.goal;
        *pathCount = 1;
        return;
    }
    const MapPoint from = {start.x, start.y, start.plane, startTrap};
    f32 best = HUGE_VALF;
    const Trapezoid* bestTrap = nullptr;
    u32 bestPlane = 0;
    OpenNode(s, startTrap, nullptr, from, 0, 0);
    bool found = false;
    while (PathNode* n = path->open.Dequeue()) {
        n->closed = 1;
        // Tested when dequeued, not when opened, because until then a better entry into the goal's
        // trapezoid can still replace this one.
        if (n->trapezoid == goalTrap) {
            MakeForward(n);
            PathFind(path, from, s.goal, maxCount, pathCount, pathArray);
            found = true;
            break;
        }
        // Measured in x and y alone, so trapezoids on other layers compete too, and from the goal
        // as requested, not as placed.
        const f32 d = PathTrapezoidDistSq(goal.x, goal.y, *n->trapezoid);
        if (d < best) {
            best = d;
            bestTrap = n->trapezoid;
            bestPlane = n->entry.plane;
        }
        Expand(s, n);
    }
    if (!found) {
        if (bestTrap && PathPointInTrapezoid(goal.x, goal.y, *bestTrap)) {
            MakeForward(path->nodes[bestTrap->id]);
            PathFind(path, from, MapPoint{goal.x, goal.y, bestPlane, bestTrap}, maxCount, pathCount, pathArray);
        } else {
            const f32 dx = goal.x - start.x, dy = goal.y - start.y;
            const f32 lenSq = dx * dx + dy * dy;
            // A goal exactly at the start gives a zero direction instead of a division by zero.
            const f32 r = lenSq > 0 ? MathFastRsqrt(lenSq) : 0;
            PathDir(path, start, dx * r, dy * r, maxDist, 1, maxCount, pathCount, pathArray);
        }
    }
    // The nodes must stay alive until PathFind has returned, since the chain handed to it is made
    // of them.
    CleanUp(path);
}

}  // namespace IPath
