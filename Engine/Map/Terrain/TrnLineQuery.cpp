// The terrain line query: the profile of the drawn ground under a 2-D segment, with a point
// wherever the segment crosses an edge of the triangulation the alive chunks draw.
//
// The trace works in the terrain's grid units (x right from the left edge, y down from the top
// edge), in doubles, by one parameter s from 0 at the start to 1 at the end: it finds the chunk,
// leaf box and triangle just ahead of the current point, clips the rest of the segment to that
// triangle and moves to where it leaves it. Locating just ahead rather than a fixed step beyond
// an edge never jumps over a thin corner of a triangle.
#include <algorithm>

#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

constexpr double AHEAD = 1e-6;  // grid units past the current point where the next piece is looked for
constexpr double ON_EDGE = 1e-9;
constexpr u32 CHUNK_STEPS = 4096;  // a chunk's drawn triangles that one segment can cross, with room

// The points of one trace; freed with the terrain.
TArray<MathVec3> s_points;

struct Line {
    double x, y;    // the start in grid units
    double dx, dy;  // to the end
    double ahead;   // the parameter step of AHEAD
    MathVec2 start, end;  // world
};

struct Tri {
    double u[3], v[3], z[3];  // grid units of the terrain, heights
};

// Clips [lo, hi] of the line to the half-plane left of a-b (right of it when `sign` is -1).
bool ClipEdge(const Line& l, double ax, double ay, double bx, double by, double sign, double* lo, double* hi) {
    const double ex = bx - ax, ey = by - ay;
    const double c0 = sign * (ex * (l.y - ay) - ey * (l.x - ax)), c1 = sign * (ex * l.dy - ey * l.dx);
    const double slack = ON_EDGE * (std::abs(ex) + std::abs(ey));
    if (c1 == 0)
        return c0 >= -slack;
    const double at = -(c0 + slack) / c1;
    if (c1 > 0)
        *lo = std::max(*lo, at);
    else
        *hi = std::min(*hi, at);
    return *lo <= *hi;
}

bool ClipTriangle(const Line& l, const Tri& t, double* lo, double* hi) {
    const double area = (t.u[1] - t.u[0]) * (t.v[2] - t.v[0]) - (t.v[1] - t.v[0]) * (t.u[2] - t.u[0]);
    const double sign = area > 0 ? 1 : -1;
    for (u32 k = 0; k < 3; ++k)
        if (!ClipEdge(l, t.u[k], t.v[k], t.u[(k + 1) % 3], t.v[(k + 1) % 3], sign, lo, hi))
            return false;
    return true;
}

// How far inside the triangle the point lies (negative outside), in grid units.
double Depth(const Tri& t, double u, double v) {
    const double area = (t.u[1] - t.u[0]) * (t.v[2] - t.v[0]) - (t.v[1] - t.v[0]) * (t.u[2] - t.u[0]);
    double depth = INFINITY;
    for (u32 k = 0; k < 3; ++k) {
        const double ex = t.u[(k + 1) % 3] - t.u[k], ey = t.v[(k + 1) % 3] - t.v[k];
        const double cross = (ex * (v - t.v[k]) - ey * (u - t.u[k])) * (area > 0 ? 1 : -1);
        depth = std::min(depth, cross / std::sqrt(ex * ex + ey * ey));
    }
    return depth;
}

double PlaneZ(const Tri& t, double u, double v) {
    const double ax = t.u[1] - t.u[0], ay = t.v[1] - t.v[0], bx = t.u[2] - t.u[0], by = t.v[2] - t.v[0];
    const double px = u - t.u[0], py = v - t.v[0], det = ax * by - ay * bx;
    const double lb = (px * by - py * bx) / det, lc = (ax * py - ay * px) / det;
    return t.z[0] + lb * (t.z[1] - t.z[0]) + lc * (t.z[2] - t.z[0]);
}

