// The pathing map of one layer: the trapezoidal decomposition of the plane by the layer's
// segments, its point-location graph, what the seeds reach, the portals, and the ten Bloated
// sub-sections that the loader reads.
//
// The segments are first cut against each other with the segment BSP, forward and then back,
// then split at every vertex within 0.01 of their inside, so that the pieces meet only at
// shared vertices (one per 0.01 units). A sweep from the top then visits the vertices in
// descending (y, x) order, the order the query graph's Y nodes use, keeping the pieces that cross the sweep line from left to right and an open trapezoid in each
// gap between them. Each vertex closes the trapezoids that meet it and opens new ones below
// it: every trapezoid has one vertex on its top and one on its bottom edge, at most two
// neighbours across each, and a trapezoid of zero height lies between two vertices of equal y.
// Zero-height trapezoids with a single neighbour on each side and no portal are removed and
// their neighbours joined. The graph locates a point by Y nodes over the vertices down to the
// band between two consecutive ones, then by X nodes over the pieces crossing that band.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapProgress.h"
#include "Engine/Map/Path/PathBuildInt.h"
#include "Engine/Map/Path/PathInt.h"

namespace IPath {
namespace {

constexpr f64 EPS = 0.01;
constexpr i32 NONE = -1;
constexpr u32 SIDE_LEFT = 0, SIDE_RIGHT = 1;
constexpr u32 PORTAL_SIDE_MAX = 1024;

struct Piece {
    u32 top, bottom;  // vertex ids: the higher end first
    Vec2d start, vector;
    i16 portal;
};

struct Trap {
    i32 left = NONE, right = NONE;   // pieces; NONE unbounded
    i32 top = NONE, bottom = NONE;   // vertices; NONE at infinity
    f64 topLeftX = -HUGE_VAL, topRightX = HUGE_VAL, bottomLeftX = -HUGE_VAL, bottomRightX = HUGE_VAL;
    i32 above[2] = {NONE, NONE}, below[2] = {NONE, NONE};
    u16 portalLeft = PORTAL_NONE, portalRight = PORTAL_NONE;
    bool removed = false, reached = false;
    i32 sink = NONE;  // its sink node in the graph
    i32 out = NONE;   // its number in the written data
};

struct BNode {
    u32 type;
    i32 a;        // X: the piece, Y: the vertex, sink: the trapezoid
    i32 child[2];  // X: left, right; Y: above, below (node indices, NONE)
    u32 number = NODE_INDEX_NONE;
};

struct PortalDef {
    u16 otherLayer, portalId;
    u8 sides, flags;
    std::vector<i32> side[2];  // trapezoids: SIDE_LEFT those whose right side is the portal
    u32 count = 0, first = 0;
};

// A vertex's 0.01-unit cell: truncated toward zero, so -0.0 and 0.0 share one.
struct VertexKey {
    i64 x, y;
    bool operator==(const VertexKey& o) const { return x == o.x && y == o.y; }
};
struct VertexKeyHash {
    size_t operator()(const VertexKey& k) const {
        u8 bytes[16];
        memcpy(bytes, &k.x, 8);
        memcpy(bytes + 8, &k.y, 8);
        return HashBytes(BYTE_HASH_SEED, bytes, sizeof(bytes));
    }
};

i64 Cell(f64 v) {
    return (i64)std::trunc(v / EPS);
}

class CBuilder {
public:
    CBuilder(u32 layer, MsProgress* progress, PortalEdgeTable* shared)
        : m_layer(layer), m_progress(progress), m_shared(shared) {}

    bool Insert(u32 count, const Segment* segments);
    void SplitAtVertices();
    bool Sweep();
    void RemoveDegenerate();
    void Flood(u32 seedCount, const Seed* seeds);
    bool Portals(u32 count, const PortalInput* portals);
    void Graph();
    bool Write(u32 stage, TArray<u8>* out);

private:
    u32 Vertex(f64 x, f64 y);
    f64 XAt(i32 piece, f64 y, f64 vertexX, bool left) const;
    void Link(i32 upper, i32 lower);
    i32 NewTrap(i32 left, i32 right, u32 top);
    void Close(i32 trap, u32 vertex);
    i32 Locate(f64 x, f64 y) const;
    i32 BuildY(u32 lo, u32 hi);
    i32 BuildX(u32 slab, u32 lo, u32 hi);
    void Task(f32 cost) {
        if (m_progress)
            m_progress->BeginTask(cost);
    }
    void EndTask() {
        if (m_progress)
            m_progress->EndTask();
    }

