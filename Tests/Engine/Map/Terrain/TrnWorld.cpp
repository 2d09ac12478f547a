/*
 * Builds terrains for the map tests, moves the view over them and reads the resulting geometry
 * back to judge it. Builder and Field make a terrain that the fixture owns until TearDown, and
 * MoveTo updates it and drains its queues, which has to happen before the drawing is examined.
 * CheckDrawing then turns vertex buffers into triangles on the integer height grid, decodes the
 * same triangles from the chunk's split bits and compares the two. DrawnGround takes the same
 * triangles into world units, for distance and height queries at a point.
 */
#include "Tests/Engine/Map/Terrain/TrnWorld.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Map/MapInt.h"
#include "Kx/Main/MainWire.h"
#include "Tools/ContentBuilder/CbTerrain.h"

using namespace ITerrain;

namespace TrnTest {

// Sorting the corners discards winding and starting corner, so the same triangle from two sources
// compares equal. The result is fit for comparison only.
GridTri Canonical(GridTri t) {
    std::sort(t.begin(), t.end());
    return t;
}

void TrnWorld::SetUp() {
    MapVisSetAllVisible();
    MainWireGraphicsCore();
    GrDeviceSetDefault(m_device.Get());
}

// Terrains are destroyed while the material slots and module procs are still set, and the list is
// emptied so that no dead pointer stays in the fixture.
void TrnWorld::TearDown() {
    for (CTerrain* t : m_terrains)
        TrnDestroy(t);
    m_terrains.clear();
    GrMaterialSetSlots(nullptr);
    GrSetModuleProcs(nullptr);
}

// Returns null, with a test failure recorded, if creation fails; only a real terrain is kept for
// TearDown, so callers must check the result.
CTerrain* TrnWorld::Builder(u32 cx, u32 cy, u32 seed) {
    CbTerrainParams p;
    p.chunksX = cx, p.chunksY = cy, p.seed = seed;
    const CbTerrain cb = CbTerrainBuild(p);
    // A chunk is 32 cells of 96 units, hence 3072 units a side.
    const TrnMapContext context{{0, 0, 3072.0f * cx, 3072.0f * cy}, 0};
    TArray<u8> bloated;
    EXPECT_TRUE(TrnDataBloat(context, (u32)cb.stripped.size(), cb.stripped.data(), &bloated));
    CTerrain* t = TrnCreate(context, bloated.Count(), bloated.Ptr(), nullptr, 0);
    EXPECT_TRUE(t);
    if (t)
        m_terrains.push_back(t);
    return t;
}

CTerrain* TrnWorld::Field(u32 cx, u32 cy, const std::function<float(u32, u32)>& height) {
    CTerrain* t = TrnCreateDefault({0, 0, 3072.0f * cx, 3072.0f * cy}, 0);
    m_terrains.push_back(t);
    // The bounds are inclusive because there is one more vertex than cells along a side: two
    // chunks give 64 cells and columns 0 to 64.
    for (u32 y = 0; y <= t->dims.y; ++y)
        for (u32 x = 0; x <= t->dims.x; ++x)
            *GridFloat(t->mapMgr.heights, x, y) = height(x, y);
    // The heights were written straight into the map, so the ranges derived from them have to be
    // recomputed over the whole map before an update uses them.
    MapMgrUpdateRanges(&t->mapMgr, {0, 0, cx, cy});
    return t;
}

// Steps the terrain until it has no tasks, no pending installs and no rescan requested. The test
// comes before the step, so an idle terrain is left untouched; the cap turns endless work into a
// failure instead of a hang.
void TrnWorld::Drain(CTerrain* t) {
    for (u32 i = 0; i < 1000; ++i) {
        if (!t->taskMgr.total && !t->update.installs.Count() && !(t->update.flags & UPDATE_RESCAN))
            return;
        TrnUpdateStep(t, 5000);
    }
    ADD_FAILURE() << "the queues never ran dry";
}

void TrnWorld::MoveTo(CTerrain* t, float x, float y) {
    const float focus[3] = {x, y, 0}, eye[3] = {x, y - 600, -900};
    TrnUpdate(t, focus, eye, true);
    Drain(t);
}

namespace {

struct Point {
    i32 x, y;
};

// Twice the signed area of a, b, p: the sign tells the side of line a-b on which p lies, and zero
// means p is on it. The products are widened to 64 bits.
i64 Cross(Point a, Point b, Point p) {
    return (i64)(b.x - a.x) * (p.y - a.y) - (i64)(b.y - a.y) * (p.x - a.x);
}

// Whether p (in the same units) lies strictly inside the triangle.
bool Inside(const Point t[3], Point p) {
    // Both windings are accepted. A point on an edge gives a zero and counts as outside, so two
    // triangles sharing an edge cannot both claim it.
    const i64 u = Cross(t[0], t[1], p), v = Cross(t[1], t[2], p), w = Cross(t[2], t[0], p);
    return (u > 0 && v > 0 && w > 0) || (u < 0 && v < 0 && w < 0);
}

// The rule of the triangle trees: the roots either side of the box's top-right to
// bottom-left diagonal; a node (a, l, r) split at m, the middle of l-r, gives (m, r, a) then
// (m, a, l) at an even depth, (m, a, l) then (m, r, a) at an odd one.
struct TreeNode {
    Point a, l, r;
};

// Walks one triangle tree and appends its leaves. Roots are nodes 0 and 1 and node k has children
// 2k+2 and 2k+3, so 0 leads to 2 and 3, and 1 to 4 and 5. Points stay relative to the box until a
// leaf is written.
void EmitTree(const u8* bits, u32 offset, u32 size, u32 x0, u32 y0, u32 node, u32 depth, TreeNode n,
              std::vector<GridTri>* out) {
    auto has = [&](u32 k) { return bits[(offset + k) >> 3] >> ((offset + k) & 7) & 1; };
    // Fully split, a box holds two triangles per cell, 2 * size * size leaves, with two fewer
    // nodes above them. Size 2 gives 8 leaves and nodes 0 to 5 that may split; size 1 gives none.
    // The limit also keeps midpoints on whole grid points.
    const u32 splittable = 2 * size * size - 2;
    // A split counts only when the bits of both children are set; otherwise the node is drawn
    // whole.
    if (node < splittable && has(2 * node + 2) && has(2 * node + 3)) {
        const Point m{(n.l.x + n.r.x) / 2, (n.l.y + n.r.y) / 2};
        const TreeNode first = depth % 2 ? TreeNode{m, n.a, n.l} : TreeNode{m, n.r, n.a};
        const TreeNode second = depth % 2 ? TreeNode{m, n.r, n.a} : TreeNode{m, n.a, n.l};
        EmitTree(bits, offset, size, x0, y0, 2 * node + 2, depth + 1, first, out);
        EmitTree(bits, offset, size, x0, y0, 2 * node + 3, depth + 1, second, out);
        return;
    }
    auto g = [&](Point p) { return std::array<i32, 2>{(i32)x0 + p.x, (i32)y0 + p.y}; };
    out->push_back({g(n.a), g(n.l), g(n.r)});
}

// Box n's bit (n >= 1) is bit n - 1 after the root's byte.
bool BoxSplit(const u8* map, u32 n) {
    // Boxes of side 32, 16, 8, 4 and 2 number 1 + 4 + 16 + 64 + 256 = 341, so from 341 on a box is
    // a single cell and has no children.
    if (n >= 341)
        return false;
    // All four children must be marked. Box 0 reads bits 0 to 3 of byte 1, and box 1, with
    // children 5 to 8, reads bits 4 to 7 of it.
    for (u32 c = 4 * n + 1; c <= 4 * n + 4; ++c)
        if (!(map[1 + (c - 1) / 8] >> ((c - 1) % 8) & 1))
            return false;
    return true;
}

void EmitBox(const u8* map, u32 box, u32 size, u32 x, u32 y, u32 offset, std::vector<GridTri>* out) {
    if (BoxSplit(map, box)) {
        const u32 c = size / 2;
        // Quarters go left to right, then top to bottom. A box of side c owns 4 * c * c triangle
        // bits, so in a box of 32 quarter 3 starts at cell (16, 16) and bit offset 3072.
        for (u32 k = 0; k < 4; ++k)
            EmitBox(map, 4 * box + 1 + k, c, x + (k & 1) * c, y + (k >> 1) * c, offset + 4 * c * c * k, out);
        return;
    }
    const i32 s = (i32)size;
    // Both roots share the box's bit range, which starts after the box map; their node numbers
    // keep them apart.
    EmitTree(map + BOX_MAP_BYTES, offset, size, x, y, 0, 0, {{0, 0}, {s, 0}, {0, s}}, out);
    EmitTree(map + BOX_MAP_BYTES, offset, size, x, y, 1, 0, {{s, s}, {0, s}, {s, 0}}, out);
}

}  // namespace

// Reads the model's index and vertex buffers back into grid corners. Failures here are non-fatal,
// so the caller still gets the triangles, or an empty list if the geometry is not a geoset.
std::vector<GridTri> DrawnTriangles(const CTerrain* t, HGrModel model) {
    std::vector<GridTri> tris;
    CIGrIdObject* object = GrModelGetSubmodelGeometry(GrModelFromHandle(model), 0);
    const CGrGeoset* geoset = dynamic_cast<const CGrGeoset*>(object);
    EXPECT_TRUE(geoset);
    if (!geoset)
        return tris;
    const GrGeosetData& d = geoset->Data();
    for (u32 i = 0; i + 2 < d.indices.Count(); i += 3) {
        GridTri tri;
        for (u32 k = 0; k < 3; ++k) {
            const u16 v = d.indices[i + k];
            EXPECT_LT(v, d.drawVertexCount ? d.drawVertexCount : d.vertexCount);
            const float* p = reinterpret_cast<const float*>(d.vertices.Ptr() + (size_t)v * d.vertexSize);
            // Grid rows count down from the top edge y1 while world y grows upward. The
            // comparisons below are exact: a vertex must sit right on a grid point and carry that
            // point's stored height.
            const float gx = (p[0] - t->rect.x0) / TRN_XY_DIST, gy = (t->rect.y1 - p[1]) / TRN_XY_DIST;
            tri[k] = {(i32)gx, (i32)gy};
            EXPECT_EQ((float)tri[k][0], gx);
            EXPECT_EQ((float)tri[k][1], gy);
            EXPECT_EQ(p[2], *GridFloat(t->mapMgr.heights, (u32)tri[k][0], (u32)tri[k][1]));
        }
        tris.push_back(tri);
    }
    return tris;
}

// Decodes the triangles from the chunk's own record, starting at box 0, the whole 32-cell square.
// The chunk must have a drawn record.
std::vector<GridTri> RecordTriangles(const Chunk* chunk) {
    std::vector<GridTri> tris;
    EmitBox(chunk->drawn->m_boxMap, 0, 32, chunk->coord.x * 32, chunk->coord.y * 32, 0, &tris);
    return tris;
}

// Needs a drained terrain, since it demands a built and listed chunk throughout the active
// rectangle. Fatal assertions only leave this function, so callers must test HasFatalFailure.
void CheckDrawing(CTerrain* t) {
    TArray<HGrModel> models;
    TrnGetModels(t, 0, &models);
    const std::set<HGrModel> listed(models.begin(), models.end());
    const TrnVertexRect r = t->update.activeRect;
    const u32 w = t->dims.x + 1;
    // One flag per grid vertex of the map, shared by the chunks, so that the edge pass at the end
    // also sees vertices used by a neighbour.
    std::vector<u8> used((size_t)w * (t->dims.y + 1));
    std::map<std::pair<u32, u32>, std::vector<GridTri>> drawn;
    for (u32 cy = r.y0; cy < r.y1; ++cy) {
        for (u32 cx = r.x0; cx < r.x1; ++cx) {
            const Chunk* chunk = TrnChunkLookup(&t->chunkMgr, {cx, cy});
            ASSERT_TRUE(chunk && chunk->FlagTest(CHUNK_FLAG_BUILT)) << cx << "," << cy;
            const HGrModel model = (HGrModel)chunk->handles[CHUNK_HANDLE_MODEL];
            ASSERT_TRUE(model && listed.count(model)) << cx << "," << cy;
            std::vector<GridTri> tris = DrawnTriangles(t, model);
            // Every quarter of every cell (the cell cut by both diagonals) lies in one triangle.
            std::vector<u8> quarters(32 * 32 * 4);
            for (const GridTri& tri : tris) {
                // Scaling by 6 makes the centroids of the cell quarters whole numbers: the top
                // quarter (0,0), (6,0), (3,3) has its centroid at (3,1).
                const Point p6[3] = {{tri[0][0] * 6, tri[0][1] * 6}, {tri[1][0] * 6, tri[1][1] * 6},
                                     {tri[2][0] * 6, tri[2][1] * 6}};
                i32 x0 = tri[0][0], x1 = tri[0][0], y0 = tri[0][1], y1 = tri[0][1];
                for (const auto& v : tri) {
                    x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]);
                    y0 = std::min(y0, v[1]), y1 = std::max(y1, v[1]);
                }
                // Clamping to the chunk keeps the quarter index in bounds even for a stray
                // triangle, which the corner check further down then reports.
                x0 = std::max(x0, (i32)cx * 32), y0 = std::max(y0, (i32)cy * 32);
                x1 = std::min(x1, (i32)cx * 32 + 32), y1 = std::min(y1, (i32)cy * 32 + 32);
                for (i32 gy = y0; gy < y1; ++gy) {
                    for (i32 gx = x0; gx < x1; ++gx) {
                        const u32 i = (u32)gx - cx * 32, j = (u32)gy - cy * 32;
                        const i32 x = gx * 6, y = gy * 6;
                        // Top, right, bottom, left. No row, column or 45-degree line through grid
                        // points meets these centres, so the strict inside test is never a tie for
                        // such edges.
                        const Point centres[4] = {{x + 3, y + 1}, {x + 5, y + 3}, {x + 3, y + 5}, {x + 1, y + 3}};
                        for (u32 q = 0; q < 4; ++q)
                            quarters[(j * 32 + i) * 4 + q] += Inside(p6, centres[q]);
                    }
                }
                for (const auto& v : tri) {
                    ASSERT_TRUE(v[0] >= (i32)cx * 32 && v[0] <= (i32)cx * 32 + 32 && v[1] >= (i32)cy * 32 &&
                                v[1] <= (i32)cy * 32 + 32);
                    used[(size_t)v[1] * w + v[0]] = 1;
                }
            }
            // A count of 0 is a hole and 2 is an overlap.
            for (u32 q = 0; q < quarters.size(); ++q)
                ASSERT_EQ(quarters[q], 1) << "chunk " << cx << "," << cy << " cell " << q / 4 << " quarter " << q % 4;
            // The records hold what the model draws.
            std::vector<GridTri> a, b;
            for (const GridTri& tri : tris)
                a.push_back(Canonical(tri));
            for (const GridTri& tri : RecordTriangles(chunk))
                b.push_back(Canonical(tri));
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b) << "chunk " << cx << "," << cy;
            // Built neighbours point at each other; past the map's border there is none, and no
            // split is kept for one.
            for (u32 d = 0; d < DIRECTIONS; ++d) {
                // Signed 64-bit arithmetic lets chunk 0 step left to -1 instead of wrapping round.
                const i64 nx = (i64)cx + (d == DIR_RIGHT) - (d == DIR_LEFT), ny = (i64)cy + (d == DIR_BOTTOM) - (d == DIR_TOP);
                const Chunk* n = chunk->neighbours[d];
                if (nx < 0 || ny < 0 || nx >= t->chunkDims.x || ny >= t->chunkDims.y) {
                    EXPECT_FALSE(n);
                    EXPECT_EQ(chunk->splits[d].count, 0u) << cx << "," << cy << " toward " << d;
                } else if (n) {
                    // Relies on opposite directions having numbers that differ only in the lowest
                    // bit.
                    EXPECT_EQ(n->neighbours[d ^ 1], chunk);
                    EXPECT_EQ(n, TrnChunkLookup(&t->chunkMgr, {(u32)nx, (u32)ny}));
                }
            }
            drawn[{cx, cy}] = std::move(tris);
        }
    }
    // No vertex in use lies inside an edge: the edges run along rows, columns or diagonals, so
    // the grid points inside are one step apart.
    for (const auto& [at, tris] : drawn) {
        for (const GridTri& tri : tris) {
            for (u32 e = 0; e < 3; ++e) {
                const auto &p = tri[e], &q = tri[(e + 1) % 3];
                const i32 dx = q[0] - p[0], dy = q[1] - p[1], n = std::max(std::abs(dx), std::abs(dy));
                ASSERT_TRUE(dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy));
                for (i32 k = 1; k < n; ++k) {
                    // The assertion above makes each component 0 or n long, so the division gives
                    // a unit step: (0,0) to (4,4) tests (1,1), (2,2) and (3,3).
                    const i32 x = p[0] + dx / n * k, y = p[1] + dy / n * k;
                    ASSERT_FALSE(used[(size_t)y * w + x])
                        << "vertex " << x << "," << y << " inside an edge of chunk " << at.first << "," << at.second;
                }
            }
        }
    }
}

