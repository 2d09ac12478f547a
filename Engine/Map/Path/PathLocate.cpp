// Point location on a layer's query graph: the trapezoid under a point, the nearest one within
// 50 units, and the placement of a goal that lies just outside every trapezoid onto the nearest
// boundary. Both graph walks use the path state's work stack and give up after 49,999 nodes.
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/Path/PathInt.h"

namespace IPath {

namespace {

// Finds which trapezoid holds a point by walking the layer's query graph from its root down to a
// sink node. FindTrapezoid takes the exact side at each dividing line, while FindBufferTrapezoid
// takes both sides near one and keeps the nearest trapezoid it meets. PathLocateGoal tries them in
// that order and moves a point that only the second could place. Both walks empty and reuse
// path->stack, so one must not run inside the other on the same path state.
constexpr f32 GOAL_INSET = 0.01f;
// Twice GOAL_INSET, so the two corners of an edge cannot pass each other when both move inward.
constexpr f32 GOAL_MIN_EDGE_WIDTH = 0.02f;

void Push(PathState* path, const QueryNode* node) {
    path->stack.Add(node);
}

// The stack must not be empty; both walks test Count() before they call this.
const QueryNode* Pop(PathState* path) {
    TArray<const QueryNode*>& stack = path->stack;
    const QueryNode* node = stack[stack.Count() - 1];
    stack.Truncate(stack.Count() - 1);
    return node;
}

// The squared distance from p to the segment a-b (the projection by the fast reciprocal, or
// exactly), and the nearest point.
f32 SegmentDistSq(f32 px, f32 py, f32 ax, f32 ay, f32 bx, f32 by, MathVec2* nearest, bool exact = false) {
    const f32 dx = bx - ax, dy = by - ay;
    const f32 lenSq = dx * dx + dy * dy;
    f32 t = 0;
    // A zero-length edge, as where a trapezoid narrows to a point, leaves t at 0 and yields the
    // point a without a division by zero.
    if (lenSq > 0) {
        const f32 dot = (px - ax) * dx + (py - ay) * dy;
        t = exact ? dot / lenSq : dot * MathFastRecip(lenSq);
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
    }
    const f32 x = ax + t * dx, y = ay + t * dy;
    if (nearest)
        *nearest = {x, y};
    return (px - x) * (px - x) + (py - y) * (py - y);
}

f32 Clamp(f32 v, f32 lo, f32 hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

bool PathLogs() {
    return !MapIsReplaying();
}

bool PathPointInTrapezoid(f32 x, f32 y, const Trapezoid& t) {
    // Heights exactly on the top or bottom edge count as outside, whereas points on the slanted
    // sides count as inside.
    if (!(t.bottomY < y && y < t.topY))
        return false;
    // Both are negative inside, and dy / h is the fraction of the way down. With top 10, bottom 0,
    // topLeftX 0, bottomLeftX 4 and y 5, the left test becomes -20 + 10x >= 0, so x must be at
    // least 2.
    const f32 dy = y - t.topY, h = t.bottomY - t.topY;
    return dy * (t.bottomLeftX - t.topLeftX) - h * (x - t.topLeftX) >= 0 &&
           dy * (t.bottomRightX - t.topRightX) - h * (x - t.topRightX) <= 0;
}

f32 PathTrapezoidDistSq(f32 x, f32 y, const Trapezoid& t) {
    if (PathPointInTrapezoid(x, y, t))
        return 0;
    f32 best = SegmentDistSq(x, y, t.topLeftX, t.topY, t.topRightX, t.topY, nullptr);
    const f32 right = SegmentDistSq(x, y, t.topRightX, t.topY, t.bottomRightX, t.bottomY, nullptr);
    const f32 bottom = SegmentDistSq(x, y, t.bottomRightX, t.bottomY, t.bottomLeftX, t.bottomY, nullptr);
    const f32 left = SegmentDistSq(x, y, t.bottomLeftX, t.bottomY, t.topLeftX, t.topY, nullptr);
    best = right < best ? right : best;
    best = bottom < best ? bottom : best;
    return left < best ? left : best;
}

const Trapezoid* FindTrapezoid(PathState* path, f32 x, f32 y, u32 plane) {
    const PathMap* map = PathLayer(*path, plane);
    if (!map)
        return nullptr;
    path->stack.Truncate(0);
    Push(path, map->root);
    for (u32 pops = 0; path->stack.Count(); ++pops) {
        if (pops + 1 >= PATH_LOCATE_LOOP_BOUND) {
            if (PathLogs())
                LogMsg(1, "Path: FindTrapezoid loop count exceeded");
            return nullptr;
        }
        const QueryNode* node = Pop(path);
        // Children are pushed without a null check, so a dead end is dropped here and the walk
        // goes on with whatever is left on the stack.
        if (!node)
            continue;
        switch (node->type) {
            case SINK_NODE:
                // The first sink popped decides the result; its trapezoid is not tested against
                // the point.
                return static_cast<const SinkNode*>(node)->trapezoid;
            case Y_NODE: {
                const YNode* n = static_cast<const YNode*>(node);
                f32 d = y - n->y;
                // A point level with the node is sorted by x instead, so points to its right count
                // as above. Only a point exactly on the node leaves d at 0 and tries both
                // children, child[0] first because it is pushed last.
                if (d == 0)
                    d = x - n->x;
                if (d > 0) {
                    Push(path, n->child[0]);
                } else if (d < 0) {
                    Push(path, n->child[1]);
                } else {
                    Push(path, n->child[1]);
                    Push(path, n->child[0]);
                }
                break;
            }
            case X_NODE: {
                const XNode* n = static_cast<const XNode*>(node);
                // The cross product of the line's direction with the offset to the point: positive
                // to the left of the direction, which is child[1], and negative to the right. On
                // the line both are tried, child[1] first.
                const f32 c = (y - n->y) * n->dx - (x - n->x) * n->dy;
                if (c > 0) {
                    Push(path, n->child[1]);
                } else if (c < 0) {
                    Push(path, n->child[0]);
                } else {
                    Push(path, n->child[0]);
                    Push(path, n->child[1]);
                }
                break;
            }
            default:
                ASSERTMSG(false, "curr->type == X_NODE");
        }
    }
    return nullptr;
}

const Trapezoid* FindBufferTrapezoid(PathState* path, f32 x, f32 y, u32 plane) {
    const PathMap* map = PathLayer(*path, plane);
    if (!map)
        return nullptr;
    // A fresh stamp empties the visited set; on wrap-around every stamp is cleared once.
    if (++path->nodeStamp == 0) {
        std::fill(path->nodeStamps.begin(), path->nodeStamps.end(), 0);
        // Zero is what cleared entries hold, so the current stamp must never be 0 or unvisited
        // nodes would look visited.
        path->nodeStamp = 1;
    }
    const u32 stamp = path->nodeStamp;
    const Trapezoid* best = nullptr;
    f32 bestDistSq = HUGE_VALF;
    path->stack.Truncate(0);
    Push(path, map->root);
    for (u32 pops = 0; path->stack.Count(); ++pops) {
        if (pops + 1 >= PATH_LOCATE_LOOP_BOUND) {
            if (PathLogs())
                LogMsg(1, "Path: FindBufferTrapezoid loop count exceeded");
            return nullptr;
        }
        const QueryNode* node = Pop(path);
        // Taking both sides can reach a shared node along several paths; the stamp keeps its
        // subgraph from being walked again.
        if (!node || path->nodeStamps[node->number] == stamp)
            continue;
        path->nodeStamps[node->number] = stamp;
        switch (node->type) {
            case Y_NODE: {
                const YNode* n = static_cast<const YNode*>(node);
                const f32 d = y - n->y;
                // With a buffer of 50, d = 60 follows only the upper child, d = -60 only the lower
                // one, and d = 20 both, the upper first.
                if (d > PATH_BUFFER) {
                    Push(path, n->child[0]);
                } else {
                    Push(path, n->child[1]);
                    if (d >= -PATH_BUFFER)
                        Push(path, n->child[0]);
                }
                break;
            }
            case X_NODE: {
                const XNode* n = static_cast<const XNode*>(node);
                const f32 lenSq = n->dx * n->dx + n->dy * n->dy;
                const f32 c = (y - n->y) * n->dx - (x - n->x) * n->dy;
                // Divides out the line's length so that f is a distance in map units: for
                // direction (30, 40) and c = 2500, f is about 50. A zero-length line gives c = 0,
                // so both sides are walked.
                const f32 f = lenSq > 0 ? c * MathFastRsqrt(lenSq) : c;
                if (f > PATH_BUFFER) {
                    Push(path, n->child[1]);
                } else {
                    Push(path, n->child[0]);
                    if (f >= -PATH_BUFFER)
                        Push(path, n->child[1]);
                }
                break;
            }
            case SINK_NODE: {
                const Trapezoid* t = static_cast<const SinkNode*>(node)->trapezoid;
                const f32 d = PathTrapezoidDistSq(x, y, *t);
                // Nothing can be nearer than 0, so the walk ends early; otherwise the strict
                // comparison below keeps the first of equally near trapezoids.
                if (d == 0)
                    return t;
                if (d < bestDistSq && d < PATH_BUFFER_SQ) {
                    best = t;
                    bestDistSq = d;
                }
                break;
            }
            default:
                ASSERTMSG(false, "curr->type == SINK_NODE");
        }
    }
    return best;
}

const Trapezoid* PathLocateGoal(PathState* path, const MapPoint& point, MapPoint* out) {
    *out = {point.x, point.y, point.plane, nullptr};
    const Trapezoid* t = FindTrapezoid(path, point.x, point.y, point.plane);
    if (!t)
        t = FindBufferTrapezoid(path, point.x, point.y, point.plane);
    else {
        out->trapezoid = t;
        return t;
    }
    // The caller still gets the point unchanged in out, with a null trapezoid.
    if (!t)
        return nullptr;
    const f32 px = point.x, py = point.y;
    // The nearest of four candidates: on the top and bottom edges, then on the right and left
    // sides between corners moved 0.01 inward.
    MathVec2 best = {t->topRightX >= t->topLeftX ? Clamp(px, t->topLeftX, t->topRightX) : t->topLeftX, t->topY};
    f32 bestDistSq = (px - best.x) * (px - best.x) + (py - best.y) * (py - best.y);
    auto offer = [&](MathVec2 c) {
        const f32 d = (px - c.x) * (px - c.x) + (py - c.y) * (py - c.y);
        // Ties keep the earlier candidate, so the order of the offers matters: top, bottom, right,
        // left.
        if (d < bestDistSq) {
            best = c;
            bestDistSq = d;
        }
    };
    offer({Clamp(px, t->bottomLeftX, t->bottomRightX), t->bottomY});
    f32 topLeft = t->topLeftX, topRight = t->topRightX, bottomLeft = t->bottomLeftX, bottomRight = t->bottomRightX;
    // An edge from 0 to 10 becomes 0.01 to 9.99, while one narrower than 0.02 keeps its corners.
    if (topRight - topLeft >= GOAL_MIN_EDGE_WIDTH)
        topLeft += GOAL_INSET, topRight -= GOAL_INSET;
    if (bottomRight - bottomLeft >= GOAL_MIN_EDGE_WIDTH)
        bottomLeft += GOAL_INSET, bottomRight -= GOAL_INSET;
    auto side = [&](f32 topX, f32 bottomX) {
        MathVec2 c;
        // Divides exactly, since the resulting point becomes the goal's position and not just a
        // distance to compare.
        SegmentDistSq(px, py, topX, t->topY, bottomX, t->bottomY, &c, true);
        c.y = Clamp(c.y, t->bottomY, t->topY);
        offer(c);
    };
    // For a square from 0 to 10 and the point (12, 5), the top and bottom candidates are corners
    // at squared distance 29; the right side offers (9.99, 5) at about 4.04 and wins.
    side(topRight, bottomRight);
    side(topLeft, bottomLeft);
    out->x = best.x;
    out->y = best.y;
    out->trapezoid = t;
    return t;
}

}  // namespace IPath
