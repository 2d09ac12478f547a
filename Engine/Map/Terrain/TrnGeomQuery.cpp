// The terrain's geometry queries: the ground under a circle or a quad as decal triangles (the
// drawn triangulation on alive chunks, whole cells elsewhere), the ground's normal at a point
// and averaged over a circle, and the first hit of a segment.
#include <algorithm>
#include <array>

#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Map/Terrain/TrnInt.h"
#include "Engine/Services/GridWalker.h"

using namespace ITerrain;

namespace {

// A multiple of 3, so exactly 5461 whole triangles fit.
constexpr u32 DECAL_MAX_VERTICES = 16 * 1024 - 1;
constexpr u32 MAP_FLAG_GROUND_PLANE = 0x1;
constexpr float AVERAGE_MIN_RADIUS = 96.0f;

// The decal queries' vertices, three to a triangle; freed with the terrain.
TArray<MathVec3> s_decal;
// Both decal queries reset this together with s_decal before they collect. The two are shared by
// the whole file, so one decal query has to finish before the next one starts.
bool s_decalFull;  // more vertices than a geoset can index: the decal is dropped

// Triangles do not share vertices, so index i is simply vertex i. One table, built on the first
// call, serves decals of any permitted size, and FinishDecal passes the number of entries in use.
const std::array<u16, DECAL_MAX_VERTICES + 1>& DecalIndices() {
    static const std::array<u16, DECAL_MAX_VERTICES + 1> indices = [] {
        std::array<u16, DECAL_MAX_VERTICES + 1> a{};
        for (u32 i = 0; i < a.size(); ++i)
            a[i] = (u16)i;
        return a;
    }();
    return indices;
}

void EmitTriangle(const CTerrain* t, const u32 corners[3][2]) {
    // Tested for the whole triangle, so s_decal never holds a part of one. Once the flag is set
    // the box walks refuse further boxes, and FinishDecal discards what was gathered.
    if (s_decal.Count() + 3 > DECAL_MAX_VERTICES) {
        s_decalFull = true;
        return;
    }
    for (u32 k = 0; k < 3; ++k)
        s_decal.Add(TrnGridPoint(t, corners[k][0], corners[k][1]));
}

void DropDecal(HGrGeoset* geoset, u32* key, u32* changed) {
    *key = 0;
    // The key has to be cleared along with the geoset: with the old hash left in place, the same
    // vertices coming back would count as unchanged and the caller would stay without a geoset.
    HandleCloseSafe(*geoset);
    *geoset = nullptr;
    *changed = 1;
}

void FinishDecal(HGrGeoset* geoset, u32* key, u32* changed) {
    const u32 n = s_decal.Count();
    if (s_decalFull) {
        LogMsg(1, "Terrain: a decal of more than %u vertices is dropped.", DECAL_MAX_VERTICES);
        DropDecal(geoset, key, changed);
        return;
    }
    if (!n) {
        DropDecal(geoset, key, changed);
        return;
    }
    // The hash covers the vertex positions, heights included, so a decal that stays put is still
    // rebuilt when the ground under it changes. The caller must keep key and geoset together from
    // call to call, since an equal key leaves the geoset untouched.
    const u32 hash = ByteHash(s_decal.Ptr(), s_decal.Bytes()) ^ n;
    if (hash == *key) {
        *changed = 0;
        return;
    }
    *key = hash;
    HandleCloseSafe(*geoset);
    *geoset = GrGeosetCreateDecal(n, reinterpret_cast<const float*>(s_decal.Ptr()), n, DecalIndices().data());
    *changed = 1;
}

// A decal's shape: which boxes (squares of `size` grid points at global grid point (gx, gy))
// and which triangles (world vertices) it takes.
class DecalShape {
public:
    virtual ~DecalShape() = default;
    // False discards everything inside the box, so this may accept too much but must not refuse a
    // box that holds a wanted triangle. On chunks that are not alive it is the only test, and it
    // decides whole cells.
    virtual bool TakesBox(float left, float bottom, float right, float top) const = 0;
    // Also asked about triangles that are split further; false there drops their parts as well.
    virtual bool TakesTriangle(const MathVec3 v[3]) const = 0;
};

bool TakesSquare(const CTerrain* t, const DecalShape& shape, u32 gx, u32 gy, u32 size) {
    // Grid rows count downwards while world y grows upwards, hence the side is subtracted from y
    // to get the bottom.
    const MathVec3 topLeft = TrnGridPoint(t, gx, gy);
    const float side = (float)(TRN_XY_DIST * size);
    return shape.TakesBox(topLeft.x, topLeft.y - side, topLeft.x + side, topLeft.y);
}

// The drawn triangles of an alive chunk that the shape takes.
void DecalDrawn(const CTerrain* t, const Chunk* chunk, const DecalShape& shape) {
    const LodTables& lod = TrnLodTables();
    // Needs the chunk's drawn boxes to be there; CollectDecal runs TrnCompleteChunk over the alive
    // chunks before the first call.
    const CChunkBox& map = *chunk->drawn;
    const u32 ox = chunk->coord.x * TRN_CHUNK_CELLS, oy = chunk->coord.y * TRN_CHUNK_CELLS;
    TrnWalkBoxes([&](u32 box) { return TrnChunkBoxIsSplit(map, box); },
                 [&](u32 box, bool split) {
                     // The tables hold positions within the chunk, so ox and oy turn them into
                     // global grid points. Testing s_decalFull first ends the rest of the walk
                     // cheaply after an overflow.
                     if (s_decalFull || !TakesSquare(t, shape, ox + lod.boxX[box], oy + lod.boxY[box], lod.boxSize[box]))
                         return false;
                     if (split)
                         return true;
                     // Only boxes that are not split get here. Their triangle tree is followed
                     // down wherever the shape takes the triangle, and only the unsplit ones are
                     // emitted, so a parent and its parts never both land in the decal.
                     TrnWalkTriangles(map, box, [&](u32 node, bool nodeSplit) {
                         u32 corners[3][2];
                         MathVec3 v[3];
                         for (u32 k = 0; k < 3; ++k) {
                             TrnTriCorner(box, node, k, corners[k]);
                             corners[k][0] += ox, corners[k][1] += oy;
                             v[k] = TrnGridPoint(t, corners[k][0], corners[k][1]);
                         }
                         if (!shape.TakesTriangle(v))
                             return false;
                         if (nodeSplit)
                             return true;
                         EmitTriangle(t, corners);
                         return false;
                     });
                     return false;
                 });
}

// Both triangles of each cell of a chunk that is not alive whose square the shape takes, by a
// box tree split down to single cells.
void DecalCells(const CTerrain* t, TrnCoord chunk, const DecalShape& shape) {
    const LodTables& lod = TrnLodTables();
    const u32 ox = chunk.x * TRN_CHUNK_CELLS, oy = chunk.y * TRN_CHUNK_CELLS;
    TrnWalkBoxes([](u32 box) { return box < CHUNK_BOXES; },
                 [&](u32 box, bool split) {
                     const u32 gx = ox + lod.boxX[box], gy = oy + lod.boxY[box];
                     if (s_decalFull || !TakesSquare(t, shape, gx, gy, lod.boxSize[box]))
                         return false;
                     if (split)
                         return true;
                     // The cell is cut from top-right to bottom-left, the same diagonal that
                     // HitCell and TrnQueryNormal use, so decals, hits and normals agree on the
                     // surface.
                     const u32 upper[3][2] = {{gx, gy}, {gx + 1, gy}, {gx, gy + 1}};
                     const u32 lower[3][2] = {{gx + 1, gy + 1}, {gx + 1, gy}, {gx, gy + 1}};
                     EmitTriangle(t, upper);
                     EmitTriangle(t, lower);
                     return false;
                 });
}

// The chunks under a world rect that lies inside the map rect.
TrnVertexRect ChunksUnder(const CTerrain* t, const TrnRect& r) {
    const float size = (float)TRN_CHUNK_WORLD_SIZE;
    // Chunk rows count from the top edge, so the rect's upper side y1 gives the first row. Floor
    // for the start and ceiling for the end make a half-open range: 1.2 to 2.5 chunk sizes from
    // the left gives columns 1 and 2. The differences must not be negative, which is why the rect
    // has to lie inside the map.
    const TrnRect& m = t->rect;
    return {std::min(MathFloorU((r.x0 - m.x0) / size), t->chunkDims.x),
            std::min(MathFloorU((m.y1 - r.y1) / size), t->chunkDims.y),
            std::min(MathCeilU((r.x1 - m.x0) / size), t->chunkDims.x),
            std::min(MathCeilU((m.y1 - r.y0) / size), t->chunkDims.y)};
}

bool Inside(const TrnVertexRect& r, TrnCoord at) {
    return at.x >= r.x0 && at.x < r.x1 && at.y >= r.y0 && at.y < r.y1;
}

// Fills the decal vertices with what the shape takes under the bounds (inside the map rect),
// alive chunks finished first.
void CollectDecal(CTerrain* t, const TrnRect& bounds, const DecalShape& shape) {
    const TrnVertexRect chunks = ChunksUnder(t, bounds), alive = TrnQueryChunkRect(t, bounds);
    Chunk* chunk;
    TrnCoord at;
    // A separate pass, so that the alive chunks under the bounds are completed before the first
    // triangle is gathered.
    for (CChunkRectIter it(&t->chunkMgr, alive); it.Next(&chunk, &at);)
        if (chunk)
            TrnCompleteChunk(t, chunk, QUERY_BUDGET_BASE);
    for (CChunkRectIter it(&t->chunkMgr, chunks); it.Next(&chunk, &at);) {
        // A chunk is walked as drawn only if it exists and lies in the alive rect; otherwise its
        // cells come straight from the grid points. The two branches exclude each other, so no
        // chunk is gathered twice.
        if (chunk && Inside(alive, at))
            DecalDrawn(t, chunk, shape);
        else
            DecalCells(t, at, shape);
    }
}

// The map rect's part of a rect; false when nothing is left.
bool ClipToMap(const CTerrain* t, TrnRect* r) {
    const TrnRect& m = t->rect;
    // fmax and fmin ignore a NaN operand, so a NaN side would quietly become the map's edge;
    // callers therefore check for finite input themselves. The rect is changed even when the
    // result is false, and a part of zero width or height counts as nothing.
    r->x0 = std::fmax(r->x0, m.x0), r->y0 = std::fmax(r->y0, m.y0);
    r->x1 = std::fmin(r->x1, m.x1), r->y1 = std::fmin(r->y1, m.y1);
    return r->x0 < r->x1 && r->y0 < r->y1;
}

class CircleShape : public DecalShape {
public:
    explicit CircleShape(const MathCircle& c) : m_c(c) {}
    bool TakesBox(float left, float bottom, float right, float top) const override {
        // Compares with the square around the disc, so boxes near its corners pass although the
        // disc misses them: with radius 10 around the origin, the box from (8, 8) to (9, 9) is
        // taken, though its nearest corner is 11.3 away.
        return left <= m_c.x + m_c.radius && right >= m_c.x - m_c.radius && bottom <= m_c.y + m_c.radius &&
               top >= m_c.y - m_c.radius;
    }
    bool TakesTriangle(const MathVec3 v[3]) const override {
        // Moved so that the disc's centre is the origin, and flattened, as only the outline seen
        // from above matters.
        const MathVec3 r[3] = {{v[0].x - m_c.x, v[0].y - m_c.y, 0},
                               {v[1].x - m_c.x, v[1].y - m_c.y, 0},
                               {v[2].x - m_c.x, v[2].y - m_c.y, 0}};
        return TrnTriangleUnderDisc(r, m_c.radius, nullptr);
    }

private:
    MathCircle m_c;
};

// Whether the segment a-b crosses or lies in the closed rectangle (clipped against its sides).
bool SegmentMeetsRect(MathVec2 a, MathVec2 b, float left, float bottom, float right, float top) {
    // t0 to t1 is the part of the segment still inside after each axis. From (0, 0) to (4, 2)
    // against x 1..2 and y 0..0.25, x leaves 0.25..0.5 and y allows only 0..0.125, so the two
    // miss.
    float t0 = 0, t1 = 1;
    const float d[2] = {b.x - a.x, b.y - a.y};
    const float p[2] = {a.x, a.y}, lo[2] = {left, bottom}, hi[2] = {right, top};
    for (u32 axis = 0; axis < 2; ++axis) {
        // Parallel to this pair of sides: a division by 0 is avoided, and the position alone
        // decides. A segment of zero length takes this branch on both axes and becomes a point
        // test.
        if (d[axis] == 0) {
            if (p[axis] < lo[axis] || p[axis] > hi[axis])
                return false;
            continue;
        }
        float ta = (lo[axis] - p[axis]) / d[axis], tb = (hi[axis] - p[axis]) / d[axis];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::fmax(t0, ta), t1 = std::fmin(t1, tb);
        if (t0 > t1)
            return false;
    }
    return true;
}

class QuadShape : public DecalShape {
public:
    explicit QuadShape(const float corners[4][2]) {
        for (u32 k = 0; k < 4; ++k)
            m_q[k] = {corners[k][0], corners[k][1]};
    }
    bool TakesBox(float left, float bottom, float right, float top) const override {
        // The corners have to follow the outline, since corner k is joined to k + 1. An edge that
        // meets the box also covers a quad lying wholly within it. What remains is a box wholly
        // within the quad, and then one of its corners is enough to tell.
        for (u32 k = 0; k < 4; ++k)
            if (SegmentMeetsRect(m_q[k], m_q[(k + 1) % 4], left, bottom, right, top))
                return true;
        return Inside(right, top);
    }
    bool TakesTriangle(const MathVec3 v[3]) const override {
        for (u32 k = 0; k < 4; ++k) {
            const MathVec2 a = m_q[k], da{m_q[(k + 1) % 4].x - a.x, m_q[(k + 1) % 4].y - a.y};
            for (u32 e = 0; e < 3; ++e) {
                const MathVec2 b{v[e].x, v[e].y}, db{v[(e + 1) % 3].x - b.x, v[(e + 1) % 3].y - b.y};
                if (MathSegmentsIntersect2(a, da, b, db))
                    return true;
            }
        }
        // With no edges crossing, the shapes are either apart or one contains the other, so one
        // point of each settles it.
        return TrnPointInTriangle2(v, m_q[0].x, m_q[0].y) || Inside(v[0].x, v[0].y);
    }

private:
    // Strictly inside: on the same side of all four edges, whichever way the quad winds.
    bool Inside(float x, float y) const {
        bool negative = false, positive = false;
        for (u32 k = 0; k < 4; ++k) {
            const MathVec2 &a = m_q[k], &b = m_q[(k + 1) % 4];
            const float cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
            // A cross product of 0 sets both flags, so a point on the line of an edge counts as
            // outside.
            negative |= !(cross > 0), positive |= !(cross < 0);
        }
        return !(negative && positive);
    }

