// The ground's altitude under a disc, measured on the full-resolution grid or on the
// triangulation the alive chunks draw; the ray and segment entry points; the light under a point;
// and the small conversions between world positions and the terrain's grid.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

// A disc of radius 0 would have an empty bounding square, which TrnCircleToRect asserts against
// and reports as a miss; raising the radius to 1 lets a bare point find its ground.
constexpr float MIN_RADIUS = 1.0f;
constexpr float RAY_LIMIT = 40000.0f;
constexpr u32 MAP_FLAG_GROUND_PLANE = 0x1;
constexpr u32 FULL_LIGHT_ALPHA = 255;

// The nearest integer (ties to even, as the program's rounding), held within +-2^40.
i64 Nearest(float v) {
    const double limit = 1099511627776.0;
    // The clamp keeps the cast to i64 defined: infinities stop at the limit, and a NaN, which fmin
    // drops in favour of its other argument, becomes +2^40. Ties to even turn 0.5 into 0 and 1.5
    // into 2.
    return (i64)std::fmax(-limit, std::fmin(limit, (double)std::nearbyint(v)));
}

u32 ClampU32(i64 v, u32 high) {
    return v < 0 ? 0 : v > (i64)high ? high : (u32)v;
}

// What a disc found: the highest ground, whether anything was touched, the normals' sum.
struct Found {
    // Smaller z is higher, so the search keeps a minimum; infinity loses to the first finite
    // height.
    float altitude = INFINITY;
    bool touched = false;
    MathVec3 normals{0, 0, 0};
};

// Merges one triangle into the result; its corners are relative to the disc's centre. The height
// is updated inside TrnTriangleUnderDisc, and the unit normal is added on request, so a triangle
// counts equally whatever its area or the share of it under the disc.
void AddTriangle(const MathVec3 v[3], float r, Found* found, bool normals) {
    if (!TrnTriangleUnderDisc(v, r, &found->altitude))
        return;
    found->touched = true;
    if (!normals)
        return;
    const MathVec3 a{v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z};
    const MathVec3 b{v[2].x - v[0].x, v[2].y - v[0].y, v[2].z - v[0].z};
    MathVec3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    // The length takes a negative sign when n.z is positive, so the division below also turns the
    // normal upward (negative z) whichever way the corners wind. A flat cell's upper triangle has
    // edges (96, 0, 0) and (0, -96, 0), giving n = (0, 0, -9216), length 9216 and normal (0, 0,
    // -1).
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) * (n.z > 0 ? -1.0f : 1.0f);
    // A triangle without area has no normal, and dividing by its zero length would spoil the sum.
    if (!(length != 0))
        return;
    found->normals.x += n.x / length, found->normals.y += n.y / length, found->normals.z += n.z / length;
}

// Moves x and y so that the disc's centre is the origin, as TrnTriangleUnderDisc expects; z stays
// the world height.
MathVec3 Relative(const CTerrain* t, u32 gx, u32 gy, const MathCircle& c) {
    const MathVec3 p = TrnGridPoint(t, gx, gy);
    return {p.x - c.x, p.y - c.y, p.z};
}

// Both triangles of every cell of the rect.
void AddCells(const CTerrain* t, const TrnVertexRect& cells, const MathCircle& c, float r, Found* found,
              bool normals) {
    for (u32 j = cells.y0; j < cells.y1; ++j) {
        for (u32 i = cells.x0; i < cells.x1; ++i) {
            // The corners reach one vertex past the cell, so an end of W or H reads the last
            // vertex column or row. The two triangles share the diagonal from tr to bl.
            const MathVec3 tl = Relative(t, i, j, c), tr = Relative(t, i + 1, j, c);
            const MathVec3 bl = Relative(t, i, j + 1, c), br = Relative(t, i + 1, j + 1, c);
            const MathVec3 upper[3] = {tl, tr, bl}, lower[3] = {tr, br, bl};
            AddTriangle(upper, r, found, normals);
            AddTriangle(lower, r, found, normals);
        }
    }
}