// Undoes the grid conversion: with x0 = 0 and y1 = 3072, column 2, row 1 becomes x 192, y 2976.
WorldTri ToWorld(const CTerrain* t, const GridTri& tri) {
    WorldTri w;
    for (u32 k = 0; k < 3; ++k)
        w[k] = {t->rect.x0 + 96.0 * tri[k][0], t->rect.y1 - 96.0 * tri[k][1],
                *GridFloat(t->mapMgr.heights, (u32)tri[k][0], (u32)tri[k][1])};
    return w;
}

// Distance in the ground plane, heights ignored, and 0 inside or on an edge. The sign of the area
// makes either winding work. Edges must have some length, as each projection divides by it
// squared.
double DistanceOutside(const WorldTri& tri, double x, double y) {
    const double area = (tri[1][0] - tri[0][0]) * (tri[2][1] - tri[0][1]) - (tri[1][1] - tri[0][1]) * (tri[2][0] - tri[0][0]);
    bool inside = true;
    double best = INFINITY;
    for (u32 k = 0; k < 3; ++k) {
        const auto &a = tri[k], &b = tri[(k + 1) % 3];
        const double ex = b[0] - a[0], ey = b[1] - a[1];
        inside &= (ex * (y - a[1]) - ey * (x - a[0])) * (area > 0 ? 1 : -1) >= 0;
        // The clamp holds the nearest point within the edge, so beyond its ends the distance is to
        // a corner.
        const double t = std::clamp(((x - a[0]) * ex + (y - a[1]) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        best = std::min(best, std::hypot(a[0] + t * ex - x, a[1] + t * ey - y));
    }
    return inside ? 0 : best;
}

// Weighs the corners by barycentric coordinates. Corner heights 10, 20 and 40 with weights 0.25,
// 0.5 and 0.25 give 22.5. Outside the triangle the plane is extended; a triangle without area
// would divide by zero.
double PlaneHeight(const WorldTri& tri, double x, double y) {
    const double ax = tri[1][0] - tri[0][0], ay = tri[1][1] - tri[0][1], bx = tri[2][0] - tri[0][0],
                 by = tri[2][1] - tri[0][1], px = x - tri[0][0], py = y - tri[0][1], det = ax * by - ay * bx;
    const double lb = (px * by - py * bx) / det, lc = (ax * py - ay * px) / det;
    return tri[0][2] + lb * (tri[1][2] - tri[0][2]) + lc * (tri[2][2] - tri[0][2]);
}

// Takes a snapshot of the drawing, to be rebuilt after a move. Each triangle is filed under the
// cells of its bounding box, some of which it may not touch, so lookups still measure the
// distance.
DrawnGround::DrawnGround(const CTerrain* t) : m_t(t), m_bins((size_t)t->dims.x * t->dims.y) {
    const TrnVertexRect r = t->update.activeRect;
    for (u32 cy = r.y0; cy < r.y1; ++cy) {
        for (u32 cx = r.x0; cx < r.x1; ++cx) {
            const Chunk* chunk = TrnChunkLookup(const_cast<CChunkMgr*>(&t->chunkMgr), {cx, cy});
            if (!chunk || !chunk->handles[CHUNK_HANDLE_MODEL])
                continue;
            std::vector<GridTri> tris = DrawnTriangles(t, (HGrModel)chunk->handles[CHUNK_HANDLE_MODEL]);
            for (const GridTri& tri : tris) {
                i32 x0 = tri[0][0], x1 = x0, y0 = tri[0][1], y1 = y0;
                for (const auto& v : tri)
                    x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]), y0 = std::min(y0, v[1]), y1 = std::max(y1, v[1]);
                for (i32 y = y0; y < y1; ++y)
                    for (i32 x = x0; x < x1; ++x)
                        m_bins[(size_t)y * t->dims.x + x].push_back((u32)m_tris.size());
                m_tris.push_back(ToWorld(t, tri));
            }
            m_byChunk[{cx, cy}] = std::move(tris);
        }
    }
}

