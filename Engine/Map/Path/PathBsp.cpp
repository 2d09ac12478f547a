// The segment BSP of a layer's build: the filed segments in a binary partition by their lines.
// A new segment is tested against every node whose region it reaches: crossings give cut points
// (flagged when they need a new vertex), touching ends clear the flag of its own ends, and
// collinear segments cover parameter ranges that the segment does not repeat. Every test is
// exact f64 arithmetic in a fixed order, so equal inputs give equal cuts.
#include <algorithm>
#include <cmath>

#include "Engine/Map/Path/PathBuildInt.h"

namespace IPath {

// Puts the higher end first, and at equal y the end with the larger x, so the vector never points
// up; CutPortalsToEdges relies on start being the upper end. From (0,0) to (4,0) comes start
// (4,0), end (0,0), vector (-4,0). Coinciding ends return false and leave *out unwritten.
bool PathMakeSegment(f64 ax, f64 ay, f64 bx, f64 by, u16 map, i16 portal, Segment* out) {
    if (ax == bx && ay == by)
        return false;
    const bool bUpper = by > ay || (by == ay && bx >= ax);
    const Vec2d a = {ax, ay}, b = {bx, by};
    out->start = bUpper ? b : a;
    out->end = bUpper ? a : b;
    out->vector = {out->end.x - out->start.x, out->end.y - out->start.y};
    out->map = map;
    out->portal = portal;
    return true;
}

// The argument has no effect on the tree. The caller owns the result and gives it back to
// PathBspDestroy.
CPathBsp* PathBspCreate(u32) {
    return new CPathBsp;
}

void PathBspDestroy(CPathBsp* bsp) {
    delete bsp;
}

void PathBspSplit(CPathBsp* bsp, const Segment& s, Segment* clipped, std::vector<BspSplit>* splits) {
    bsp->Split(s, clipped, splits);
}

void CPathBsp::AddRange(f64 a, f64 b) {
    // Merge with every range that overlaps or touches [a, b]; the list stays sorted by min.
    auto first = m_ranges.begin();
    // The strict test keeps a range that ends exactly at a, so touching ranges merge: adding [0.2,
    // 0.6] to [0, 0.2] and [0.5, 0.7] leaves the single range [0, 0.7].
    while (first != m_ranges.end() && first->max < a)
        ++first;
    auto last = first;
    f64 lo = a, hi = b;
    while (last != m_ranges.end() && last->min <= b) {
        lo = std::min(lo, last->min);
        hi = std::max(hi, last->max);
        ++last;
    }
    first = m_ranges.erase(first, last);
    m_ranges.insert(first, {lo, hi});
}

// Appends to splits without clearing it, so the caller empties it between segments.
void CPathBsp::Split(const Segment& s, Segment* clipped, std::vector<BspSplit>* splits) {
    *clipped = s;
    const bool portal = s.portal != -1;
    if (!m_root) {
        m_nodes.push_back({s.start, s.end, s.vector, portal ? 1u : 0u, {nullptr, nullptr}});
        // The root, the child links and the leaf slots are plain pointers into m_nodes, so its
        // elements must stay in place as it grows.
        m_root = &m_nodes.back();
        splits->push_back({0.0, 1});
        splits->push_back({1.0, 1});
        return;
    }
    m_ranges.clear();
    m_leafSlots.clear();
    // Entries 0 and 1 stand for the segment's own ends and are addressed by index below, so the
    // list may only be appended to until the walk is over.
    m_splits.assign({{0.0, 1}, {1.0, 1}});
    m_stack.clear();
    m_stack.push_back(m_root);
    auto visit = [&](Node* n, u32 side) {
        if (n->child[side])
            m_stack.push_back(n->child[side]);
        else
            m_leafSlots.push_back(&n->child[side]);
    };
    while (!m_stack.empty()) {
        Node* n = m_stack.back();
        m_stack.pop_back();
        const f64 denom = s.vector.x * n->vector.y - s.vector.y * n->vector.x;
        bool sideTest = true;
        if (denom != 0) {
            const f64 ex = s.start.x - n->start.x, ey = s.start.y - n->start.y;
            // u is the position of the meeting point along s, v the position along the node's
            // segment; both run from 0 at the start to 1 at the end.
            const f64 u = (ey * n->vector.x - ex * n->vector.y) / denom;
            const f64 v = (ey * s.vector.x - ex * s.vector.y) / denom;
            if (u == 0) {
                if (v == 0 || v == 1)
                    m_splits[0].flag = 0;
            } else if (u == 1) {
                if (v == 0 || v == 1)
                    m_splits[1].flag = 0;
            } else if (u > 0 && u < 1) {
                if (v == 0 || v == 1)
                    m_splits.push_back({u, 0});
                else if (v > 0 && v < 1)
                    m_splits.push_back({u, 1});
                // The node divides the plane by its whole line, so both sides are walked even when
                // v falls outside 0..1 and no cut is made.
                visit(n, 0);
                visit(n, 1);
                sideTest = false;
            }
        } else if ((n->end.y - s.start.y) * s.vector.x == s.vector.y * (n->end.x - s.start.x)) {
            // Collinear.
            auto same = [](const Vec2d& a, const Vec2d& b) { return a.x == b.x && a.y == b.y; };
            if (same(n->start, s.start) || same(n->end, s.start))
                m_splits[0].flag = 0;
            if (same(n->start, s.end) || same(n->end, s.end))
                m_splits[1].flag = 0;
            f64 t1, t2;
            // Dividing by the larger component avoids a zero divisor on vertical and horizontal
            // segments.
            if (std::fabs(s.vector.x) > std::fabs(s.vector.y)) {
                t1 = (n->start.x - s.start.x) / s.vector.x;
                t2 = (n->end.x - s.start.x) / s.vector.x;
            } else {
                t1 = (n->start.y - s.start.y) / s.vector.y;
                t2 = (n->end.y - s.start.y) / s.vector.y;
            }
            if (t1 > t2)
                std::swap(t1, t2);
            if (t1 > 0 && t1 < 1)
                m_splits.push_back({t1, 0});
            if (t2 > 0 && t2 < 1)
                m_splits.push_back({t2, 0});
            // The range is stored unclipped, and one that only touches an end of s covers nothing
            // and is left out.
            if (t2 > 0 && t1 < 1)
                AddRange(t1, t2);
        }
        if (sideTest) {
            auto side = [&](const Vec2d& p) {
                return (p.x - n->start.x) * n->vector.y - (p.y - n->start.y) * n->vector.x;
            };
            const f64 s0 = side(s.start), s1 = side(s.end);
            if (s0 < 0 && s1 < 0) {
                visit(n, 0);
            } else if (s0 > 0 && s1 > 0) {
                visit(n, 1);
            } else {
                // An end exactly on the line, as with collinear segments, belongs to neither side
                // alone, so both are walked.
                visit(n, 0);
                visit(n, 1);
            }
        }
    }
    // Wholly on filed segments: nothing to add.
    auto range = m_ranges.begin();
    while (range != m_ranges.end() && range->max < 0)
        ++range;
    // splits gains no entry and no node is filed, so a caller pairing neighbouring cuts makes no
    // piece.
    if (range != m_ranges.end() && range->min <= 0 && range->max >= 1)
        return;
    std::stable_sort(m_splits.begin(), m_splits.end(), [](const BspSplit& a, const BspSplit& b) { return a.t < b.t; });
    const size_t first = splits->size();
    for (const BspSplit& e : m_splits) {
        bool covered = false;
        // Strict bounds keep a range's own ends as cuts: with [-0.5, 0.4] the cut at 0 is dropped,
        // the one at 0.4 stays and becomes the clipped start.
        for (const Range& r : m_ranges)
            if (r.min < e.t && e.t < r.max) {
                covered = true;
                break;
            }
        if (covered)
            continue;
        // Copies of one segment in several leaves can report the same t repeatedly. They collapse
        // into one cut, and a single cleared flag wins: {0.5, 1} and {0.5, 0} give {0.5, 0}.
        if (splits->size() > first && splits->back().t == e.t)
            splits->back().flag &= e.flag;
        else
            splits->push_back(e);
    }
    const f64 tFirst = (*splits)[first].t, tLast = splits->back().t;
    clipped->start = {s.start.x + s.vector.x * tFirst, s.start.y + s.vector.y * tFirst};
    clipped->end = {s.start.x + s.vector.x * tLast, s.start.y + s.vector.y * tLast};
    clipped->vector = {clipped->end.x - clipped->start.x, clipped->end.y - clipped->start.y};
    // Each open region reached gets its own copy of the whole clipped segment, so a later segment
    // meets it whichever region it comes through.
    for (Node** slot : m_leafSlots) {
        m_nodes.push_back({clipped->start, clipped->end, clipped->vector, portal ? 1u : 0u, {nullptr, nullptr}});
        *slot = &m_nodes.back();
    }
}

}  // namespace IPath