// Whether the disc reaches the square of `size` grid points whose top-left is grid point (gx, gy).
bool DiscMeetsSquare(const CTerrain* t, u32 gx, u32 gy, u32 size, const MathCircle& c, float r) {
    const float left = t->rect.x0 + (float)(TRN_XY_DIST * gx), right = left + (float)(TRN_XY_DIST * size);
    const float top = t->rect.y1 - (float)(TRN_XY_DIST * gy), bottom = top - (float)(TRN_XY_DIST * size);
    // The distance from the centre to the nearest point of the square, per axis, and 0 on an axis
    // where the centre lies within it. With dx 3, dy 0 and radius 5, 9 <= 25 meets; mere touching
    // counts too.
    const float dx = c.x < left ? left - c.x : c.x > right ? c.x - right : 0;
    const float dy = c.y < bottom ? bottom - c.y : c.y > top ? c.y - top : 0;
    return dx * dx + dy * dy <= r * r;
}

// The drawn triangles of an alive chunk under the disc.
void AddDrawn(const CTerrain* t, const Chunk* chunk, const MathCircle& c, float r, Found* found) {
    const LodTables& lod = TrnLodTables();
    const CChunkBox& map = *chunk->drawn;
    // The box and corner tables count grid points from the chunk's own corner; this offset makes
    // them terrain grid points. Chunk (2, 1) starts at (64, 32).
    const u32 ox = chunk->coord.x * TRN_CHUNK_CELLS, oy = chunk->coord.y * TRN_CHUNK_CELLS;
    TrnWalkBoxes([&](u32 box) { return TrnChunkBoxIsSplit(map, box); },
                 [&](u32 box, bool split) {
                     if (!DiscMeetsSquare(t, ox + lod.boxX[box], oy + lod.boxY[box], lod.boxSize[box], c, r))
                         return false;
                     if (split)
                         return true;
                     TrnWalkTriangles(map, box, [&](u32 node, bool nodeSplit) {
                         MathVec3 v[3];
                         for (u32 k = 0; k < 3; ++k) {
                             u32 p[2];
                             TrnTriCorner(box, node, k, p);
                             v[k] = Relative(t, ox + p[0], oy + p[1], c);
                         }
                         // A split triangle is not drawn itself, so its heights must not enter the
                         // result: the null altitude makes this a pure touch test that decides
                         // whether its parts are worth visiting.
                         if (nodeSplit)
                             return TrnTriangleUnderDisc(v, r, nullptr);
                         AddTriangle(v, r, found, false);
                         return false;
                     });
                     return false;
                 });
}

// Ground below z = 0 with the ground plane, and what a disc that touched nothing answers.
bool Answer(const CTerrain* t, const Found& found, float* altitude, float normal[3]) {
    // Positive z is below the plane. An untouched disc still holds infinity and so passes this
    // test too: with the ground plane, a disc that got as far as here is answered with 0 and true.
    if ((t->mapFlags & MAP_FLAG_GROUND_PLANE) && found.altitude > 0) {
        *altitude = 0;
        TrnUpNormal(normal);
        return true;
    }
    if (!found.touched) {
        *altitude = 0;
        TrnUpNormal(normal);
        return false;
    }
    *altitude = found.altitude;
    // The summed unit normals are scaled back to length 1, so a caller asking for a normal must
    // have gathered them with AddTriangle's normals flag on.
    if (normal) {
        const MathVec3& n = found.normals;
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        normal[0] = n.x / length, normal[1] = n.y / length, normal[2] = n.z / length;
    }
    return true;
}

}  // namespace

// Rows run downward, so y falls as gy grows: with the rect's top-left at (0, 3072), grid point (2,
// 3) lies at (192, 2784).
MathVec3 TrnGridPoint(const CTerrain* terrain, u32 gx, u32 gy) {
    return {terrain->rect.x0 + (float)(TRN_XY_DIST * gx), terrain->rect.y1 - (float)(TRN_XY_DIST * gy),
            *GridFloat(terrain->mapMgr.heights, gx, gy)};
}

// The point is outside when it lies left of one edge and right of another. That works for either
// winding, and a cross product of 0 counts for neither side, so points on an edge are inside.
// Heights are ignored.
bool TrnPointInTriangle2(const MathVec3 v[3], float x, float y) {
    bool negative = false, positive = false;
    for (u32 k = 0; k < 3; ++k) {
        const MathVec3 &a = v[k], &b = v[(k + 1) % 3];
        const float cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        negative |= cross < 0, positive |= cross > 0;
    }
    return !(negative && positive);
}

