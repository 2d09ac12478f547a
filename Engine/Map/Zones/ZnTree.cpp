// Zone polygons: a solid-leaf search tree of each polygon's edges (point, disc and segment
// tests) and the coverage mask of 192-unit cells that population reads to skip the exact tests.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Engine/Map/Zones/ZnInt.h"

namespace IZones {

namespace {

// Tells whether points, discs and segments lie in a zone's polygon. ZnZoneBuildTree turns the
// edges into nodes that split the plane, kept in the set's node array and reached from the zone's
// root, and the tests walk them down to a leaf. ZnZoneRasterise runs the segment test over a grid
// of cells and packs a two-bit code for each, from which ZnZoneChunkCover judges a chunk. So the
// tree must be built before rasterising, and the mask before a chunk is asked about. Building and
// testing borrow the set's stacks and clear them on entry, so calls sharing a stack must not nest.
constexpr i32 LEAF = -1;  // front: inside; back: outside

// The signed distance from the edge's line times the edge's length. It is positive to the right of
// the edge with y up, so a clockwise outline has its inside in front: for the edge (0, 0) to (0,
// 1), the point (0.5, 0.5) gives 0.5.
f32 Side(const Node& node, const MathVec2& p) {
    return (p.x - node.x) * node.dy - (p.y - node.y) * node.dx;
}

// Returns an index because growth may move the array; for the same reason Insert works on a copy
// of the node and indexes again after each call.
i32 NewNode(CZoneSet* set, const Segment& segment) {
    set->nodes.Add({segment.start.x, segment.start.y, segment.dir.x, segment.dir.y, LEAF, LEAF});
    return (i32)set->nodes.Count() - 1;
}

MathVec2 At(const Segment& segment, f32 t) {
    return {segment.start.x + segment.dir.x * t, segment.start.y + segment.dir.y * t};
}

// The segment cut at parameter t: the piece from its start and the piece to its end.
void Split(const Segment& segment, f32 t, Segment* head, Segment* tail) {
    // The tail is measured to the segment's own end, so the pieces meet at the cut and leave no
    // gap in the outline.
    const MathVec2 cut = At(segment, t);
    *head = {segment.start, {cut.x - segment.start.x, cut.y - segment.start.y}};
    *tail = {cut, {segment.start.x + segment.dir.x - cut.x, segment.start.y + segment.dir.y - cut.y}};
}

// Sends the segment down the tree, cutting it at each node line that crosses it, until every piece
// becomes a node in place of a leaf. The stack holds the pieces still to be placed.
void Insert(CZoneSet* set, i32 root, const Segment& segment) {
    TArray<WalkItem>& stack = set->walkStack;
    stack.Truncate(0);
    stack.Add({root, segment});
    while (stack.Count()) {
        WalkItem item = stack.Pop();
        for (;;) {
            const Node node = set->nodes[(u32)item.node];
            f32 t, tb;
            const MathVec2 nodeStart = {node.x, node.y}, nodeDir = {node.dx, node.dy};
            // Neighbouring edges share a vertex, so many only touch a node's line at one end.
            // Without the margins, rounding could cut such an edge into a sliver with hardly any
            // direction.
            if (MathIntersectLines2(item.segment.start, item.segment.dir, nodeStart, nodeDir, &t, &tb) &&
                t > 0.0001f && t < 0.9999f) {
                Segment head, tail;
                Split(item.segment, t, &head, &tail);
                // The pieces lie on opposite sides of the line, so the side of the start settles
                // both.
                const bool headBack = Side(node, item.segment.start) < 0;
                const Segment& back = headBack ? head : tail;
                const Segment& front = headBack ? tail : head;
                if (node.back == LEAF) {
                    const i32 child = NewNode(set, back);
                    set->nodes[(u32)item.node].back = child;
                } else {
                    stack.Add({node.back, back});
                }
                if (node.front == LEAF) {
                    const i32 child = NewNode(set, front);
                    set->nodes[(u32)item.node].front = child;
                } else {
                    stack.Add({node.front, front});
                }
                break;
            }
            // The midpoint decides because an end may lie on the line itself. An edge that runs
            // along the line gives 0 and goes to the back.
            const bool toBack = Side(node, At(item.segment, 0.5f)) <= 0;
            const i32 child = toBack ? node.back : node.front;
            if (child == LEAF) {
                const i32 made = NewNode(set, item.segment);
                if (toBack)
                    set->nodes[(u32)item.node].back = made;
                else
                    set->nodes[(u32)item.node].front = made;
                break;
            }
            item.node = child;
        }
    }
}

void PutCell(u8* mask, u32 index, u32 code) {
    // Four cells share a byte, the first in the highest bits: index 5 is byte 1, shift 4. The old
    // bits are cleared first, so a cell can be rewritten; code must be 0 to 3.
    const u32 shift = 6 - 2 * (index & 3);
    mask[index >> 2] = (u8)((mask[index >> 2] & ~(3u << shift)) | (code << shift));
}

u32 GetCell(const u8* mask, u32 index) {
    return (mask[index >> 2] >> (6 - 2 * (index & 3))) & 3;
}

}  // namespace

void ZnZoneBuildTree(CZoneSet* set, Zone* zone) {
    const u32 k = zone->vertexCount;
    ASSERTMSG(k > 2, "zone->vertexCount > 2");
    const MathVec2* p = set->vertices.Ptr() + zone->firstVertex;
    CParkMiller gen;
    // The fixed seed gives the same outline the same insertion order, and so the same tree, each
    // time.
    RandomParkMillerSeed(&gen, 0);
    u32 order[ZONE_MAX_VERTICES];
    for (u32 i = 0; i + 1 < k; ++i)
        order[i] = i;
    for (u32 j = 0; j + 1 < k; ++j)
        std::swap(order[j], order[RandomParkMillerNext(&gen) % (k - 1)]);
    // The modulus closes the outline: edge k - 1 runs from the last vertex back to the first. That
    // edge stays out of the shuffle and is inserted last.
    auto edge = [&](u32 i) -> Segment {
        const MathVec2& a = p[i];
        const MathVec2& b = p[(i + 1) % k];
        return {a, {b.x - a.x, b.y - a.y}};
    };
    const i32 root = NewNode(set, edge(order[0]));
    zone->root = (u32)root;
    for (u32 i = 1; i + 1 < k; ++i)
        Insert(set, root, edge(order[i]));
    Insert(set, root, edge(k - 1));
}

bool ZnZonePointInside(const CZoneSet* set, const Zone* zone, const MathVec2& point) {
    i32 at = (i32)zone->root;
    for (;;) {
        const Node& node = set->nodes[(u32)at];
        // A point on the line counts as behind it, so a point on an edge with nothing behind it is
        // outside.
        if (Side(node, point) <= 0) {
            if (node.back == LEAF)
                return false;
            at = node.back;
        } else {
            if (node.front == LEAF)
                return true;
            at = node.front;
        }
    }
}

// Every region the disc reaches must be inside. With radius 0 no line is straddled and the result
// is that of ZnZonePointInside.
bool ZnZoneDiscInside(CZoneSet* set, const Zone* zone, const MathVec2& point, f32 radius) {
    TArray<i32>& stack = set->discStack;
    stack.Truncate(0);
    stack.Add((i32)zone->root);
    while (stack.Count()) {
        i32 at = stack.Pop();
        while (at != LEAF) {
            const Node& node = set->nodes[(u32)at];
            const f32 side = Side(node, point);
            const f32 length = std::sqrt(node.dx * node.dx + node.dy * node.dy);
            // Side includes the edge's length, so the radius is scaled to match: at length 10 and
            // radius 3, the disc straddles the line while side is within 30 of zero. Both children
            // must then pass, and a leaf on either hand gives false, so the answer leans towards
            // outside.
            if (std::fabs(side) < radius * length) {
                if (node.front == LEAF || node.back == LEAF)
                    return false;
                stack.Add(node.front);
                stack.Add(node.back);
                break;
            }
            if (side <= 0) {
                if (node.back == LEAF)
                    return false;
                at = node.back;
            } else {
                at = node.front;  // a front leaf ends this branch inside
            }
        }
    }
    return true;
}

// The two results together tell wholly inside (both true), wholly outside (both false) and
// crossing (someInside true, noOutside false).
void ZnZoneSegmentTest(CZoneSet* set, const Zone* zone, const MathVec2& start, const MathVec2& dir,
                       bool* someInside, bool* noOutside) {
    *someInside = false;
    *noOutside = true;
    TArray<WalkItem>& stack = set->walkStack;
    stack.Truncate(0);
    stack.Add({(i32)zone->root, {start, dir}});
    while (stack.Count()) {
        WalkItem item = stack.Pop();
        for (;;) {
            const Node& node = set->nodes[(u32)item.node];
            const f32 b = Side(node, item.segment.start);
            const f32 c = Side(node, At(item.segment, 1.0f));
            f32 t, tb;
            const MathVec2 nodeStart = {node.x, node.y}, nodeDir = {node.dx, node.dy};
            // Only ends strictly on opposite sides cause a cut. A segment that just touches the
            // line stays whole and follows its start, where a start on the line counts as behind.
            if (((b < 0 && c > 0) || (b > 0 && c < 0)) &&
                MathIntersectLines2(item.segment.start, item.segment.dir, nodeStart, nodeDir, &t, &tb)) {
                Segment head, tail;
                Split(item.segment, t, &head, &tail);
                const Segment& front = b > 0 ? head : tail;
                const Segment& back = b > 0 ? tail : head;
                const i32 frontChild = node.front, backChild = node.back;
                if (frontChild == LEAF)
                    *someInside = true;
                else
                    stack.Add({frontChild, front});
                if (backChild == LEAF)
                    *noOutside = false;
                else
                    stack.Add({backChild, back});
                break;
            }
            if (b <= 0) {
                if (node.back == LEAF) {
                    *noOutside = false;
                    break;
                }
                item.node = node.back;
            } else {
                if (node.front == LEAF) {
                    *someInside = true;
                    break;
                }
                item.node = node.front;
            }
        }
    }
}

void ZnZoneRasterise(CZoneSet* set, Zone* zone, const MapRect& rect) {
    const MathVec2* p = set->vertices.Ptr() + zone->firstVertex;
    f32 minX = p[0].x, minY = p[0].y, maxX = p[0].x, maxY = p[0].y;
    for (u32 i = 1; i < zone->vertexCount; ++i) {
        minX = std::min(minX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxX = std::max(maxX, p[i].x);
        maxY = std::max(maxY, p[i].y);
    }
    const f32 x0 = std::max(rect.x0, minX), y0 = std::max(rect.y0, minY);
    const f32 x1 = std::min(rect.x1, maxX), y1 = std::min(rect.y1, maxY);
    const i32 cx0 = (i32)std::floor(x0 / COVER_CELL_UNITS), cy0 = (i32)std::floor(y0 / COVER_CELL_UNITS);
    i32 cx1 = (i32)std::ceil(x1 / COVER_CELL_UNITS);
    const i32 cy1 = std::max(cy0, (i32)std::ceil(y1 / COVER_CELL_UNITS));
    // Rounding the width up to a multiple of 4 gives each row whole bytes: 5 cells become 8, or 2
    // bytes. The lower bound of 0 covers an outline that misses the map; its mask is empty and
    // ZnZoneChunkCover answers outside.
    const i32 w = std::max(0, (cx1 - cx0 + 3) / 4 * 4);
    cx1 = cx0 + w;
    zone->coverOffset = set->coverage.Count();
    zone->cover[0] = cx0;
    zone->cover[1] = cy0;
    zone->cover[2] = cx1;
    zone->cover[3] = cy1;
    const u32 bytes = (u32)w * (u32)(cy1 - cy0) / 4;
    set->coverage.SetCount(set->coverage.Count() + bytes);
    // Fetched after SetCount, as growing may move the bytes; the zone keeps an offset, not a
    // pointer.
    u8* mask = set->coverage.Ptr() + zone->coverOffset;
    std::fill(mask, mask + bytes, 0);
    u32 index = 0;
    for (i32 cy = cy0; cy < cy1; ++cy) {
        for (i32 cx = cx0; cx < cx1; ++cx, ++index) {
            const f32 x = COVER_CELL_UNITS * (f32)cx, y = COVER_CELL_UNITS * (f32)cy, s = COVER_CELL_UNITS;
            const Segment sides[4] = {
                {{x, y}, {s, 0}}, {{x, y + s}, {s, 0}}, {{x, y + s}, {0, -s}}, {{x + s, y + s}, {0, -s}}};
            bool crossed = false, allInside = true;
            for (const Segment& side : sides) {
                bool someInside, noOutside;
                ZnZoneSegmentTest(set, zone, side.start, side.dir, &someInside, &noOutside);
                // One crossed side settles the cell, so the remaining sides are not tested.
                if (someInside && !noOutside) {
                    crossed = true;
                    break;
                }
                allInside = allInside && noOutside;
            }
            u32 code;
            // Partial is the cautious code, since it makes population run the exact disc test.
            // With no side crossed but not all inside, the corner (x, y) chooses between partial
            // and outside.
            if (crossed)
                code = ZN_COVER_PARTIAL;
            else if (allInside)
                code = ZN_COVER_INSIDE;
            else
                code = ZnZonePointInside(set, zone, {x, y}) ? ZN_COVER_PARTIAL : ZN_COVER_OUTSIDE;
            PutCell(mask, index, code);
        }
    }
}

u32 ZnZoneChunkCover(const CZoneSet* set, const Zone* zone, u32 level, i32 cx, i32 cy) {
    i32 r[4];
    if (level == 0) {
        r[0] = cx >> 1;
        r[1] = cy >> 1;
        r[2] = r[0] + 1;
        r[3] = r[1] + 1;
    } else {
        // At level 1 a chunk is one cell. At level 3, n is 4, so chunk 2 covers cells 8 to 11. At
        // level 0 four chunks share a cell, and the shift above rounds down for negatives too:
        // chunk -1 lies in cell -1.
        const i32 n = 1 << (level - 1);
        r[0] = cx * n;
        r[1] = cy * n;
        r[2] = (cx + 1) * n;
        r[3] = (cy + 1) * n;
    }
    const i32 c[4] = {std::max(r[0], zone->cover[0]), std::max(r[1], zone->cover[1]),
                      std::min(r[2], zone->cover[2]), std::min(r[3], zone->cover[3])};
    if (c[0] >= c[2] || c[1] >= c[3])
        return ZN_COVER_OUTSIDE;
    const u32 width = (u32)(zone->cover[2] - zone->cover[0]);
    const u32 bytes = width * (u32)(zone->cover[3] - zone->cover[1]) / 4;
    // The offset is compared first so that the unsigned subtraction after it cannot wrap.
    ASSERTMSG(zone->coverOffset <= set->coverage.Count() && bytes <= set->coverage.Count() - zone->coverOffset,
              "zone coverage within the coverage bytes");
    const u8* mask = set->coverage.Ptr() + zone->coverOffset;
    bool anyInside = false;
    for (i32 y = c[1]; y < c[3]; ++y) {
        for (i32 x = c[0]; x < c[2]; ++x) {
            // Rows follow one another from the mask's own low corner, in the order ZnZoneRasterise
            // wrote them.
            const u32 code = GetCell(mask, (u32)(y - zone->cover[1]) * width + (u32)(x - zone->cover[0]));
            if (code == ZN_COVER_PARTIAL)
                return ZN_COVER_PARTIAL;
            anyInside = anyInside || code == ZN_COVER_INSIDE;
        }
    }
    if (!anyInside)
        return ZN_COVER_OUTSIDE;
    // Cells beyond the mask have no code, so a chunk that sticks out of it is at best partial:
    // with a mask starting at column 9, a chunk over 8 to 11 has c[0] = 9 but r[0] = 8.
    const bool clipped = c[0] != r[0] || c[1] != r[1] || c[2] != r[2] || c[3] != r[3];
    return clipped ? ZN_COVER_PARTIAL : ZN_COVER_INSIDE;
}

}  // namespace IZones