    u32 m_layer;
    MsProgress* m_progress;
    PortalEdgeTable* m_shared;
    bool m_failed = false;
    std::vector<Vec2d> m_vertices;
    std::unordered_map<VertexKey, u32, VertexKeyHash> m_vertexIds;
    std::vector<Piece> m_pieces;
    std::vector<Trap> m_traps;
    std::vector<u32> m_events;                   // vertices in sweep order
    std::vector<std::vector<i32>> m_slabPieces;  // per band: the pieces left to right
    std::vector<std::vector<i32>> m_slabTraps;   // per band: the trapezoids of its gaps
    std::vector<BNode> m_nodes;
    i32 m_root = NONE;
    std::vector<Seed> m_seeds;
    std::vector<PortalDef> m_portals;
    std::vector<i32> m_portalTraps;
};

u32 CBuilder::Vertex(f64 x, f64 y) {
    // One crossing met from both of its segments lands a rounding apart, maybe in the next
    // cell: a vertex within 0.01 in a neighbouring cell is the same one.
    const VertexKey key = {Cell(x), Cell(y)};
    for (i64 dy = -1; dy <= 1; ++dy)
        for (i64 dx = -1; dx <= 1; ++dx) {
            auto it = m_vertexIds.find({key.x + dx, key.y + dy});
            if (it != m_vertexIds.end()) {
                const Vec2d& v = m_vertices[it->second];
                if (std::fabs(v.x - x) <= EPS && std::fabs(v.y - y) <= EPS)
                    return it->second;
            }
        }
    // Kept where it was first met: moving it to its cell would turn the pieces that end there.
    m_vertexIds.emplace(key, (u32)m_vertices.size());
    m_vertices.push_back({x, y});
    return (u32)m_vertices.size() - 1;
}

struct BspScope {
    CPathBsp* bsp;
    explicit BspScope(u32 layer) : bsp(PathBspCreate(layer)) {}
    ~BspScope() { PathBspDestroy(bsp); }
    BspScope(const BspScope&) = delete;
    BspScope& operator=(const BspScope&) = delete;
};

bool CBuilder::Insert(u32 count, const Segment* segments) {
    Task(0.8f);
    // Forward: each segment cut where it meets the ones before it.
    std::vector<Segment> forward;
    std::vector<BspSplit> splits;
    {
        const BspScope bsp(m_layer);
        for (u32 i = 0; i < count; ++i) {
            Segment clipped;
            splits.clear();
            PathBspSplit(bsp.bsp, segments[i], &clipped, &splits);
            const Segment& s = segments[i];
            for (size_t k = 1; k < splits.size(); ++k) {
                Segment piece = s;
                const f64 t0 = splits[k - 1].t, t1 = splits[k].t;
                piece.start = {s.start.x + s.vector.x * t0, s.start.y + s.vector.y * t0};
                piece.end = {s.start.x + s.vector.x * t1, s.start.y + s.vector.y * t1};
                piece.vector = {piece.end.x - piece.start.x, piece.end.y - piece.start.y};
                forward.push_back(piece);
            }
            if (m_progress && count)
                m_progress->Advance(0.5f * (f32)(i + 1) / (f32)count);
        }
    }
    // Back: each piece cut where later ones end on it, so that no piece passes a vertex.
    const BspScope bsp(m_layer);
    std::unordered_map<u64, bool> seen;
    for (size_t i = forward.size(); i--;) {
        const Segment& s = forward[i];
        Segment clipped;
        splits.clear();
        PathBspSplit(bsp.bsp, s, &clipped, &splits);
        for (size_t k = 1; k < splits.size(); ++k) {
            const f64 t0 = splits[k - 1].t, t1 = splits[k].t;
            const u32 a = Vertex(s.start.x + s.vector.x * t0, s.start.y + s.vector.y * t0);
            const u32 b = Vertex(s.start.x + s.vector.x * t1, s.start.y + s.vector.y * t1);
            if (a == b || !seen.emplace((u64)std::min(a, b) << 32 | std::max(a, b), true).second)
                continue;
            const Vec2d& pa = m_vertices[a];
            const Vec2d& pb = m_vertices[b];
            const bool aUpper = pa.y > pb.y || (pa.y == pb.y && pa.x > pb.x);
            Piece p;
            p.top = aUpper ? a : b;
            p.bottom = aUpper ? b : a;
            p.start = m_vertices[p.top];
            p.vector = {m_vertices[p.bottom].x - p.start.x, m_vertices[p.bottom].y - p.start.y};
            p.portal = s.portal;
            m_pieces.push_back(p);
        }
        if (m_progress && !forward.empty())
            m_progress->Advance(0.5f + 0.5f * (f32)(forward.size() - i) / (f32)forward.size());
    }
    SplitAtVertices();
    EndTask();
    return true;
}

// The cut's exact tests miss an end that lies on another piece but a rounding past its line;
// such a piece is split at every vertex within 0.01 of its inside, so that no vertex lies on a
// piece it does not end.
void CBuilder::SplitAtVertices() {
    constexpr f64 CELL = 256;
    auto cellOf = [](f64 v) { return (i64)std::floor(v / CELL); };
    auto key = [](i64 cx, i64 cy) { return (u64)cx << 32 ^ (u64)(u32)cy; };
    std::unordered_map<u64, std::vector<u32>> grid;
    for (u32 i = 0; i < m_vertices.size(); ++i)
        grid[key(cellOf(m_vertices[i].x), cellOf(m_vertices[i].y))].push_back(i);
    std::vector<Piece> pieces;
    std::unordered_map<u64, bool> seen;
    std::vector<std::pair<f64, u32>> cuts;
    for (const Piece& p : m_pieces) {
        const Vec2d& a = m_vertices[p.top];
        const Vec2d& b = m_vertices[p.bottom];
        const f64 lenSq = p.vector.x * p.vector.x + p.vector.y * p.vector.y;
        cuts.clear();
        for (i64 cy = cellOf(std::min(a.y, b.y) - EPS); cy <= cellOf(std::max(a.y, b.y) + EPS); ++cy)
            for (i64 cx = cellOf(std::min(a.x, b.x) - EPS); cx <= cellOf(std::max(a.x, b.x) + EPS); ++cx) {
                auto it = grid.find(key(cx, cy));
                if (it == grid.end())
                    continue;
                for (u32 v : it->second) {
                    if (v == p.top || v == p.bottom)
                        continue;
                    const Vec2d& c = m_vertices[v];
                    const f64 t = ((c.x - a.x) * p.vector.x + (c.y - a.y) * p.vector.y) / lenSq;
                    const f64 cross = (c.x - a.x) * p.vector.y - (c.y - a.y) * p.vector.x;
                    if (t > 0 && t < 1 && cross * cross <= EPS * EPS * lenSq)
                        cuts.push_back({t, v});
                }
            }
        std::sort(cuts.begin(), cuts.end());
        cuts.push_back({1.0, p.bottom});
        u32 from = p.top;
        for (const auto& [t, v] : cuts) {
            if (v == from || !seen.emplace((u64)std::min(from, v) << 32 | std::max(from, v), true).second) {
                from = v;
                continue;
            }
            const Vec2d& pf = m_vertices[from];
            const Vec2d& pv = m_vertices[v];
            const bool fromUpper = pf.y > pv.y || (pf.y == pv.y && pf.x > pv.x);
            Piece q;
            q.top = fromUpper ? from : v;
            q.bottom = fromUpper ? v : from;
            q.start = m_vertices[q.top];
            q.vector = {m_vertices[q.bottom].x - q.start.x, m_vertices[q.bottom].y - q.start.y};
            q.portal = p.portal;
            pieces.push_back(q);
            from = v;
        }
    }
    m_pieces = std::move(pieces);
}

f64 CBuilder::XAt(i32 piece, f64 y, f64 vertexX, bool left) const {
    if (piece == NONE)
        return left ? -HUGE_VAL : HUGE_VAL;
    const Piece& p = m_pieces[(u32)piece];
    if (std::fabs(p.vector.y) <= EPS)
        return vertexX;
    if (y == p.start.y)
        return p.start.x;
    if (y == p.start.y + p.vector.y)
        return p.start.x + p.vector.x;
    return p.start.x + (y - p.start.y) / p.vector.y * p.vector.x;
}

i32 CBuilder::NewTrap(i32 left, i32 right, u32 top) {
    Trap t;
    t.left = left;
    t.right = right;
    t.top = (i32)top;
    const Vec2d& v = m_vertices[top];
    t.topLeftX = XAt(left, v.y, v.x, true);
    t.topRightX = XAt(right, v.y, v.x, false);
    m_traps.push_back(t);
    return (i32)m_traps.size() - 1;
}

void CBuilder::Close(i32 trap, u32 vertex) {
    Trap& t = m_traps[(u32)trap];
    const Vec2d& v = m_vertices[vertex];
    t.bottom = (i32)vertex;
    t.bottomLeftX = XAt(t.left, v.y, v.x, true);
    t.bottomRightX = XAt(t.right, v.y, v.x, false);
}

// Joins a trapezoid to the one below it across the lower's top edge, unless either edge is a
// point (a wedge meets nothing there).
void CBuilder::Link(i32 upper, i32 lower) {
    Trap& u = m_traps[(u32)upper];
    Trap& l = m_traps[(u32)lower];
    if (u.bottomRightX - u.bottomLeftX <= EPS || l.topRightX - l.topLeftX <= EPS)
        return;
    i32* below = u.below[0] == NONE ? &u.below[0] : &u.below[1];
    i32* above = l.above[0] == NONE ? &l.above[0] : &l.above[1];
    if (*below != NONE || *above != NONE) {
        m_failed = true;  // a third neighbour: the pieces are not in order
        return;
    }
    *below = lower;
    *above = upper;
}

bool CBuilder::Sweep() {
    const u32 n = (u32)m_vertices.size();
    std::vector<std::vector<i32>> starting(n), ending(n);
    for (u32 i = 0; i < m_pieces.size(); ++i) {
        starting[m_pieces[i].top].push_back((i32)i);
        ending[m_pieces[i].bottom].push_back((i32)i);
    }
    m_events.clear();
    for (u32 i = 0; i < n; ++i)
        if (!starting[i].empty() || !ending[i].empty())
            m_events.push_back(i);
    std::sort(m_events.begin(), m_events.end(), [&](u32 a, u32 b) {
        const Vec2d& pa = m_vertices[a];
        const Vec2d& pb = m_vertices[b];
        return pa.y > pb.y || (pa.y == pb.y && pa.x > pb.x);
    });
    auto angle = [&](i32 piece) {
        const Vec2d& v = m_pieces[(u32)piece].vector;
        const f64 a = std::atan2(v.y, v.x);
        return a > 0 ? a - 2 * M_PI : a;  // a horizontal piece runs leftward: the leftmost
    };
    m_traps.clear();
    m_traps.push_back(Trap{});
    std::vector<i32> status;
    std::vector<i32> gaps = {0};
    m_slabPieces.assign(1, status);
    m_slabTraps.assign(1, gaps);
    for (u32 vertex : m_events) {
        const Vec2d& v = m_vertices[vertex];
        std::vector<i32>& down = starting[vertex];
        std::sort(down.begin(), down.end(), [&](i32 a, i32 b) { return angle(a) < angle(b); });
        const std::vector<i32>& up = ending[vertex];
        u32 lpos, rpos;  // the pieces [lpos, rpos) of the status end here
        if (up.empty()) {
            u32 lo = 0, hi = (u32)status.size();
            while (lo < hi) {
                const u32 mid = (lo + hi) / 2;
                const Piece& p = m_pieces[(u32)status[mid]];
                const f64 side = (v.y - p.start.y) * p.vector.x - (v.x - p.start.x) * p.vector.y;
                if (side <= 0)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            lpos = rpos = lo;
        } else {
            lpos = (u32)status.size();
            rpos = 0;
            for (u32 i = 0; i < status.size(); ++i)
                if (std::find(up.begin(), up.end(), status[i]) != up.end()) {
                    lpos = std::min(lpos, i);
                    rpos = i + 1;
                }
            if (rpos < lpos || rpos - lpos != up.size())
                return false;  // the pieces ending here are not side by side: they cross
        }
        // Close the trapezoids of gaps lpos .. rpos: the ones beside the vertex and the wedges
        // between the pieces that end here.
        for (u32 g = lpos; g <= rpos; ++g)
            Close(gaps[g], vertex);
        const i32 leftClosed = gaps[lpos], rightClosed = gaps[rpos];
        const i32 leftPiece = lpos ? status[lpos - 1] : NONE;
        const i32 rightPiece = rpos < status.size() ? status[rpos] : NONE;
        std::vector<i32> opened;
        if (down.empty()) {
            opened.push_back(NewTrap(leftPiece, rightPiece, vertex));
            Link(leftClosed, opened[0]);
            if (rightClosed != leftClosed)
                Link(rightClosed, opened[0]);
        } else {
            opened.push_back(NewTrap(leftPiece, down[0], vertex));
            for (size_t i = 1; i < down.size(); ++i)
                opened.push_back(NewTrap(down[i - 1], down[i], vertex));
            opened.push_back(NewTrap(down.back(), rightPiece, vertex));
            Link(leftClosed, opened.front());
            Link(rightClosed, opened.back());
        }
        status.erase(status.begin() + lpos, status.begin() + rpos);
        status.insert(status.begin() + lpos, down.begin(), down.end());
        gaps.erase(gaps.begin() + lpos, gaps.begin() + rpos + 1);
        gaps.insert(gaps.begin() + lpos, opened.begin(), opened.end());
        m_slabPieces.push_back(status);
        m_slabTraps.push_back(gaps);
    }
    return status.empty() && !m_failed;
}

void CBuilder::RemoveDegenerate() {
    auto portal = [&](i32 piece) { return piece != NONE && m_pieces[(u32)piece].portal != -1; };
    auto replace = [](i32 links[2], i32 from, i32 to) {
        for (u32 k = 0; k < 2; ++k)
            if (links[k] == from)
                links[k] = to;
        if (links[0] == NONE || links[0] == links[1]) {
            links[0] = links[1];
            links[1] = NONE;
        }
    };
    for (bool removed = true; removed;) {
        removed = false;
        for (u32 i = 0; i < m_traps.size(); ++i) {
            Trap& t = m_traps[i];
            if (t.removed || t.top == NONE || t.bottom == NONE ||
                m_vertices[(u32)t.top].y != m_vertices[(u32)t.bottom].y || t.above[1] != NONE ||
                t.below[1] != NONE || portal(t.left) || portal(t.right))
                continue;
            const i32 a = t.above[0], b = t.below[0];
            if (a != NONE)
                replace(m_traps[(u32)a].below, (i32)i, b);
            if (b != NONE)
                replace(m_traps[(u32)b].above, (i32)i, a);
            t.removed = true;
            removed = true;
        }
    }
}

i32 CBuilder::Locate(f64 x, f64 y) const {
    // The band of the point among the vertices, then its gap among the band's pieces.
    u32 lo = 0, hi = (u32)m_events.size();
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        const Vec2d& v = m_vertices[m_events[mid]];
        if (y > v.y || (y == v.y && x >= v.x))
            hi = mid;
        else
            lo = mid + 1;
    }
    const std::vector<i32>& pieces = m_slabPieces[lo];
    u32 a = 0, b = (u32)pieces.size();
    while (a < b) {
        const u32 mid = (a + b) / 2;
        const Piece& p = m_pieces[(u32)pieces[mid]];
        if ((y - p.start.y) * p.vector.x - (x - p.start.x) * p.vector.y <= 0)
            b = mid;
        else
            a = mid + 1;
    }
    return m_slabTraps[lo][a];
}

void CBuilder::Flood(u32 seedCount, const Seed* seeds) {
    m_seeds.assign(seeds, seeds + seedCount);
    auto unbounded = [&](i32 t) {
        const Trap& trap = m_traps[(u32)t];
        return trap.left == NONE || trap.right == NONE || trap.top == NONE || trap.bottom == NONE;
    };
    // The trapezoids linked to `start` that no earlier seed reached, and whether none of them is
    // open to infinity (a removed start has none and is not closed; a reached one adds none).
    std::vector<u32> seen(m_traps.size(), 0);
    u32 stamp = 0;
    std::vector<i32> stack, members;
    auto component = [&](i32 start) {
        members.clear();
        if (m_traps[(u32)start].removed)
            return false;
        if (m_traps[(u32)start].reached)
            return true;
        bool closed = true;
        seen[(u32)start] = ++stamp;
        stack.assign(1, start);
        while (!stack.empty()) {
            const i32 index = stack.back();
            stack.pop_back();
            members.push_back(index);
            closed &= !unbounded(index);
            const Trap& t = m_traps[(u32)index];
            for (i32 next : {t.above[0], t.above[1], t.below[0], t.below[1]})
                if (next != NONE && seen[(u32)next] != stamp && !m_traps[(u32)next].reached &&
                    !m_traps[(u32)next].removed) {
                    seen[(u32)next] = stamp;
                    stack.push_back(next);
                }
        }
        return closed;
    };
    for (const Seed& s : m_seeds) {
        // A seed exactly on a wall or a corner (a start on a tile's edge, where the ground's
        // boundary runs) belongs to the side that is closed: the trapezoid it locates to may be
        // the open one across the wall, whose linked trapezoids run out to infinity.
        const f64 nudge[8][2] = {{EPS, 0}, {-EPS, 0}, {0, EPS}, {0, -EPS}, {EPS, EPS}, {EPS, -EPS}, {-EPS, EPS}, {-EPS, -EPS}};
        const i32 first = Locate(s.x, s.y);
        bool closed = component(first);
        for (u32 k = 0; k < 8 && !closed; ++k) {
            const i32 t = Locate(s.x + nudge[k][0], s.y + nudge[k][1]);
            if (t != first)
                closed = component(t);
        }
        if (!closed)
            component(first);  // an open region: it is reached, and the writer fails the layer
        for (i32 t : members)
            m_traps[(u32)t].reached = true;
    }
}

bool CBuilder::Portals(u32 count, const PortalInput* portals) {
    m_portals.clear();
    for (u32 i = 0; i < count; ++i)
        m_portals.push_back({portals[i].otherLayer, portals[i].portalId, portals[i].sides, 0, {}, 0, 0});
    auto portalOf = [&](i32 piece) -> i32 {
        if (piece == NONE)
            return NONE;
        const i16 p = m_pieces[(u32)piece].portal;
        return p >= 0 && (u32)p < m_portals.size() ? p : NONE;
    };
    for (u32 i = 0; i < m_traps.size(); ++i) {
        Trap& t = m_traps[i];
        if (!t.reached)
            continue;
        if (const i32 p = portalOf(t.left); p != NONE) {
            t.portalLeft = (u16)p;
            m_portals[(u32)p].side[SIDE_RIGHT].push_back((i32)i);
        }
        if (const i32 p = portalOf(t.right); p != NONE) {
            t.portalRight = (u16)p;
            m_portals[(u32)p].side[SIDE_LEFT].push_back((i32)i);
        }
    }
    for (u32 i = 0; i < m_portals.size(); ++i) {
        if (m_failed) {
            m_portals[i].side[0].clear();
            m_portals[i].side[1].clear();
            continue;
        }
        PortalDef& def = m_portals[i];
        if (!def.side[SIDE_LEFT].empty() && !def.side[SIDE_RIGHT].empty()) {
            if (def.otherLayer == m_layer) {
                // Walkable on both sides within the layer: one portal a side, the second last.
                PortalDef copy = def;
                copy.side[SIDE_LEFT].clear();
                def.side[SIDE_RIGHT].clear();
                const u8 sides = def.sides & 0x3;
                if (sides == 0x1)
                    copy.flags = PATH_PORTAL_ONE_WAY;
                else if (sides == 0x2)
                    def.flags = PATH_PORTAL_ONE_WAY;
                const u16 index = (u16)m_portals.size();
                for (i32 t : copy.side[SIDE_RIGHT])
                    m_traps[(u32)t].portalLeft = index;
                m_portals.push_back(std::move(copy));
            } else {
                const Trap& t = m_traps[(u32)def.side[SIDE_RIGHT][0]];
                LogMsg(2, "Failure: Dual-sided portal singleton at (%f, %f)", t.topLeftX,
                       t.top == NONE ? HUGE_VAL : m_vertices[(u32)t.top].y);
                m_failed = true;
            }
            --i;  // the same index again
            continue;
        }
        const u32 side = def.side[SIDE_LEFT].empty() ? SIDE_RIGHT : SIDE_LEFT;
        std::vector<i32>& list = def.side[side];
        if (list.empty())
            continue;
        auto topY = [&](i32 t) { return m_vertices[(u32)m_traps[(u32)t].top].y; };
        auto bottomY = [&](i32 t) { return m_vertices[(u32)m_traps[(u32)t].bottom].y; };
        std::stable_sort(list.begin(), list.end(), [&](i32 a, i32 b) {
            return topY(a) > topY(b) || (topY(a) == topY(b) && m_traps[(u32)a].topLeftX > m_traps[(u32)b].topLeftX);
        });
        def.first = (u32)m_portalTraps.size();
        m_portalTraps.push_back(list[0]);
        for (size_t k = 1; k < list.size(); ++k) {
            if (std::fabs(topY(list[k]) - bottomY(m_portalTraps.back())) > EPS)
                break;  // only the topmost contiguous run stays in the portal
            m_portalTraps.push_back(list[k]);
        }
        def.count = (u32)m_portalTraps.size() - def.first;
        if (def.count >= PORTAL_SIDE_MAX) {
            LogMsg(2, "Failure: Portal of %u trapezoids on one side", def.count);
            m_failed = true;
            continue;
        }
        if (def.otherLayer != m_layer && m_shared) {
            const Trap& first = m_traps[(u32)m_portalTraps[def.first]];
            const Trap& last = m_traps[(u32)m_portalTraps.back()];
            PortalEdge edge;
            edge.top = {side == SIDE_RIGHT ? first.topLeftX : first.topRightX, m_vertices[(u32)first.top].y};
            edge.bottom = {side == SIDE_RIGHT ? last.bottomLeftX : last.bottomRightX,
                           m_vertices[(u32)last.bottom].y};
            m_shared->edges[(u32)def.portalId | m_layer << 16] = edge;
        }
    }
    return !m_failed;
}

i32 CBuilder::BuildX(u32 slab, u32 lo, u32 hi) {
    if (lo == hi) {
        const i32 t = m_slabTraps[slab][lo];
        Trap& trap = m_traps[(u32)t];
        if (!trap.reached)
            return NONE;
        if (trap.sink == NONE) {
            trap.sink = (i32)m_nodes.size();
            m_nodes.push_back({SINK_NODE, t, {NONE, NONE}});
        }
        return trap.sink;
    }
    const u32 mid = (lo + hi) / 2;
    const i32 left = BuildX(slab, lo, mid), right = BuildX(slab, mid + 1, hi);
    if (left == NONE && right == NONE)
        return NONE;
    m_nodes.push_back({X_NODE, m_slabPieces[slab][mid], {left, right}});
    return (i32)m_nodes.size() - 1;
}

i32 CBuilder::BuildY(u32 lo, u32 hi) {
    if (lo == hi)
        return BuildX(lo, 0, (u32)m_slabPieces[lo].size());
    const u32 mid = (lo + hi) / 2;  // the vertex between bands mid and mid + 1
    const i32 above = BuildY(lo, mid), below = BuildY(mid + 1, hi);
    if (above == NONE && below == NONE)
        return NONE;
    m_nodes.push_back({Y_NODE, (i32)m_events[mid], {above, below}});
    return (i32)m_nodes.size() - 1;
}

void CBuilder::Graph() {
    m_nodes.clear();
    m_root = BuildY(0, (u32)m_events.size());
}

void PutF32(TArray<u8>* out, f64 v) {
    const f32 f = (f32)v;
    u32 bits;
    memcpy(&bits, &f, 4);
    ByteArrayAppendU32(out, bits);
}

bool CBuilder::Write(u32 stage, TArray<u8>* out) {
    // Trapezoids in list order.
    std::vector<i32> written;
    for (u32 i = 0; i < m_traps.size(); ++i) {
        if (m_traps[i].reached) {
            m_traps[i].out = (i32)written.size();
            written.push_back((i32)i);
        }
    }
    // Number the graph depth first from the root, each type on its own.
    std::vector<i32> order[3];
    std::vector<i32> stack;
    if (m_root != NONE)
        stack.push_back(m_root);
    u32 next[3] = {FIRST_X_NODE_INDEX, FIRST_Y_NODE_INDEX, FIRST_SINK_NODE_INDEX};
    while (!stack.empty()) {
        const i32 n = stack.back();
        stack.pop_back();
        BNode& node = m_nodes[(u32)n];
        if (node.number != NODE_INDEX_NONE)
            continue;
        node.number = next[node.type]++;
        order[node.type].push_back(n);
        if (node.type != SINK_NODE)
            for (i32 c : {node.child[1], node.child[0]})
                if (c != NONE)
                    stack.push_back(c);
    }
    auto number = [&](i32 n) { return n == NONE ? NODE_INDEX_NONE : m_nodes[(u32)n].number; };
    auto begin = [&](u32 tag) {
        u32 pos = 0;
        MsChunkWrite(stage, tag, 0, &pos, out);
        return pos;
    };
    auto end = [&](u32 pos) { MsChunkEnd(stage, pos, out); };
    const u32 counts[8] = {(u32)m_seeds.size(),       (u32)m_vertices.size(), (u32)written.size(),
                           (u32)order[X_NODE].size(), (u32)order[Y_NODE].size(), (u32)order[SINK_NODE].size(),
                           (u32)m_portals.size(),     (u32)m_portalTraps.size()};
    u32 pos = begin(0);
    for (u32 c : counts)
        ByteArrayAppendU32(out, c);
    end(pos);
    pos = begin(11);
    for (const Seed& s : m_seeds) {
        PutF32(out, s.x);
        PutF32(out, s.y);
    }
    end(pos);
    pos = begin(1);
    for (const Vec2d& v : m_vertices) {
        PutF32(out, v.x);
        PutF32(out, v.y);
    }
    end(pos);
    pos = begin(2);
    auto link = [&](i32 t) { return t == NONE || !m_traps[(u32)t].reached ? 0xFFFFFFFFu : (u32)m_traps[(u32)t].out; };
    for (i32 index : written) {
        const Trap& t = m_traps[(u32)index];
        for (i32 l : {t.above[0], t.above[1], t.below[0], t.below[1]})
            ByteArrayAppendU32(out, link(l));
        u8* p = ByteArrayAppend(out, 4);
        p[0] = (u8)t.portalLeft, p[1] = (u8)(t.portalLeft >> 8);
        p[2] = (u8)t.portalRight, p[3] = (u8)(t.portalRight >> 8);
        f64 topY = t.top == NONE ? HUGE_VAL : m_vertices[(u32)t.top].y;
        const f64 bottomY = t.bottom == NONE ? -HUGE_VAL : m_vertices[(u32)t.bottom].y;
        topY = std::max(topY, bottomY);
        const f64 topRight = std::max(t.topRightX, t.topLeftX), bottomRight = std::max(t.bottomRightX, t.bottomLeftX);
        const f64 values[6] = {topY, bottomY, t.topLeftX, topRight, t.bottomLeftX, bottomRight};
        bool infinite = false;
        for (f64 v : values) {
            PutF32(out, v);
            infinite |= !std::isfinite((f32)v);
        }
        if (infinite) {
            LogMsg(2, "Failure: Infinite trapezoid bounds");
            m_failed = true;
        }
    }
    end(pos);
    pos = begin(3);
    *ByteArrayAppend(out, 1) = m_root == NONE ? (u8)SINK_NODE : (u8)m_nodes[(u32)m_root].type;
    end(pos);
    pos = begin(4);
    for (i32 n : order[X_NODE]) {
        const BNode& node = m_nodes[(u32)n];
        const Piece& p = m_pieces[(u32)node.a];
        ByteArrayAppendU32(out, p.top);
        ByteArrayAppendU32(out, p.bottom);
        ByteArrayAppendU32(out, number(node.child[0]));
        ByteArrayAppendU32(out, number(node.child[1]));
    }
    end(pos);
    pos = begin(5);
    for (i32 n : order[Y_NODE]) {
        const BNode& node = m_nodes[(u32)n];
        ByteArrayAppendU32(out, (u32)node.a);
        ByteArrayAppendU32(out, number(node.child[0]));
        ByteArrayAppendU32(out, number(node.child[1]));
    }
    end(pos);
    pos = begin(6);
    for (i32 n : order[SINK_NODE])
        ByteArrayAppendU32(out, (u32)m_traps[(u32)m_nodes[(u32)n].a].out);
    end(pos);
    pos = begin(10);
    for (i32 t : m_portalTraps)
        ByteArrayAppendU32(out, (u32)m_traps[(u32)t].out);
    end(pos);
    pos = begin(9);
    for (const PortalDef& def : m_portals) {
        u8* p = ByteArrayAppend(out, 9);
        const u16 words[4] = {(u16)def.count, (u16)def.first, def.otherLayer, def.portalId};
        for (u32 k = 0; k < 4; ++k)
            p[2 * k] = (u8)words[k], p[2 * k + 1] = (u8)(words[k] >> 8);
        p[8] = def.flags;
    }
    end(pos);
    return !m_failed;
}

// A prop layer's portal segments cut to the edge the layer across recorded for the same portal:
// the part within the edge's y range stays the portal, the parts above and below it become
// walls (the whole segment when the ranges do not meet). A cut lies on the segment at the
// edge's y, so the layer's pieces keep their lines.
std::vector<Segment> CutPortalsToEdges(u32 count, const Segment* segments, u32 portalCount, const PortalInput* portals,
                                       const PortalEdgeTable& shared) {
    std::vector<Segment> out;
    out.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        const Segment& s = segments[i];
        const auto edge = s.portal >= 0 && (u32)s.portal < portalCount
                              ? shared.edges.find((u32)portals[s.portal].portalId | (u32)portals[s.portal].otherLayer << 16)
                              : shared.edges.end();
        if (edge == shared.edges.end()) {
            out.push_back(s);
            continue;
        }
        // The start is the upper end.
        const f64 top = s.start.y, bottom = s.end.y;
        const f64 edgeTop = std::max(edge->second.top.y, edge->second.bottom.y);
        const f64 edgeBottom = std::min(edge->second.top.y, edge->second.bottom.y);
        if (std::min(top, edgeTop) < std::max(bottom, edgeBottom)) {
            Segment wall = s;
            wall.portal = -1;
            out.push_back(wall);
            continue;
        }
        if (top == bottom) {
            out.push_back(s);
            continue;
        }
        const f64 cuts[4] = {top, std::min(top, edgeTop), std::max(bottom, edgeBottom), bottom};
        auto at = [&](f64 y) {
            if (y == top)
                return s.start;
            if (y == bottom)
                return s.end;
            return Vec2d{s.start.x + s.vector.x * ((y - top) / s.vector.y), y};
        };
        for (u32 k = 0; k < 3; ++k) {
            if (cuts[k] == cuts[k + 1])
                continue;
            const Vec2d a = at(cuts[k]), b = at(cuts[k + 1]);
            Segment piece;
            if (PathMakeSegment(a.x, a.y, b.x, b.y, s.map, k == 1 ? s.portal : (i16)-1, &piece))
                out.push_back(piece);
        }
    }
    return out;
}

}  // namespace