// Finds the smallest z of the part of the triangle under a disc centred on the origin. Height is
// linear over the triangle, so the extreme lies at a corner inside the disc, where an edge crosses
// the rim, or at the plane's highest rim point. The result is merged by minimum into *altitude,
// which must therefore hold a value beforehand, such as the infinity in Found.
bool TrnTriangleUnderDisc(const MathVec3 v[3], float r, float* altitude) {
    const float r2 = r * r;
    bool touched = false;
    float best = INFINITY;
    auto candidate = [&](float z) {
        touched = true;
        best = z < best ? z : best;
    };
    u32 inside = 0;
    for (u32 k = 0; k < 3; ++k) {
        if (v[k].x * v[k].x + v[k].y * v[k].y < r2) {
            candidate(v[k].z);
            ++inside;
        }
    }
    for (u32 k = 0; k < 3; ++k) {
        const MathVec3 &p = v[k], &q = v[(k + 1) % 3];
        const float dx = q.x - p.x, dy = q.y - p.y;
        // Solves |p + t (q - p)|^2 = r^2 as a t^2 + b t + c = 0. For r = 1 and an edge from (-2,
        // 0) to (2, 0), a = 16, b = -16 and c = 3, so t is 0.25 and 0.75; with z running from 0 to
        // -8 the candidates are -2 and -6.
        const float a = dx * dx + dy * dy, b = 2 * (p.x * dx + p.y * dy), c = p.x * p.x + p.y * p.y - r2;
        const float disc = b * b - 4 * a * c;
        // Skips an edge with no horizontal length, which would divide by zero, and one whose line
        // misses the disc.
        if (!(a > 0) || !(disc >= 0))
            continue;
        const float s = std::sqrt(disc);
        for (const float t : {(-b - s) / (2 * a), (-b + s) / (2 * a)})
            if (t >= 0 && t <= 1)
                candidate(p.z + t * (q.z - p.z));
    }
    // With no corner inside and no edge crossing the rim, the disc lies wholly inside or wholly
    // outside the triangle, so testing its centre settles which. The height then comes from the
    // plane step below.
    if (!touched && TrnPointInTriangle2(v, 0, 0))
        touched = true;
    if (!touched || !altitude)
        return touched;
    // With all three corners inside, the whole triangle is inside the disc and its highest point
    // is a corner already considered.
    if (inside < 3) {
        // The plane's highest point on the rim lies along its horizontal gradient.
        const MathVec3 a{v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z};
        const MathVec3 b{v[2].x - v[0].x, v[2].y - v[0].y, v[2].z - v[0].z};
        const MathVec3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        // A triangle that is upright or has no area gives no height per x and y, and n.z is the
        // divisor below.
        if (n.z != 0) {
            // (gx, gy) is the change of z per unit of x and y, and highest ground lies against it.
            // For gradient (3, 4) and r = 1, g is 5 and the rim point (-0.6, -0.8) lies 5 above
            // the centre's height. It counts only if it falls within the triangle.
            const float gx = -n.x / n.z, gy = -n.y / n.z, g = std::sqrt(gx * gx + gy * gy);
            const float centreZ = v[0].z - gx * v[0].x - gy * v[0].y;
            if (g == 0)
                candidate(v[0].z);
            else if (TrnPointInTriangle2(v, -gx / g * r, -gy / g * r))
                candidate(centreZ - g * r);
        }
    }
    *altitude = best < *altitude ? best : *altitude;
    return true;
}

void TrnGetElementSize(u32 element, float size[2]) {
    switch (element) {
        case 0:
            size[0] = size[1] = (float)TRN_CHUNK_WORLD_SIZE;
            break;
        case 1:
            size[0] = size[1] = (float)TRN_XY_DIST;
            break;
        default:
            size[0] = size[1] = 0;
            ASSERTMSG(false, "No valid case for switch variable 'element'");
    }
}

TrnVertexRect TrnGetVertexBounds(const CTerrain* terrain) {
    ASSERTMSG(terrain, "terrain");
    return {0, 0, terrain->dims.x + 1, terrain->dims.y + 1};
}