// The pointers lead into this object's own list and last no longer than it does.
std::vector<const WorldTri*> DrawnGround::Near(double x, double y, double slack) const {
    std::vector<const WorldTri*> out;
    const double gx = (x - m_t->rect.x0) / 96, gy = (m_t->rect.y1 - y) / 96, s = slack / 96;
    std::set<u32> seen;
    // Rounding down sends a point just off the map to cell -1, which is skipped; a plain cast
    // would put it in cell 0.
    for (i64 cy = (i64)std::floor(gy - s); cy <= (i64)std::floor(gy + s); ++cy) {
        for (i64 cx = (i64)std::floor(gx - s); cx <= (i64)std::floor(gx + s); ++cx) {
            if (cx < 0 || cy < 0 || cx >= m_t->dims.x || cy >= m_t->dims.y)
                continue;
            for (u32 i : m_bins[(size_t)cy * m_t->dims.x + cx])
                if (seen.insert(i).second && DistanceOutside(m_tris[i], x, y) <= slack)
                    out.push_back(&m_tris[i]);
        }
    }
    return out;
}

// The tiny slack keeps rounding from missing a point on a shared edge, where the first triangle
// found is used. NAN means nothing is drawn there.
double DrawnGround::Height(double x, double y) const {
    const std::vector<const WorldTri*> near = Near(x, y, 1e-6);
    return near.empty() ? NAN : PlaneHeight(*near[0], x, y);
}

}  // namespace TrnTest
