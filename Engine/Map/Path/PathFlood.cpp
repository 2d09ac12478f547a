// The ground's boundary drawn from the terrain: a grid of 96-unit tiles, two triangles each,
// classed by slope (walkable, steep, blocked) and ringed by blocked tiles, is flooded from the
// start points; the edges between flooded and other triangles are traced into closed loops,
// simplified, and handed to the layer builder as segments of layer 0. Tiles crossed by the
// given segments (the portals) are always walkable, so the flood passes over them; no
// simplified edge cuts across them or the start points' tiles, nor leaves a start point or its
// seed outside the ground.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <cstdio>
#include <cstdlib>

#include "Base/Rtl/Log.h"
#include "Base/Services/Random.h"
#include "Engine/Map/Path/PathBuildInt.h"
#include "Engine/Services/GridWalker.h"

namespace IPath {
namespace {

constexpr u32 TRI_BLOCKED = 0x1, TRI_STEEP = 0x2, TRI_FLOODED = 0x4, TRI_ON_SEGMENT = 0x10, TRI_NEAR_SEGMENT = 0x20;
constexpr f32 SIMPLIFY_DIST_SQ = 18496.0f;  // 136 units
constexpr f32 SIMPLIFY_SUM = 300.0f;
constexpr u32 SIMPLIFY_MISSES = 6;

struct Thresholds {
    f32 steep, blocked, step;
};
constexpr Thresholds GENTLE = {0.5235988f, 0.6108653f, 0.2617994f};
constexpr Thresholds STEEP = {0.69813174f, 0.7853982f, 0.17453294f};

// The edge types in vertex steps (rows run down): +x, -x, -y, +y, (+1, -1) and (-1, +1). From
// an edge of type G the trace tries NEXT[G] in order, from the sharpest right turn.
constexpr i32 EDGE_DX[6] = {1, -1, 0, 0, 1, -1};
constexpr i32 EDGE_DY[6] = {0, 0, -1, 1, -1, 1};
constexpr u32 NEXT[6][5] = {{5, 3, 0, 4, 2}, {4, 2, 1, 5, 3}, {0, 4, 2, 1, 5},
                            {1, 5, 3, 0, 4}, {3, 0, 4, 2, 1}, {2, 1, 5, 3, 0}};

struct Tri {
    f32 angle;
    u32 flags;
};

struct Edge {
    i32 x, y;  // the first vertex
    u32 type;
};

class CFlood {
public:
    explicit CFlood(const PathFloodInput& in) : m_in(in), m_w(in.w + 2), m_h(in.h + 2) {
        m_x0 = in.x0 - PATH_TILE;
        m_y1 = in.y1 + PATH_TILE;
        m_tris.assign((size_t)m_w * m_h * 2, Tri{(f32)M_PI_2, TRI_BLOCKED});
        m_walker.Init({m_x0, m_y1 - PATH_TILE * (f32)m_h, m_x0 + PATH_TILE * (f32)m_w, m_y1}, m_w, m_h);
    }

    void Run(std::vector<Segment>* out);

private:
    Tri* At(i32 c, i32 r, u32 second) {
        if (c < 0 || r < 0 || (u32)c >= m_w || (u32)r >= m_h)
            return nullptr;
        return &m_tris[((size_t)r * m_w + (u32)c) * 2 + second];
    }
    bool Flooded(i32 c, i32 r, u32 second) {
        const Tri* t = At(c, r, second);
        return t && (t->flags & TRI_FLOODED);
    }
    void Classify();
    // Marks the tiles around (c, r) near a segment and (c, r) on one; walkable takes its class.
    void Mark(u32 c, u32 r, bool walkable);
    void MarkSegment(const MathVec2& a, const MathVec2& b, bool walkable);
    void Fill(f32 x, f32 y);
    void CollectEdges();
    // The triangle on the left of an edge of the type leaving vertex (x, y).
    bool LeftFlooded(i32 x, i32 y, u32 type);
    bool Trace(const Edge& first, std::vector<MathVec2>* loop);
    bool NearSegment(const MathVec2& p);
    bool CrossesSegment(const MathVec2& a, const MathVec2& b);
    // Whether a start point or its seed lies inside or on the polygon the loop's points first..last
    // close with the edge from last back to first: the area a shortcut from first to last takes
    // from the ground or adds to it.
    bool CutsOffStart(const std::vector<MathVec2>& loop, size_t first, size_t last);
    void Simplify(const std::vector<MathVec2>& loop, std::vector<MathVec2>* outPoints);
    MathVec2 World(i32 x, i32 y) const { return {m_x0 + PATH_TILE * (f32)x, m_y1 - PATH_TILE * (f32)y}; }

