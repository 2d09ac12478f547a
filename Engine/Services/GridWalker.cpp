/*
 * Steps through a grid cell by cell by intersecting the walk's line with the sides of the current
 * cell, and holds two separate polygon helpers. Both begins set position, direction and remaining
 * length, then share Start, which moves an outside origin to the grid's border and sets up the
 * first cell with its four edges. Each Step crosses one edge, shifts the edges by one cell and
 * shortens the remaining length. The position always lies on the walk's line, up to rounding, so
 * every Step relies on the one before.
 */
#include "Engine/Services/GridWalker.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"

enum { EDGE_TOP, EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT };

CGridWalker& CGridWalker::Init(const PartitionRect& rect, u32 w, u32 h) {
    m_rect = rect;
    m_w = w;
    m_h = h;
    m_cellWidth = (rect.x1 - rect.x0) / (float)w;
    m_cellHeight = (rect.y1 - rect.y0) / (float)h;
    // BeginSegment leaves this flag alone, so an Init is needed between a ray and a segment on the
    // same walker.
    m_clipMode = 0;
    return *this;
}

// Each direction spans its whole side, so a hit lies on the side exactly when its edge parameter s
// is within 0 to 1. Start passes the full grid size here for the outer border, then the cell size.
static void SetEdges(CGridWalker::Edge* edges, float x0, float y0, float x1, float y1, float cw, float ch) {
    edges[EDGE_TOP] = {{x0, y1}, {cw, 0}};
    edges[EDGE_BOTTOM] = {{x1, y0}, {-cw, 0}};
    edges[EDGE_LEFT] = {{x0, y0}, {0, ch}};
    edges[EDGE_RIGHT] = {{x1, y1}, {0, -ch}};
}

bool CGridWalker::BeginSegment(const MathVec2& from, const MathVec2& to) {
    MathVec2 d = {to.x - from.x, to.y - from.y};
    if (d.x == 0 && d.y == 0) {
        // A segment of no length has no direction: it visits the cell it lies in, if any, and the
        // first Step ends the walk.
        m_remaining = 0;
        m_dir = {0, 0};
    } else {
        float length = std::sqrt(d.x * d.x + d.y * d.y);
        m_remaining = length;
        m_dir = {d.x / length, d.y / length};
    }
    m_pos = from;
    return Start();
}

// A cell coordinate from a non-negative scaled distance; false when it cannot be one (the
// clip rectangle lies off the grid, or the value is not finite).
static bool CellCoord(float value, bool ceil, u32* out) {
    // Written as negated comparisons so that NaN, which fails every comparison, is refused too.
    if (!(value >= 0) || !(value <= 0x3FFFFF))
        return false;
    *out = ceil ? MathCeilU(value) : MathFloorU(value);
    return true;
}

bool CGridWalker::BeginRay(const MathVec2& origin, const MathVec2& direction, const PartitionRect& clip) {
    m_clipMode = 1;
    m_pos = origin;
    m_remaining = INFINITY;
    m_dir = direction;
    // Lower bounds round down and upper bounds round up, giving a half-open range. With a grid
    // from 0 to 100 in cells of 10, a clip of 25 to 42 gives columns 2 to 4 (2.5 to 2, 4.2 to 5)
    // but rows 5 to 7, as rows count down from y1.
    if (!CellCoord((std::max(clip.x0, m_rect.x0) - m_rect.x0) / m_cellWidth, false, &m_clip.x0) ||
        !CellCoord((m_rect.y1 - std::min(clip.y1, m_rect.y1)) / m_cellHeight, false, &m_clip.y0) ||
        !CellCoord((std::min(clip.x1, m_rect.x1) - m_rect.x0) / m_cellWidth, true, &m_clip.x1) ||
        !CellCoord((m_rect.y1 - std::max(clip.y0, m_rect.y0)) / m_cellHeight, true, &m_clip.y1)) {
        m_clip = {0, 0, 0, 0};
        return false;
    }
    return Start();
}

bool CGridWalker::Cross(const Edge& edge) {
    float s, t;
    if (!MathIntersectLines2(edge.start, edge.dir, m_pos, m_dir, &s, &t))
        return false;
    if (!(s >= 0 && s <= 1 && t >= 0 && t <= m_remaining))
        return false;
    m_pos.x += t * m_dir.x;
    m_pos.y += t * m_dir.y;
    m_remaining -= t;
    return true;
}