    MathVec2 m_q[4];
};

// A segment relative to a cell's top-left corner (x right, y up, z as the heights).
struct SegmentRel {
    double sx, sy, sz;  // the start, relative to the cell's top-left corner
    double dx, dy, dz;
};

// Whether the segment meets the plane through `on` with normal n from above, at t0 <= t <= 1,
// inside the cell's upper (top-left, top-right, bottom-left) or lower triangle; its t.
bool HitTriangle(const SegmentRel& s, const double n[3], const double on[3], bool lower, double t0, double* t) {
    // z grows downwards here: the normals passed in have a negative z and face up, and a falling
    // segment has a positive dz. On flat ground nd is then negative for a falling segment, while
    // rising and parallel ones are turned away, which also keeps 0 out of the division.
    const double nd = n[0] * s.dx + n[1] * s.dy + n[2] * s.dz;
    if (!(nd < 0))
        return false;
    const double nw = n[0] * (on[0] - s.sx) + n[1] * (on[1] - s.sy) + n[2] * (on[2] - s.sz);
    const double hit = nw / nd;
    if (!(hit >= t0 && hit <= 1))
        return false;
    const double cell = TRN_XY_DIST;
    const double x = s.sx + hit * s.dx, y = -(s.sy + hit * s.dy);  // y down from the top edge
    // Both triangles include the shared diagonal x + y = cell, so a segment through it cannot slip
    // between them.
    const bool inside = lower ? x <= cell && y <= cell && x + y >= cell : x >= 0 && y >= 0 && x + y <= cell;
    if (!inside)
        return false;
    *t = hit;
    return true;
}

// The first hit inside cell (i, j): the smaller t of its two triangles.
bool HitCell(const CTerrain* t, u32 i, u32 j, const float start[3], const double d[3], double t0, double* hit) {
    const MathVec3 tl = TrnGridPoint(t, i, j);
    const double cell = TRN_XY_DIST;
    // TrnGridPoint also gives the world position, needed only for this corner; the other three
    // need just their heights.
    const double TL = tl.z, TR = *GridFloat(t->mapMgr.heights, i + 1, j);
    const double BL = *GridFloat(t->mapMgr.heights, i, j + 1), BR = *GridFloat(t->mapMgr.heights, i + 1, j + 1);
    // x and y are made relative in double, which keeps precision far from the world's origin. z
    // stays absolute, as do the heights in tlPoint and brPoint.
    const SegmentRel s{(double)start[0] - tl.x, (double)start[1] - tl.y, (double)start[2], d[0], d[1], d[2]};
    // The slopes along x and y times cell squared, with -cell * cell for z. They are not of unit
    // length, as the scale cancels out in nw / nd.
    const double upper[3] = {(TR - TL) * cell, (TL - BL) * cell, -cell * cell};
    const double lower[3] = {(BR - BL) * cell, (TR - BR) * cell, -cell * cell};
    const double tlPoint[3] = {0, 0, TL}, brPoint[3] = {cell, -cell, BR};
    double a, b;
    const bool hitUpper = HitTriangle(s, upper, tlPoint, false, t0, &a);
    const bool hitLower = HitTriangle(s, lower, brPoint, true, t0, &b);
    if (!hitUpper && !hitLower)
        return false;
    *hit = hitUpper && hitLower ? std::min(a, b) : hitUpper ? a : b;
    return true;
}

// The first hit of the segment inside the chunk, by its cells along the segment.
bool HitChunk(const CTerrain* t, TrnCoord chunk, const float start[3], const float end[3], const double d[3],
              double t0, double* hit) {
    const TrnChunkBox box = TrnGetChunkBounds(t, chunk);
    // Rejects by the chunk's bounds, heights included, before any cell is visited. A segment
    // passing high above the ground costs only these comparisons.
    const float lowZ = std::fmin(start[2], end[2]), highZ = std::fmax(start[2], end[2]);
    if (highZ < box.zLow || lowZ > box.zHigh || std::fmax(start[0], end[0]) < box.x0 ||
        std::fmin(start[0], end[0]) > box.x1 || std::fmax(start[1], end[1]) < box.y0 ||
        std::fmin(start[1], end[1]) > box.y1)
        return false;
    CGridWalker cells;
    cells.Init({box.x0, box.y0, box.x1, box.y1}, TRN_CHUNK_CELLS, TRN_CHUNK_CELLS);
    if (!cells.BeginSegment({start[0], start[1]}, {end[0], end[1]}))
        return false;
    // Cells come in order along the segment, so the first one hit holds the nearest hit and the
    // walk can stop. hit is left alone on a miss, which TrnIntersectSegment relies on.
    do {
        if (HitCell(t, chunk.x * TRN_CHUNK_CELLS + cells.m_column, chunk.y * TRN_CHUNK_CELLS + cells.m_row, start, d,
                    t0, hit))
            return true;
    } while (cells.Step());
    return false;
}

}  // namespace