// The circle must be finite: fmax and fmin drop a NaN, so a NaN centre would seem to cover the
// whole terrain. The altitude queries test for this first. The output rects are written only on
// success.
bool TrnCircleToRect(const CTerrain* terrain, const MathCircle& circle, TrnVertexRect* vertexRect,
                     TrnVertexRect* chunkRect) {
    ASSERTMSG(circle.radius != 0, "circle.radius");
    const TrnRect& m = terrain->rect;
    const float r = circle.radius;
    const float xlo = std::fmax(circle.x - r, m.x0), xhi = std::fmin(circle.x + r, m.x1);
    const float ylo = std::fmax(circle.y - r, m.y0), yhi = std::fmin(circle.y + r, m.y1);
    // A square that merely touches the terrain's edge clips to zero width or height and is a miss.
    if (!(xlo < xhi) || !(ylo < yhi))
        return false;
    const float cell = (float)TRN_XY_DIST;
    *vertexRect = {std::min(MathFloorU((xlo - m.x0) / cell), terrain->dims.x),
                   std::min(MathFloorU((m.y1 - yhi) / cell), terrain->dims.y),
                   std::min(MathCeilU((xhi - m.x0) / cell), terrain->dims.x),
                   std::min(MathCeilU((m.y1 - ylo) / cell), terrain->dims.y)};
    // Ends are exclusive, so the chunk end rounds up: a cell end of 32 gives chunk end 1, and 33
    // gives 2.
    const u32 shift = CHUNK_SIZE_LOG2, round = TRN_CHUNK_CELLS - 1;
    *chunkRect = {vertexRect->x0 >> shift, vertexRect->y0 >> shift, (vertexRect->x1 + round) >> shift,
                  (vertexRect->y1 + round) >> shift};
    return true;
}

bool TrnGetVertexRect(const CTerrain* terrain, const TrnRect& worldRect, u32 alignment, TrnVertexRect* vertexRect,
                      TrnCoord* centre, TrnCoord* count) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(vertexRect, "vertexRect");
    ASSERTMSG(alignment && !(alignment & (alignment - 1)), "MathBitCount(alignment) == 1");
    *vertexRect = {0, 0, 0, 0};
    const TrnRect& w = worldRect;
    if (!std::isfinite(w.x0) || !std::isfinite(w.y0) || !std::isfinite(w.x1) || !std::isfinite(w.y1)) {
        if (centre)
            *centre = {0, 0};
        if (count)
            *count = {0, 0};
        return false;
    }
    ASSERTMSG(w.x1 >= w.x0, "worldRect.x1 >= worldRect.x0");
    ASSERTMSG(w.y1 >= w.y0, "worldRect.y1 >= worldRect.y0");
    const TrnRect& m = terrain->rect;
    const float cell = (float)TRN_XY_DIST;
    const float hx = (w.x1 - w.x0) / 2, hy = (w.y1 - w.y0) / 2;
    // The centre snaps to multiples of 96 in world coordinates while the size is kept. A rect from
    // x 10 to 210 has its centre at 110, which snaps to 96, so it becomes -4 to 196.
    const float cx = cell * (float)Nearest((w.x0 + hx) / cell), cy = cell * (float)Nearest((w.y0 + hy) / cell);
    float left = cx - hx, right = cx + hx, bottom = cy - hy, top = cy + hy;
    // Both are taken before clipping and are filled even when the function then returns false. The
    // count adds 1 because both end vertices belong: -4 to 196 rounds to vertices 0 to 2, three in
    // all.
    if (count)
        *count = {ClampU32(Nearest(right / cell) - Nearest(left / cell) + 1, UINT32_MAX),
                  ClampU32(Nearest(top / cell) - Nearest(bottom / cell) + 1, UINT32_MAX)};
    if (centre)
        *centre = {ClampU32(Nearest((cx - m.x0) / cell), terrain->dims.x),
                   ClampU32(Nearest((m.y1 - cy) / cell), terrain->dims.y)};
    left = std::fmax(left, m.x0), right = std::fmin(right, m.x1);
    bottom = std::fmax(bottom, m.y0), top = std::fmin(top, m.y1);
    if (left > right || bottom > top)
        return false;
    // Clipping has made every difference non-negative, so the casts hold. Top and bottom swap
    // because rows run downward, and the added 1 makes the end exclusive.
    TrnVertexRect r{(u32)Nearest((left - m.x0) / cell), (u32)Nearest((m.y1 - top) / cell),
                    (u32)Nearest((right - m.x0) / cell) + 1, (u32)Nearest((m.y1 - bottom) / cell) + 1};
    if (alignment > 1) {
        const u32 mask = alignment - 1;
        r.x0 &= ~mask, r.y0 &= ~mask;
        // Aligned ends stop at the cell count W or H, where the unaligned ends may reach W + 1 or
        // H + 1. A rect lying on the last vertex column alone can thus become empty, which the
        // final test reports.
        r.x1 = std::min((r.x1 + mask) & ~mask, terrain->dims.x);
        r.y1 = std::min((r.y1 + mask) & ~mask, terrain->dims.y);
    }
    *vertexRect = r;
    return r.x0 < r.x1 && r.y0 < r.y1;
}

