// The level of detail's fixed tables: where each box lies and which box is across each of its
// edges, the triangle tree's corners, border sides and mates, and the chunk's vertex numbering.
// They follow from the numbering rules alone and are built once, before the program runs.
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

constexpr i32 FRAME = 32;

struct Point {
    i32 x, y;
};

Point P(const u8 c[2]) {
    return {c[0], c[1]};
}

i32 Cross(Point a, Point b, Point p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Whether the point, given in thirds of a unit, lies strictly inside the node's triangle.
bool Inside(const TriNode& n, Point p3) {
    const Point a{n.apex[0] * 3, n.apex[1] * 3}, b{n.base1[0] * 3, n.base1[1] * 3}, c{n.base2[0] * 3, n.base2[1] * 3};
    const i32 u = Cross(a, b, p3), v = Cross(b, c, p3), w = Cross(c, a, p3);
    return (u > 0 && v > 0 && w > 0) || (u < 0 && v < 0 && w < 0);
}

void SetTri(TriNode* n, Point apex, Point b1, Point b2) {
    n->apex[0] = (u8)apex.x, n->apex[1] = (u8)apex.y;
    n->base1[0] = (u8)b1.x, n->base1[1] = (u8)b1.y;
    n->base2[0] = (u8)b2.x, n->base2[1] = (u8)b2.y;
}

u32 Depth(u32 node) {
    u32 d = 0;
    for (u32 v = node + 2; v > 3; v >>= 1)
        ++d;
    return d;
}

// The node of the tree whose triangle is (apex, b1, b2) in either order of its base: every node
// either holds the triangle or shares no inner point with it, so its centroid leads down.
u32 FindNode(const LodTables& t, Point apex, Point b1, Point b2) {
    const Point c3{apex.x + b1.x + b2.x, apex.y + b1.y + b2.y};
    u32 node = Inside(t.tri[0], c3) ? 0 : 1;
    for (;;) {
        const TriNode& n = t.tri[node];
        const Point a = P(n.apex), p = P(n.base1), q = P(n.base2);
        if (a.x == apex.x && a.y == apex.y &&
            ((p.x == b1.x && p.y == b1.y && q.x == b2.x && q.y == b2.y) ||
             (p.x == b2.x && p.y == b2.y && q.x == b1.x && q.y == b1.y)))
            return node;
        const u32 first = 2 * node + 2;
        ASSERT(first + 1 < TRI_NODES);
        node = Inside(t.tri[first], c3) ? first : first + 1;
    }
}

// The border direction a segment of the frame lies on, or TRI_HYP_INSIDE.
u8 BorderSide(Point a, Point b) {
    if (a.x == 0 && b.x == 0)
        return DIR_LEFT;
    if (a.x == FRAME && b.x == FRAME)
        return DIR_RIGHT;
    if (a.y == 0 && b.y == 0)
        return DIR_TOP;
    if (a.y == FRAME && b.y == FRAME)
        return DIR_BOTTOM;
    return TRI_HYP_INSIDE;
}

void BuildBoxes(LodTables* t) {
    t->boxX[0] = t->boxY[0] = 0;
    t->boxSize[0] = FRAME;
    t->boxBitOffset[0] = 0;
    for (u32 n = 1; n < CHUNK_BOX_NODES; ++n) {
        const u32 parent = (n - 1) / 4, k = (n - 1) % 4, size = t->boxSize[parent] / 2u;
        t->boxSize[n] = (u8)size;
        t->boxX[n] = (u8)(t->boxX[parent] + (k & 1) * size);
        t->boxY[n] = (u8)(t->boxY[parent] + (k >> 1) * size);
        t->boxBitOffset[n] = (u16)(t->boxBitOffset[parent] + 4 * size * size * k);
    }
    static const i32 step[DIRECTIONS][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (u32 n = 0; n < CHUNK_BOX_NODES; ++n) {
        const i32 x = t->boxX[n], y = t->boxY[n], s = t->boxSize[n];
        u8 mask = 0;
        for (u32 d = 0; d < DIRECTIONS; ++d) {
            i32 nx = x + step[d][0] * s, ny = y + step[d][1] * s;
            u32 across = 0;
            if (nx < 0 || nx >= FRAME || ny < 0 || ny >= FRAME) {
                mask |= (u8)(1 << d);
                across = BOX_ACROSS_CHUNK;
                nx = (nx + FRAME) % FRAME;
                ny = (ny + FRAME) % FRAME;
            }
            t->boxNeighbour[d][n] = (u16)(TrnBoxAt((u32)nx, (u32)ny, (u32)s) | across);
        }
        t->boxEdgeMask[n] = mask;
    }
}

void BuildTree(LodTables* t) {
    SetTri(&t->tri[0], {0, 0}, {FRAME, 0}, {0, FRAME});
    SetTri(&t->tri[1], {FRAME, FRAME}, {0, FRAME}, {FRAME, 0});
    for (u32 node = 0; 2 * node + 3 < TRI_NODES; ++node) {
        const TriNode& n = t->tri[node];
        const Point a = P(n.apex), l = P(n.base1), r = P(n.base2);
        const Point m{(l.x + r.x) / 2, (l.y + r.y) / 2};
        if (Depth(node) % 2 == 0) {
            SetTri(&t->tri[2 * node + 2], m, r, a);
            SetTri(&t->tri[2 * node + 3], m, a, l);
        } else {
            SetTri(&t->tri[2 * node + 2], m, a, l);
            SetTri(&t->tri[2 * node + 3], m, r, a);
        }
    }
    for (u32 node = 0; node < TRI_NODES; ++node) {
        const TriNode& n = t->tri[node];
        const Point a = P(n.apex), l = P(n.base1), r = P(n.base2);
        const u8 hyp = BorderSide(l, r);
        t->triHypSide[node] = hyp;
        t->triBorder[node] = hyp != TRI_HYP_INSIDE || BorderSide(a, l) != TRI_HYP_INSIDE ||
                             BorderSide(a, r) != TRI_HYP_INSIDE;
        // The mate's apex is the apex mirrored through the hypotenuse's midpoint; across the
        // border the mirrored box's frame is shifted by a whole frame.
        Point mate{l.x + r.x - a.x, l.y + r.y - a.y};
        Point ml = l, mr = r;
        if (hyp != TRI_HYP_INSIDE) {
            const i32 shift = (hyp == DIR_LEFT || hyp == DIR_TOP) ? FRAME : -FRAME;
            i32 Point::*axis = (hyp == DIR_LEFT || hyp == DIR_RIGHT) ? &Point::x : &Point::y;
            mate.*axis += shift, ml.*axis += shift, mr.*axis += shift;
        }
        t->triMate[node] = (u16)FindNode(*t, mate, ml, mr);
    }
    for (u32 g = 0; g < CHUNK_BOXES; ++g) {
        const i32 x = t->boxX[g], y = t->boxY[g], s = t->boxSize[g];
        const Point c{x + s / 2, y + s / 2};
        const Point corner[4] = {{x, y}, {x + s, y}, {x, y + s}, {x + s, y + s}};
        static const u32 ends[DIRECTIONS][2] = {{0, 2}, {1, 3}, {0, 1}, {2, 3}};
        for (u32 d = 0; d < DIRECTIONS; ++d)
            t->triQuarter[g][d] = (u16)FindNode(*t, c, corner[ends[d][0]], corner[ends[d][1]]);
    }
}

// Vertices 0..3 are the corners; then each hypotenuse midpoint takes the next number when the
// tree is split level by level, nodes in increasing number.
void BuildVertexMap(LodTables* t) {
    for (u16& v : t->vertexMap)
        v = 0xFFFF;
    u16 next = 0;
    for (Point p : {Point{0, FRAME}, Point{0, 0}, Point{FRAME, 0}, Point{FRAME, FRAME}})
        t->vertexMap[p.y * CHUNK_GRID + p.x] = next++;
    for (u32 node = 0; node < TrnTriSplittable(FRAME); ++node) {
        const TriNode& n = t->tri[node];
        u16& v = t->vertexMap[(n.base1[1] + n.base2[1]) / 2 * CHUNK_GRID + (n.base1[0] + n.base2[0]) / 2];
        if (v == 0xFFFF)
            v = next++;
    }
    ASSERT(next == CHUNK_VERTICES);
}

LodTables BuildTables() {
    LodTables t{};
    BuildBoxes(&t);
    BuildTree(&t);
    BuildVertexMap(&t);
    return t;
}

const LodTables s_tables = BuildTables();

}  // namespace

u32 ITerrain::TrnBoxAt(u32 x, u32 y, u32 size) {
    u32 n = 0, bx = 0, by = 0;
    for (u32 s = FRAME; s > size; s /= 2) {
        const u32 h = s / 2, kx = x >= bx + h, ky = y >= by + h;
        n = 4 * n + 1 + kx + 2 * ky;
        bx += kx * h, by += ky * h;
    }
    return n;
}

const LodTables& ITerrain::TrnLodTables() {
    return s_tables;
}