void TrnDecalFree() {
    s_decal.Clear();
}

TrnVertexRect TrnQueryChunkRect(const CTerrain* terrain, const TrnRect& worldRect) {
    TrnCheckClient(terrain);
    TrnRect r = worldRect;
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1) ||
        !ClipToMap(terrain, &r))
        return {0, 0, 0, 0};
    const TrnVertexRect c = ChunksUnder(terrain, r);
    const TrnVertexRect& a = terrain->update.activeRect;
    // Ranges that do not overlap come out reversed: columns 2..5 against 6..9 give 6..5. They are
    // returned as all zeros, so callers see one form of empty rect.
    const TrnVertexRect alive{std::max(c.x0, a.x0), std::max(c.y0, a.y0), std::min(c.x1, a.x1), std::min(c.y1, a.y1)};
    return alive.x0 < alive.x1 && alive.y0 < alive.y1 ? alive : TrnVertexRect{0, 0, 0, 0};
}

void TrnQueryDecalCircle(CTerrain* terrain, const MathCircle& circle, HGrGeoset* geoset, u32* key, u32* changed) {
    TrnCheckClient(terrain);
    s_decal.Truncate(0);
    s_decalFull = false;
    const float r = circle.radius;
    TrnRect bounds{circle.x - r, circle.y - r, circle.x + r, circle.y + r};
    // Written as !(r > 0) to refuse zero and negative radii alike. Any refusal drops the old decal
    // and reports a change, even if there was no geoset before.
    if (!TrnFinite(circle) || !(r > 0) || !ClipToMap(terrain, &bounds)) {
        DropDecal(geoset, key, changed);
        return;
    }
    // The clipped bounds only choose the chunks; the shape keeps the full circle, so its outline
    // is not cut at the map's edge.
    CollectDecal(terrain, bounds, CircleShape(circle));
    FinishDecal(geoset, key, changed);
}