bool CGridWalker::Start() {
    const PartitionRect& r = m_rect;
    bool inside = r.x0 <= m_pos.x && m_pos.x < r.x1 && r.y0 <= m_pos.y && m_pos.y < r.y1;
    if (!inside) {
        if (m_dir.x == 0 && m_dir.y == 0)
            return false;
        Edge edges[4];
        SetEdges(edges, r.x0, r.y0, r.x1, r.y1, r.x1 - r.x0, r.y1 - r.y0);
        float best = INFINITY;
        bool hit = false;
        for (const Edge& edge : edges) {
            float s, t;
            if (!MathIntersectLines2(edge.start, edge.dir, m_pos, m_dir, &s, &t))
                continue;
            if (s >= 0 && s <= 1 && t >= 0 && t <= m_remaining && (!hit || t < best)) {
                best = t;
                hit = true;
            }
        }
        if (!hit)
            return false;
        m_remaining -= best;
        m_pos.x += best * m_dir.x;
        m_pos.y += best * m_dir.y;
    }
    // Rounding may leave the entry point just outside the grid. A point exactly on x1 or y0 would
    // also give column m_w or row m_h, hence the limit to the last cell below.
    m_pos.x = std::min(std::max(m_pos.x, r.x0), r.x1);
    m_pos.y = std::max(std::min(m_pos.y, r.y1), r.y0);
    m_column = std::min(MathFloorU((m_pos.x - r.x0) / m_cellWidth), m_w - 1);
    m_row = std::min(MathFloorU((r.y1 - m_pos.y) / m_cellHeight), m_h - 1);
    if (m_clipMode &&
        !(m_column >= m_clip.x0 && m_column < m_clip.x1 && m_row >= m_clip.y0 && m_row < m_clip.y1))
        return false;
    float cx0 = r.x0 + (float)m_column * m_cellWidth;
    float cy1 = r.y1 - (float)m_row * m_cellHeight;
    SetEdges(m_edges, cx0, cy1 - m_cellHeight, cx0 + m_cellWidth, cy1, m_cellWidth, m_cellHeight);
    return true;
}

void CGridWalker::MoveEdges(float dx, float dy) {
    for (Edge& edge : m_edges) {
        edge.start.x += dx;
        edge.start.y += dy;
    }
}

bool CGridWalker::Step() {
    bool moved = false;
    // Only the sides lying ahead are tested, so the side just entered is not crossed back at
    // distance 0. Through a corner the walk goes vertically first and sideways on the next Step.
    if (m_dir.y > 0 && Cross(m_edges[EDGE_TOP])) {
        // Leaving through the top from row 0 wraps to the largest u32, which the upper bound test
        // at the end refuses; columns leave on the left in the same way.
        --m_row;
        MoveEdges(0, m_cellHeight);
        moved = true;
    } else if (m_dir.y < 0 && Cross(m_edges[EDGE_BOTTOM])) {
        ++m_row;
        MoveEdges(0, -m_cellHeight);
        moved = true;
    }
    if (!moved) {
        if (m_dir.x > 0 && Cross(m_edges[EDGE_RIGHT])) {
            ++m_column;
            MoveEdges(m_cellWidth, 0);
        } else if (m_dir.x < 0 && Cross(m_edges[EDGE_LEFT])) {
            --m_column;
            MoveEdges(-m_cellWidth, 0);
        } else {
            return false;
        }
    }
    if (m_clipMode)
        return m_column >= m_clip.x0 && m_column < m_clip.x1 && m_row >= m_clip.y0 && m_row < m_clip.y1;
    return m_column < m_w && m_row < m_h;
}

PartitionRect CGridWalker::GetCellRect() const {
    // Left edge runs from (x0, y0) upward; right edge from (x1, y1) downward.
    return {m_edges[EDGE_LEFT].start.x, m_edges[EDGE_LEFT].start.y, m_edges[EDGE_RIGHT].start.x,
            m_edges[EDGE_RIGHT].start.y};
}

// The sign of a cross value truncated toward zero to a 32-bit integer, saturating outside
// the 32-bit range (map coordinates easily pass it).
static int CrossSign(double cross) {
    if (cross >= 1.0)
        return 1;
    if (cross <= -1.0)
        return -1;
    return 0;
}

bool PolygonContainsPoint(const MathVec2& p, const MathVec2* polygon, u32 count) {
    ASSERTMSG(count, "count");
    int winding = 0;
    for (u32 i = 0; i < count; ++i) {
        const MathVec2& a = polygon[i];
        const MathVec2& b = polygon[i + 1 < count ? i + 1 : 0];
        float cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        int sign = CrossSign(cross);
        // Half-open in y, so a corner shared by two edges counts once. For the square (0,0),
        // (10,0), (10,10), (0,10) and p = (5,5), the right edge has cross 50 and adds 1; the left
        // edge also has 50, but runs downward and needs a negative sign, so the winding is 1.
        if (a.y <= p.y && p.y < b.y && sign > 0)
            ++winding;
        else if (b.y <= p.y && p.y < a.y && sign < 0)
            --winding;
    }
    return winding != 0;
}

float PolygonBoundingCircle(const MathVec2* points, u32 count, MathVec2* centre) {
    ASSERTMSG(count, "count");
    float sx = 0, sy = 0;
    for (u32 i = 0; i < count; ++i) {
        sx += points[i].x;
        sy += points[i].y;
    }
    centre->x = sx / (float)count;
    centre->y = sy / (float)count;
    float best = 0;
    for (u32 i = 0; i < count; ++i) {
        float dx = points[i].x - centre->x, dy = points[i].y - centre->y;
        best = std::max(best, dx * dx + dy * dy);
    }
    // Still squared: for (0,0) and (8,6) the centre is (4,3) and the result 25, for a radius of 5.
    return best;
}