Tri NodeTriangle(const CTerrain* terrain, const Chunk* chunk, u32 box, u32 node) {
    Tri t;
    for (u32 k = 0; k < 3; ++k) {
        u32 p[2];
        TrnTriCorner(box, node, k, p);
        const u32 gx = chunk->coord.x * TRN_CHUNK_CELLS + p[0], gy = chunk->coord.y * TRN_CHUNK_CELLS + p[1];
        t.u[k] = gx, t.v[k] = gy, t.z[k] = *GridFloat(terrain->mapMgr.heights, gx, gy);
    }
    return t;
}

// The drawn triangle of the chunk under the point (grid units): its leaf box by the box
// holding the point (on a shared border the higher-numbered one), then down the tree to the
// child the point lies deeper in (the first child on a tie).
Tri Locate(const CTerrain* terrain, const Chunk* chunk, double u, double v) {
    const LodTables& lod = TrnLodTables();
    const CChunkBox& map = *chunk->drawn;
    const double lu = u - (double)chunk->coord.x * TRN_CHUNK_CELLS, lv = v - (double)chunk->coord.y * TRN_CHUNK_CELLS;
    u32 box = 0;
    while (TrnChunkBoxIsSplit(map, box)) {
        const double half = lod.boxSize[box] / 2.0;
        box = 4 * box + 1 + (lu >= lod.boxX[box] + half) + 2 * (lv >= lod.boxY[box] + half);
    }
    u32 node = 1;
    Tri tri = NodeTriangle(terrain, chunk, box, 1);
    const Tri other = NodeTriangle(terrain, chunk, box, 0);
    if (Depth(other, u, v) > Depth(tri, u, v))
        node = 0, tri = other;
    while (TrnTriIsSplit(map, box, node)) {
        const Tri a = NodeTriangle(terrain, chunk, box, 2 * node + 2), b = NodeTriangle(terrain, chunk, box, 2 * node + 3);
        const bool second = Depth(b, u, v) > Depth(a, u, v);
        node = 2 * node + 2 + second;
        tri = second ? b : a;
    }
    return tri;
}

// The point at parameter s (the end itself at 1), on the triangle's plane.
MathVec3 PointAt(const Line& l, double s, const Tri& tri) {
    const double u = l.x + s * l.dx, v = l.y + s * l.dy;
    if (s >= 1)
        return {l.end.x, l.end.y, (float)PlaneZ(tri, u, v)};
    const double x = l.start.x + s * ((double)l.end.x - l.start.x), y = l.start.y + s * ((double)l.end.y - l.start.y);
    return {(float)x, (float)y, (float)PlaneZ(tri, u, v)};
}

// The part [lo, hi] of the segment inside the axis-aligned square of `size` grid units.
bool ClipSquare(const Line& l, double x0, double y0, double size, double* lo, double* hi) {
    return ClipEdge(l, x0, y0, x0, y0 + size, -1, lo, hi) && ClipEdge(l, x0 + size, y0 + size, x0 + size, y0, -1, lo, hi) &&
           ClipEdge(l, x0 + size, y0, x0, y0, -1, lo, hi) && ClipEdge(l, x0, y0 + size, x0 + size, y0 + size, -1, lo, hi);
}

// The chunk just ahead of the point at parameter s.
TrnCoord ChunkAhead(const CTerrain* terrain, const Line& l, double s, double to) {
    const double p = std::min(s + l.ahead, to), size = TRN_CHUNK_CELLS;
    const double u = l.x + p * l.dx, v = l.y + p * l.dy;
    const double lastX = terrain->chunkDims.x - 1, lastY = terrain->chunkDims.y - 1;
    return {(u32)std::min(std::max(u / size, 0.0), lastX), (u32)std::min(std::max(v / size, 0.0), lastY)};
}

// Calls visit(chunk coord, lo, hi) for each chunk the segment's part [from, to] crosses, in order.
template <class Visit>
void ForEachChunk(const CTerrain* terrain, const Line& l, double from, double to, Visit&& visit) {
    double s = from;
    for (u32 guard = terrain->chunkDims.x + terrain->chunkDims.y + 4; guard--;) {
        const TrnCoord at = ChunkAhead(terrain, l, s, to);
        const double size = TRN_CHUNK_CELLS;
        double lo = s, hi = to;
        if (ClipSquare(l, at.x * size, at.y * size, size, &lo, &hi) && hi > lo)
            visit(at, lo, hi);
        else
            hi = std::min(s + l.ahead, to);
        if (hi >= to)
            return;
        s = hi;
    }
}