void TrnQueryDecalQuad(CTerrain* terrain, const float corners[4][2], HGrGeoset* geoset, u32* key, u32* changed) {
    TrnCheckClient(terrain);
    s_decal.Truncate(0);
    s_decalFull = false;
    TrnRect bounds{INFINITY, INFINITY, -INFINITY, -INFINITY};
    bool finite = true;
    for (u32 k = 0; k < 4; ++k) {
        // Gathered separately, because fmin and fmax would skip a NaN corner and leave bounds that
        // look valid.
        finite &= std::isfinite(corners[k][0]) && std::isfinite(corners[k][1]);
        bounds.x0 = std::fmin(bounds.x0, corners[k][0]), bounds.x1 = std::fmax(bounds.x1, corners[k][0]);
        bounds.y0 = std::fmin(bounds.y0, corners[k][1]), bounds.y1 = std::fmax(bounds.y1, corners[k][1]);
    }
    if (!finite || !ClipToMap(terrain, &bounds)) {
        DropDecal(geoset, key, changed);
        return;
    }
    CollectDecal(terrain, bounds, QuadShape(corners));
    FinishDecal(geoset, key, changed);
}

void TrnQueryNormal(const CTerrain* terrain, float x, float y, float normal[3]) {
    TrnCheckClient(terrain);
    // Written first, so the caller has a usable normal even when the position is not finite.
    TrnUpNormal(normal);
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    const TrnRect& m = terrain->rect;
    const float cell = (float)TRN_XY_DIST;
    x = std::fmin(std::fmax(x, m.x0), m.x1);
    y = std::fmin(std::fmax(y, m.y0), m.y1);
    // A point on the right edge of a map 10 cells wide gives 10; limited to 9, it reads heights 9
    // and 10 and stays in the grid. Rows work the same way.
    const u32 i = std::min(MathFloorU((x - m.x0) / cell), terrain->dims.x - 1);
    const u32 j = std::min(MathFloorU((m.y1 - y) / cell), terrain->dims.y - 1);
    const MathVec3 tl = TrnGridPoint(terrain, i, j);
    const float TL = tl.z, TR = *GridFloat(terrain->mapMgr.heights, i + 1, j);
    const float BL = *GridFloat(terrain->mapMgr.heights, i, j + 1), BR = *GridFloat(terrain->mapMgr.heights, i + 1, j + 1);
    const float dx = x - tl.x, dy = tl.y - y;
    // The same two planes as in HitCell; a point exactly on the diagonal takes the upper triangle.
    const GrVec3 n = dx + dy > cell ? GrVec3{(BR - BL) * cell, (TR - BR) * cell, -cell * cell}
                                    : GrVec3{(TR - TL) * cell, (TL - BL) * cell, -cell * cell};
    const GrVec3 unit = GrVecNormalizeFast(n);
    normal[0] = unit.x, normal[1] = unit.y, normal[2] = unit.z;
}