PortalEdgeTable* PathBuildCreateShared() {
    return new PortalEdgeTable;
}

void PathBuildDestroyShared(PortalEdgeTable* table) {
    delete table;
}

bool PathBuildMap(u32 stage, u32 layer, u32 segmentCount, const Segment* segments, u32 portalCount,
                  const PortalInput* portals, u32 seedCount, const Seed* seeds, MsProgress* progress,
                  PortalEdgeTable* shared, TArray<u8>* out) {
    CBuilder b(layer, progress, shared);
    std::vector<Segment> cut;
    if (layer != 0 && shared && !shared->edges.empty()) {
        cut = CutPortalsToEdges(segmentCount, segments, portalCount, portals, *shared);
        segmentCount = (u32)cut.size();
        segments = cut.data();
    }
    b.Insert(segmentCount, segments);
    if (progress)
        progress->BeginTask(0.1f);
    const bool swept = b.Sweep();
    if (swept) {
        b.RemoveDegenerate();
        b.Flood(seedCount, seeds);
    }
    if (progress)
        progress->EndTask();
    if (!swept) {
        LogMsg(2, "Path build: the segments of layer %u cross where the cut made no vertex", layer);
        return false;
    }
    if (progress)
        progress->BeginTask(0.1f);
    const bool portalsOk = b.Portals(portalCount, portals);
    if (progress)
        progress->EndTask();
    if (!portalsOk)
        return false;
    b.Graph();
    out->SetGrowStep(0x20000);
    return b.Write(stage, out);
}

}  // namespace IPath