bool TrnWorldToVertex(const CTerrain* terrain, float x, float y, TrnCoord* vertex) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(vertex, "coord");
    const float cell = (float)TRN_XY_DIST, half = cell / 2;
    const float dx = x - terrain->rect.x0, dy = terrain->rect.y1 - y;
    // The negated comparisons also refuse a NaN. The lower bound may include -half because -0.5
    // rounds to 0; the upper bound is exclusive because W + 0.5 could round to W + 1.
    if (!(dx >= -half) || !(dy >= -half) || !(dx < cell * (float)terrain->dims.x + half) ||
        !(dy < cell * (float)terrain->dims.y + half))
        return false;
    *vertex = {(u32)Nearest(dx / cell), (u32)Nearest(dy / cell)};
    return true;
}

bool TrnQueryAltitude(const CTerrain* terrain, const MathCircle& circle, float* altitude, float normal[3]) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(altitude, "altitude");
    *altitude = 0;
    // The outputs get the miss answer first, so the early returns below need not set them. A disc
    // off the terrain returns there, before the ground plane in Answer can apply.
    TrnUpNormal(normal);
    if (!TrnFinite(circle))
        return false;
    ASSERTMSG(circle.radius >= 0, "circle.radius >= 0");
    const MathCircle c{circle.x, circle.y, std::fmax(circle.radius, MIN_RADIUS)};
    TrnVertexRect cells, chunks;
    if (!TrnCircleToRect(terrain, c, &cells, &chunks))
        return false;
    Found found;
    AddCells(terrain, cells, c, c.radius, &found, normal != nullptr);
    return Answer(terrain, found, altitude, normal);
}

bool TrnQueryAltitudeLod(CTerrain* terrain, const MathCircle& circle, float* altitude) {
    TrnCheckClient(terrain);
    ASSERTMSG(altitude, "altitude");
    *altitude = 0;
    if (!TrnFinite(circle))
        return false;
    ASSERTMSG(circle.radius >= 0, "circle.radius >= 0");
    const MathCircle c{circle.x, circle.y, std::fmax(circle.radius, MIN_RADIUS)};
    TrnVertexRect cells, chunks;
    if (!TrnCircleToRect(terrain, c, &cells, &chunks))
        return false;
    // The chunks' pending work first: finishing one may send splits to another.
    Chunk* chunk;
    TrnCoord at;
    for (CChunkRectIter it(&terrain->chunkMgr, chunks); it.Next(&chunk, &at);)
        if (chunk)
            TrnCompleteChunk(terrain, chunk, QUERY_BUDGET_BASE);
    // A second pass, begun once every chunk's work is finished, so that no chunk is measured
    // before a neighbour's splits reach it. One Found collects drawn triangles and grid cells
    // alike.
    Found found;
    for (CChunkRectIter it(&terrain->chunkMgr, chunks); it.Next(&chunk, &at);) {
        if (chunk) {
            AddDrawn(terrain, chunk, c, c.radius, &found);
            continue;
        }
        const u32 x0 = at.x * TRN_CHUNK_CELLS, y0 = at.y * TRN_CHUNK_CELLS;
        // Limits the cells to this chunk so that alive neighbours are not also measured on the
        // grid. Cells 30 to 40 in chunk column 1 become 32 to 40.
        const TrnVertexRect inChunk{std::max(cells.x0, x0), std::max(cells.y0, y0),
                                    std::min(cells.x1, x0 + TRN_CHUNK_CELLS), std::min(cells.y1, y0 + TRN_CHUNK_CELLS)};
        AddCells(terrain, inChunk, c, c.radius, &found, false);
    }
    return Answer(terrain, found, altitude, nullptr);
}