void TrnQueryAverageNormal(const CTerrain* terrain, const MathCircle& circle, float normal[3]) {
    TrnCheckClient(terrain);
    TrnUpNormal(normal);
    if (!TrnFinite(circle))
        return;
    ASSERTMSG(circle.radius >= 0, "circle.radius >= 0");
    if (circle.radius < AVERAGE_MIN_RADIUS) {
        TrnQueryNormal(terrain, circle.x, circle.y, normal);
        return;
    }
    const float r = circle.radius, cell = (float)TRN_XY_DIST;
    TrnRect bounds{circle.x - r, circle.y - r, circle.x + r, circle.y + r};
    // A circle wholly off the map keeps the up normal, whereas smaller ones go through
    // TrnQueryNormal, which moves the point to the map's edge.
    if (!ClipToMap(terrain, &bounds))
        return;
    const TrnRect& m = terrain->rect;
    // Turns distances from the map's left or top edge into grid points that have neighbours on
    // both sides. The first is at least 1 because the loop reads i - 1; the end is exclusive and
    // at most cells - 1, so i + 1 stays in the grid.
    auto range = [](float low, float high, u32 cells, u32* first, u32* end) {
        *first = std::max(MathFloorU(low / (float)TRN_XY_DIST), 1u);
        *end = std::min(MathCeilU(high / (float)TRN_XY_DIST), cells);
        *end -= *end == cells;
    };
    u32 x0, x1, y0, y1;
    range(bounds.x0 - m.x0, bounds.x1 - m.x0, terrain->dims.x, &x0, &x1);
    range(m.y1 - bounds.y1, m.y1 - bounds.y0, terrain->dims.y, &y0, &y1);
    const float r2 = r * r, flat = 2 * cell * 2 * cell;  // the central differences span two cells
    GrVec3 sum{0, 0, 0};
    for (u32 j = y0; j < y1; ++j) {
        for (u32 i = x0; i < x1; ++i) {
            const MathVec3 p = TrnGridPoint(terrain, i, j);
            // The weight falls from 1 at the centre to 0 on the rim: half a radius away it is 1 -
            // 0.25 = 0.75. Points of the bounding square outside the circle come out negative and
            // are skipped.
            const float dx = p.x - circle.x, dy = p.y - circle.y, w = 1 - (dx * dx + dy * dy) / r2;
            if (w < 0)
                continue;
            const float hl = *GridFloat(terrain->mapMgr.heights, i - 1, j), hr = *GridFloat(terrain->mapMgr.heights, i + 1, j);
            const float hu = *GridFloat(terrain->mapMgr.heights, i, j - 1), hd = *GridFloat(terrain->mapMgr.heights, i, j + 1);
            const GrVec3 n{2 * cell * (hr - hl), 2 * cell * (hu - hd), -flat};
            // Brings the normal to unit length before weighting, so that steep ground does not
            // count for more than flat ground.
            const float scale = w * MathFastRsqrt(n.x * n.x + n.y * n.y + flat * flat);
            sum.x += n.x * scale, sum.y += n.y * scale, sum.z += n.z * scale;
        }
    }
    // Each term has a z of 0 or less, so this is true only when no point added any weight; the up
    // normal then stands.
    if (!(sum.z < 0))
        return;
    const GrVec3 unit = GrVecNormalizeFast(sum);
    normal[0] = unit.x, normal[1] = unit.y, normal[2] = unit.z;
}