// The drawn ground of one chunk from lo to hi: its entry (unless it is the start), every edge
// crossed, and its exit.
void TraceChunk(const CTerrain* terrain, const Chunk* chunk, const Line& l, double lo, double hi) {
    double s = lo;
    bool first = true;
    for (u32 steps = 0; steps < CHUNK_STEPS && s < hi; ++steps) {
        const double p = std::min(s + l.ahead, hi);
        const Tri tri = Locate(terrain, chunk, l.x + p * l.dx, l.y + p * l.dy);
        double a = s, b = hi;
        if (!ClipTriangle(l, tri, &a, &b) || b <= s) {
            s = p;
            continue;
        }
        if ((first && lo > 0) || a > s)
            s_points.Add(PointAt(l, std::max(a, s), tri));
        first = false;
        s_points.Add(PointAt(l, b, tri));
        s = b;
    }
}

Chunk* Existing(CTerrain* terrain, TrnCoord at) {
    return TrnChunkLookup(&terrain->chunkMgr, at);
}

}  // namespace

void TrnLineScratchFree() {
    s_points.Clear();
}

bool TrnQueryLine(CTerrain* terrain, const float start[2], const float end[2], TArray<MathVec3>* vertices) {
    TrnCheckClient(terrain);
    ASSERTMSG(vertices, "lineVertices");
    bool ran = false;
    if (std::isfinite(start[0]) && std::isfinite(start[1]) && std::isfinite(end[0]) && std::isfinite(end[1])) {
        const TrnRect& m = terrain->rect;
        const double cell = TRN_XY_DIST;
        Line l{((double)start[0] - m.x0) / cell, ((double)m.y1 - start[1]) / cell, ((double)end[0] - start[0]) / cell,
               ((double)start[1] - end[1]) / cell, 0, {start[0], start[1]}, {end[0], end[1]}};
        const double length = std::sqrt(l.dx * l.dx + l.dy * l.dy);
        l.ahead = length > 0 ? AHEAD / length : 1;
        double lo = 0, hi = 1;
        const u32 w = terrain->dims.x, h = terrain->dims.y;
        ran = ClipEdge(l, 0, 0, 0, h, -1, &lo, &hi) && ClipEdge(l, w, h, w, 0, -1, &lo, &hi) &&
              ClipEdge(l, w, 0, 0, 0, -1, &lo, &hi) && ClipEdge(l, 0, h, w, h, -1, &lo, &hi);
        if (ran) {
            // The alive chunks' pending work first: finishing one may send splits to another.
            ForEachChunk(terrain, l, lo, hi, [&](TrnCoord at, double, double) {
                if (Chunk* chunk = Existing(terrain, at))
                    TrnCompleteChunk(terrain, chunk, QUERY_BUDGET_BASE);
            });
            s_points.Truncate(0);
            MathVec3 first{start[0], start[1], 0};
            const Chunk* under = lo == 0 ? Existing(terrain, ChunkAhead(terrain, l, 0, hi)) : nullptr;
            if (under) {
                const Tri tri = Locate(terrain, under, l.x + std::min(l.ahead, hi) * l.dx, l.y + std::min(l.ahead, hi) * l.dy);
                first.z = (float)PlaneZ(tri, l.x, l.y);
            } else {
                TrnQueryAltitudeLod(terrain, {start[0], start[1], 0}, &first.z);
            }
            s_points.Add(first);
            ForEachChunk(terrain, l, lo, hi, [&](TrnCoord at, double a, double b) {
                if (const Chunk* chunk = Existing(terrain, at))
                    TraceChunk(terrain, chunk, l, a, b);
            });
            TrnAppendPolyline(s_points.Ptr(), s_points.Count(), vertices);
        }
    }
    if (vertices->Count() < 2) {
        vertices->Truncate(0);
        vertices->Add({start[0], start[1], 0});
        vertices->Add({end[0], end[1], 0});
    }
    return ran;
}