bool TrnQueryRay(const CTerrain* terrain, const float origin[3], const float direction[3], float* distance) {
    ASSERTMSG(terrain, "terrain");
    // The distance counts multiples of the direction vector. An incoming 100,000 is searched as
    // 40,000, and a hit at t = 0.25 returns 10,000; on a miss the caller's value stays unchanged.
    const float limited = std::fmin(*distance, RAY_LIMIT);
    if (!(limited > 0))
        return false;
    const float end[3] = {origin[0] + direction[0] * limited, origin[1] + direction[1] * limited,
                          origin[2] + direction[2] * limited};
    float t;
    if (!TrnIntersectSegment(terrain, origin, end, 0, &t))
        return false;
    *distance = t * limited;
    return true;
}

bool TrnQuerySegment(const CTerrain* terrain, const float a[3], const float b[3], float* fraction) {
    return TrnIntersectSegment(terrain, a, b, 0, fraction);
}

// The caller owns the returned handle and must close it. The level is written only when a texture
// is returned, and the vertex must be below W and H, so the last vertex row and column are not
// accepted.
HGrTexture TrnGetChunkLightTexture(const CTerrain* terrain, TrnCoord vertex, u32* level) {
    ASSERTMSG(vertex.x < terrain->dims.x && vertex.y < terrain->dims.y,
              "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    const CChunkMgr& mgr = terrain->chunkMgr;
    // The grid is row-major by chunk: vertex (70, 40) in a grid 10 chunks wide is entry 1 x 10 + 2
    // = 12. An entry is null where no chunk is alive.
    const Chunk* chunk = mgr.m_grid[vertex.y / TRN_CHUNK_CELLS * mgr.m_gridDims.x + vertex.x / TRN_CHUNK_CELLS];
    const void* texture = chunk ? chunk->handles[CHUNK_HANDLE_PENDING_TEXTURE] : nullptr;
    if (!texture)
        return nullptr;
    *level = chunk->texLevel;
    return (HGrTexture)HandleDuplicate(texture);
}

bool TrnQueryFullLight(const CTerrain* terrain, float x, float y) {
    ASSERTMSG(terrain, "terrain");
    const TrnRect& m = terrain->rect;
    if (!(x >= m.x0 && x <= m.x1 && y >= m.y0 && y <= m.y1))
        return false;
    const float size = (float)TRN_CHUNK_WORLD_SIZE;
    const float u = (x - m.x0) / size, v = (m.y1 - y) / size;
    // A point exactly on the right or bottom edge divides to the chunk count itself, so it is held
    // to the last chunk.
    const u32 cx = std::min(MathFloorU(u), terrain->chunkDims.x - 1), cy = std::min(MathFloorU(v), terrain->chunkDims.y - 1);
    u32 level = 0;
    const HGrTexture texture = TrnGetChunkLightTexture(terrain, {cx * TRN_CHUNK_CELLS, cy * TRN_CHUNK_CELLS}, &level);
    if (!texture)
        return false;
    const float uv[2] = {u - (float)cx, v - (float)cy};
    // The test on level keeps the unsigned 2 - level from wrapping: levels 0, 1, 2 and 3 give 2,
    // 1, 0 and 0.
    const u32 alpha = GrTextureSampleAlpha(texture, uv, level > 1 ? 0 : 2 - level);
    // Closes the duplicate that TrnGetChunkLightTexture made; without this each query would leave
    // a handle open.
    HandleClose(texture);
    return alpha == FULL_LIGHT_ALPHA;
}

void TrnAppendPolyline(const MathVec3* points, u32 count, TArray<MathVec3>* vertices) {
    constexpr float MERGE = 0.1f;
    for (u32 i = 0; i < count; ++i) {
        // Each point is compared with its successor in the input, not with the last point kept, so
        // a run of close points shrinks to its final one: x values 0, 0.05, 0.1 and 5 keep 0.1 and
        // 5.
        if (count > 2 && i + 1 < count) {
            const MathVec3 &p = points[i], &q = points[i + 1];
            if (std::fabs(p.x - q.x) <= MERGE && std::fabs(p.y - q.y) <= MERGE && std::fabs(p.z - q.z) <= MERGE)
                continue;
        }
        vertices->Add(points[i]);
    }
}