bool TrnIntersectSegment(const CTerrain* terrain, const float start[3], const float end[3], float t0, float* t) {
    TrnCheckClient(terrain);
    for (u32 k = 0; k < 3; ++k)
        if (!std::isfinite(start[k]) || !std::isfinite(end[k]))
            return false;
    if (start[0] == end[0] && start[1] == end[1] && start[2] == end[2])
        return false;
    const double d[3] = {(double)end[0] - start[0], (double)end[1] - start[1], (double)end[2] - start[2]};
    const TrnRect& m = terrain->rect;
    // The plane z = 0 under ground that never lies below it, hit from above inside the map.
    double plane = INFINITY;
    // With z growing downwards, this asks for a falling segment that starts at or above the plane
    // and ends at or below it. From z = -30 to 10 the hit is 30 / 40 = 0.75.
    if ((terrain->mapFlags & MAP_FLAG_GROUND_PLANE) && d[2] > 0 && start[2] <= 0 && end[2] >= 0) {
        const double hit = -start[2] / d[2];
        const double x = start[0] + hit * d[0], y = start[1] + hit * d[1];
        if (hit >= t0 && x >= m.x0 && x <= m.x1 && y >= m.y0 && y <= m.y1)
            plane = hit;
    }
    double hit = INFINITY;
    CGridWalker chunks;
    chunks.Init({m.x0, m.y0, m.x1, m.y1}, terrain->chunkDims.x, terrain->chunkDims.y);
    if (chunks.BeginSegment({start[0], start[1]}, {end[0], end[1]})) {
        // Chunks also come in order along the segment, so the first hit ends the walk. hit stays
        // INFINITY if there is none.
        do {
            if (HitChunk(terrain, {chunks.m_column, chunks.m_row}, start, end, d, t0, &hit))
                break;
        } while (chunks.Step());
    }
    // The nearer of ground and plane wins. t is a fraction of the segment, not a distance, and is
    // written only on success.
    hit = std::min(hit, plane);
    if (hit == INFINITY)
        return false;
    *t = (float)hit;
    return true;
}