    const PathFloodInput& m_in;
    u32 m_w, m_h;
    f32 m_x0, m_y1;
    std::vector<Tri> m_tris;
    std::vector<u32> m_queue;
    std::vector<Edge> m_edges;
    std::unordered_map<u64, u32> m_edgeTable;  // (x, y, type) -> index into m_edges
    CGridWalker m_walker;
};

u64 EdgeKey(i32 x, i32 y, u32 type) {
    return (u64)(u32)x << 34 | (u64)(u32)y << 3 | type;
}

f32 SlopeAngle(f32 ax, f32 ay, f32 az, f32 bx, f32 by, f32 bz, f32 cx, f32 cy, f32 cz) {
    const f32 ux = bx - ax, uy = by - ay, uz = bz - az;
    const f32 vx = cx - ax, vy = cy - ay, vz = cz - az;
    const f32 nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const f32 len = std::sqrt(nx * nx + ny * ny + nz * nz);
    return len > 0 ? std::acos(std::min(1.0f, std::fabs(nz) / len)) : 0.0f;
}

void CFlood::Classify() {
    const Thresholds& t = m_in.mode < 2 ? GENTLE : STEEP;
    const u32 stride = m_in.w + 1;
    const f32 s = PATH_TILE;
    for (u32 r = 1; r <= m_in.h; ++r)
        for (u32 c = 1; c <= m_in.w; ++c) {
            const f32* row = m_in.heights + (size_t)(r - 1) * stride + (c - 1);
            const f32 tl = row[0], tr = row[1], bl = row[stride], br = row[stride + 1];
            // Corners in tile units (y up): TL (0, 0), TR (1, 0), BL (0, -1), BR (1, -1).
            const f32 corners[2][3] = {{tl, tr, bl}, {tr, br, bl}};
            const f32 angles[2] = {SlopeAngle(0, 0, tl, s, 0, tr, 0, -s, bl), SlopeAngle(s, 0, tr, s, -s, br, 0, -s, bl)};
            for (u32 k = 0; k < 2; ++k) {
                Tri* tri = At((i32)c, (i32)r, k);
                tri->angle = angles[k];
                const f32* h = corners[k];
                if (m_in.walkableLow && h[1] >= 0)
                    tri->flags = 0;
                else if ((h[0] > 40 && h[1] > 40 && h[2] > 40) || angles[k] > t.blocked)
                    tri->flags = TRI_BLOCKED;
                else if (angles[k] > t.steep)
                    tri->flags = TRI_STEEP;
                else
                    tri->flags = 0;
            }
        }
}

void CFlood::Mark(u32 c, u32 r, bool walkable) {
    for (i32 dr = -2; dr <= 2; ++dr)
        for (i32 dc = -2; dc <= 2; ++dc)
            for (u32 k = 0; k < 2; ++k)
                if (Tri* t = At((i32)c + dc, (i32)r + dr, k))
                    t->flags |= TRI_NEAR_SEGMENT;
    // The ring stays blocked, so every loop closes.
    if (c >= 1 && r >= 1 && c <= m_in.w && r <= m_in.h)
        for (u32 k = 0; k < 2; ++k) {
            Tri* t = At((i32)c, (i32)r, k);
            t->flags = walkable ? TRI_ON_SEGMENT | TRI_NEAR_SEGMENT : t->flags | TRI_ON_SEGMENT;
        }
}

void CFlood::MarkSegment(const MathVec2& a, const MathVec2& b, bool walkable) {
    if (!m_walker.BeginSegment(a, b))
        return;
    do
        Mark(m_walker.m_column, m_walker.m_row, walkable);
    while (m_walker.Step());
}

void CFlood::Fill(f32 x, f32 y) {
    const f32 fx = (x - m_x0) / PATH_TILE, fy = (m_y1 - y) / PATH_TILE;
    if (!(fx >= 0 && fy >= 0 && fx < (f32)m_w && fy < (f32)m_h))
        return;
    const u32 c = (u32)fx, r = (u32)fy;
    const u32 second = (fx - (f32)c) + (fy - (f32)r) > 1 ? 1 : 0;
    const Thresholds& th = m_in.mode < 2 ? GENTLE : STEEP;
    const u32 start = (r * m_w + c) * 2 + second;
    if (m_tris[start].flags & TRI_BLOCKED)
        return;
    m_queue.assign(1, start);
    for (size_t head = 0; head < m_queue.size(); ++head) {
        const u32 index = m_queue[head];
        Tri& tri = m_tris[index];
        if (tri.flags & TRI_FLOODED)
            continue;
        tri.flags |= TRI_FLOODED;
        const i32 tc = (i32)((index / 2) % m_w), tr = (i32)(index / 2 / m_w);
        const u32 k = index & 1;
        // Beside it in the row, then across the tile edge above (first) or below (second).
        const i32 nc[3] = {k ? tc : tc - 1, k ? tc + 1 : tc, tc};
        const i32 nr[3] = {tr, tr, k ? tr + 1 : tr - 1};
        for (u32 n = 0; n < 3; ++n) {
            Tri* next = At(nc[n], nr[n], 1 - k);
            if (!next || (next->flags & (TRI_BLOCKED | TRI_FLOODED)))
                continue;
            if ((next->flags & TRI_STEEP) && std::fabs(next->angle - tri.angle) >= th.step)
                continue;
            m_queue.push_back((u32)(next - m_tris.data()));
        }
    }
}

void CFlood::CollectEdges() {
    m_edges.clear();
    m_edgeTable.clear();
    auto add = [&](i32 x, i32 y, u32 type) {
        m_edgeTable.emplace(EdgeKey(x, y, type), (u32)m_edges.size());
        m_edges.push_back({x, y, type});
    };
    for (i32 r = 1; r <= (i32)m_in.h; ++r)
        for (i32 c = 1; c <= (i32)m_in.w; ++c) {
            if (Flooded(c, r, 0)) {
                if (!Flooded(c, r - 1, 1))
                    add(c, r, 0);  // top: TL -> TR
                if (!Flooded(c, r, 1))
                    add(c + 1, r, 5);  // diagonal: TR -> BL
                if (!Flooded(c - 1, r, 1))
                    add(c, r + 1, 2);  // left: BL -> TL
            }
            if (Flooded(c, r, 1)) {
                if (!Flooded(c + 1, r, 0))
                    add(c + 1, r, 3);  // right: TR -> BR
                if (!Flooded(c, r + 1, 0))
                    add(c + 1, r + 1, 1);  // bottom: BR -> BL
                if (!Flooded(c, r, 0))
                    add(c, r + 1, 4);  // diagonal: BL -> TR
            }
        }
}

bool CFlood::LeftFlooded(i32 x, i32 y, u32 type) {
    switch (type) {
        case 0: return Flooded(x, y - 1, 1);
        case 1: return Flooded(x - 1, y, 0);
        case 2: return Flooded(x - 1, y - 1, 1);
        case 3: return Flooded(x, y, 0);
        case 4: return Flooded(x, y - 1, 0);
        default: return Flooded(x - 1, y, 1);
    }
}

// One closed loop from its first edge: the flooded side always on the edge's right (rows
// running down), turning as sharply right as the flood allows.
bool CFlood::Trace(const Edge& first, std::vector<MathVec2>* loop) {
    loop->clear();
    Edge current = first;
    for (;;) {
        loop->push_back(World(current.x, current.y));
        const i32 x = current.x + EDGE_DX[current.type], y = current.y + EDGE_DY[current.type];
        u32 taken = 6;
        for (u32 i = 0; i < 5 && taken == 6; ++i)
            if (!LeftFlooded(x, y, NEXT[current.type][i]))
                taken = NEXT[current.type][i];
        if (taken == 6) {
            LogMsg(2, "No adjacent edge");
            return false;
        }
        if (x == first.x && y == first.y && taken == first.type)
            return true;
        auto it = m_edgeTable.find(EdgeKey(x, y, taken));
        if (it == m_edgeTable.end()) {
            LogMsg(2, "Path flood: a boundary edge is missing from the edge table");
            return false;
        }
        m_edgeTable.erase(it);
        current = {x, y, taken};
    }
}

bool CFlood::NearSegment(const MathVec2& p) {
    const i32 c = (i32)std::lround((p.x - m_x0) / PATH_TILE), r = (i32)std::lround((m_y1 - p.y) / PATH_TILE);
    for (i32 dr = -1; dr <= 0; ++dr)
        for (i32 dc = -1; dc <= 0; ++dc)
            for (u32 k = 0; k < 2; ++k)
                if (const Tri* t = At(c + dc, r + dr, k); t && (t->flags & TRI_NEAR_SEGMENT))
                    return true;
    return false;
}

bool CFlood::CrossesSegment(const MathVec2& a, const MathVec2& b) {
    if (!m_walker.BeginSegment(a, b))
        return false;
    do
        for (u32 k = 0; k < 2; ++k)
            if (const Tri* t = At((i32)m_walker.m_column, (i32)m_walker.m_row, k); t && (t->flags & TRI_ON_SEGMENT))
                return true;
    while (m_walker.Step());
    return false;
}

bool CFlood::CutsOffStart(const std::vector<MathVec2>& loop, size_t first, size_t last) {
    const size_t n = loop.size();
    auto inOrOn = [&](f64 px, f64 py) {
        bool inside = false;
        for (size_t i = first; i <= last; ++i) {
            const MathVec2& a = loop[i % n];
            const MathVec2& b = loop[(i == last ? first : i + 1) % n];
            const f64 ax = a.x, ay = a.y, bx = b.x, by = b.y;
            const f64 cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
            if (cross == 0 && std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py &&
                py <= std::max(ay, by))
                return true;
            if ((ay > py) != (by > py) && px < ax + (py - ay) * (bx - ax) / (by - ay))
                inside = !inside;
        }
        return inside;
    };
    for (u32 i = 0; i < m_in.startCount; ++i) {
        const f32 x = m_in.startPoints[2 * i], y = m_in.startPoints[2 * i + 1];
        if (inOrOn(x, y) || inOrOn(PathSeedCoord(x), PathSeedCoord(y)))
            return true;
    }
    return false;
}

void CFlood::Simplify(const std::vector<MathVec2>& loop, std::vector<MathVec2>* outPoints) {
    const size_t n = loop.size();
    auto point = [&](size_t i) { return loop[i % n]; };  // the loop closes on its first point
    std::vector<MathVec2> kept = {loop[0]};
    auto keep = [&](const MathVec2& p) {
        if (p.x == kept.back().x && p.y == kept.back().y)
            return;
        if (kept.size() >= 2) {
            const MathVec2& a = kept[kept.size() - 2];
            const MathVec2& b = kept.back();
            const f32 cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            const f32 dot = (b.x - a.x) * (p.x - b.x) + (b.y - a.y) * (p.y - b.y);
            if (cross == 0 && dot > 0) {
                kept.back() = p;  // collinear: one segment
                return;
            }
        }
        kept.push_back(p);
    };
    size_t anchor = 0;
    while (anchor < n) {
        size_t best = anchor + 1;
        u32 misses = 0;
        for (size_t s = anchor + 2; s <= n && misses < SIMPLIFY_MISSES; ++s) {
            const MathVec2 a = point(anchor), b = point(s);
            const f32 dx = b.x - a.x, dy = b.y - a.y, lenSq = dx * dx + dy * dy;
            bool allowed = true, near = false;
            f32 sum = 0;
            for (size_t k = anchor + 1; k < s && allowed; ++k) {
                const MathVec2 p = point(k);
                f32 t = lenSq > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lenSq : 0;
                t = std::clamp(t, 0.0f, 1.0f);
                const f32 ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y, dSq = ex * ex + ey * ey;
                sum += std::sqrt(dSq);
                allowed = dSq <= SIMPLIFY_DIST_SQ && sum <= SIMPLIFY_SUM;
                near |= NearSegment(p);
            }
            if (allowed && near)
                allowed = !CrossesSegment(a, b) && !CutsOffStart(loop, anchor, s);
            if (allowed) {
                best = s;
                misses = 0;
            } else {
                ++misses;
            }
        }
        keep(point(best));
        anchor = best;
    }
    outPoints->insert(outPoints->end(), kept.begin(), kept.end());
}

void CFlood::Run(std::vector<Segment>* out) {
    Classify();
    for (u32 i = 0; i + 1 < m_in.segmentPointCount; i += 2) {
        const f32* p = m_in.segmentPoints + 2 * i;
        MarkSegment({p[0], p[1]}, {p[2], p[3]}, true);
    }
    for (u32 i = 0; i < m_in.startCount; ++i) {
        const f32 x = m_in.startPoints[2 * i], y = m_in.startPoints[2 * i + 1];
        MarkSegment({x, y}, {x, y}, false);  // a start on blocked ground floods nothing
    }
    const size_t firstOut = out->size();
    std::vector<MathVec2> loop, simplified;
    for (u32 i = 0; i < m_in.startCount; ++i) {
        Fill(m_in.startPoints[2 * i], m_in.startPoints[2 * i + 1]);
        // The boundary of everything flooded so far: a region flooded from two starts is traced twice.
        CollectEdges();
        for (const Edge& e : m_edges) {
            auto it = m_edgeTable.find(EdgeKey(e.x, e.y, e.type));
            if (it == m_edgeTable.end())
                continue;  // traced already
            m_edgeTable.erase(it);
            if (!Trace(e, &loop) || loop.size() < 3)
                continue;
            simplified.clear();
            Simplify(loop, &simplified);
            if (getenv("PFDBG")) {
                fprintf(stderr, "SIMP %zu:", simplified.size());
                for (auto& p : simplified) fprintf(stderr, " (%g,%g)", p.x, p.y);
                fprintf(stderr, "\n");
            }
            for (size_t k = 1; k < simplified.size(); ++k) {
                Segment s;
                const MathVec2& a = simplified[k - 1];
                const MathVec2& b = simplified[k];
                if (PathMakeSegment(a.x, a.y, b.x, b.y, 0, -1, &s))
                    out->push_back(s);
            }
        }
    }
    // The same shuffle on every run.
    const size_t n = out->size() - firstOut;
    if (n) {
        CParkMiller gen;
        RandomParkMillerSeed(&gen, 0);
        Segment* s = out->data() + firstOut;
        for (size_t i = n; i--;)
            std::swap(s[i], s[RandomParkMillerNext(&gen) % n]);
    }
}

}  // namespace

void PathFloodSegments(const PathFloodInput& input, std::vector<Segment>* out) {
    if (!input.w || !input.h || !input.heights)
        return;
    CFlood flood(input);
    flood.Run(out);
}

}  // namespace IPath
