// The first mesh welder, adjacency builder and reducer, kept as they were written (hash tables
// of linked records, a per-vertex triangle array, the shared priority queue): the reference
// that the differential tests hold the flat implementation to, result for result. Its error
// measures (the plane quadric and the texture record) repeat the library's line for line, so
// the two cannot disagree there: MeshQuadricTest holds the library's (MeshQuadric.h) to the
// formulas written out in double precision.
#include "Tests/Engine/Services/MeshReduce/MeshReduceRef.h"

#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/BlockPool.h"
#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/PriQ.h"
#include "Engine/Gr/GrFvf.h"

namespace {

// Cost of moving a locked vertex. Reduce stops when this reaches the top of the queue, since what
// is left costs at least as much.
constexpr float MESH_INFINITE_COST = INFINITY;
// Factor on the cost of a move that ValidMove rejects: the move is put off, not ruled out. A cost
// of 0.2 becomes 0.8, and a cost of 0 stays 0.
constexpr float MESH_INVALID_PENALTY = 4.0f;
// Compared with unnormalised cross products, so it is on the scale of twice a triangle's area, not
// of a unit normal.
constexpr float MESH_MIN_NORMAL = 0.001f;
// Share of the texture area around a vertex that must survive its move: with 10 before, 5 after is
// rejected and 7 passes.
constexpr float MESH_MIN_UV_AREA_RATIO = 0.6f;
constexpr u32 NO_GROUP = 0xFFFFFFFF;
const char* const s_edgeTag = "RefMeshReduceEdge";

// Symmetric 4x4 plane matrix (aa ab ac ad bb bc bd cc cd dd), each times a weight, then the
// weight (area) itself.
struct Quadric {
    // q[10] is kept apart from the ten products: QuadricAdd sums it, QuadricScale leaves it alone,
    // and QuadricError divides by it.
    float q[11];
};

// Texture record for coordinates (u, v) and weight W: W, W u, W v, W (u u + v v).
struct UvQuadric {
    float r[4];
};

// State of one input vertex. Index and position stay fixed throughout; a collapse only moves
// triangles from one vertex to another and adds up the sums.
struct Vertex {
    float uv[2];
    UvQuadric uvq;
    u32 locked;
    // Set once Merge has emptied the vertex. Weld groups keep their dead members, so loops over a
    // group must test it.
    u32 dead;
    MathVec3 pos;
    Quadric quad;
    u32 group;         // index into the weld groups, or NO_GROUP
    TArray<u32> tris;  // triangles that hold this vertex (removed ones are skipped)
};

// An undirected edge, counted by its uses: AcquireEdge makes it on the first use and ReleaseEdge
// destroys it on the last, so a pointer to it may not survive a Merge.
struct Edge {
    u32 key;   // (smaller vertex << 16) | larger
    u32 a, b;  // ends in the winding of the first triangle that used the edge
    // Its priority value is also read and written while the edge is out of the queue.
    TPriority<float> prio;
    u32 flags;  // MESH_EDGE_BORDER, MESH_EDGE_SEAM
    // The end that moves; the other end is kept. UpdateCost picks it, and Reduce overrides it for
    // the edges of a collapse group.
    u32 collapseVertex;
    u32 uses;  // triangle edges on it
    // Equals m_stamp when the running Merge has already given this edge its new cost.
    u32 stamp;
    CHashLink hashLink;
};

enum : u32 {
    MESH_EDGE_BORDER = 2,
    MESH_EDGE_SEAM = 4,
};

struct Triangle {
    u32 v[3];
    u32 alive;
};

// Members lie in m_groupMembers from first to first + count - 1. The range does not change after
// SetUp, even when members die.
struct WeldGroup {
    u32 first;  // into the member array
    u32 count;
};

// Zero, negative and NaN inputs all give 0, because the test is for x > 0.
float SafeSqrt(float x) {
    return x > 0 ? MathFastSqrt(x) : 0.0f;
}

// Both directions of an edge give one key: (5, 3) and (3, 5) are both (3 << 16) | 5 = 196613. The
// ends must fit in 16 bits, which SetUp ensures by its limit on the vertex count.
u32 EdgeKey(u32 a, u32 b) {
    return a < b ? (a << 16) | b : (b << 16) | a;
}

MathVec3 Sub(const MathVec3& a, const MathVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

MathVec3 Cross(const MathVec3& a, const MathVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The plane is the set of points p with n.p + d = 0. With a unit n the products give the squared
// distance to it, times the weight.
void QuadricFromPlane(Quadric* out, const MathVec3& n, float d, float weight) {
    float a = n.x, b = n.y, c = n.z;
    float v[10] = {a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d};
    for (u32 i = 0; i < 10; ++i)
        out->q[i] = v[i] * weight;
    out->q[10] = weight;
}

void QuadricAdd(Quadric* dest, const Quadric& src) {
    for (u32 i = 0; i < 11; ++i)
        dest->q[i] += src.q[i];
}

// The area in q[10] stays as it was. A constraint plane with weight 100 thus counts 100 times in
// the error but once in the area that divides it, and one with weight 0 still adds its area.
void QuadricScale(Quadric* q, float s) {
    for (u32 i = 0; i < 10; ++i)
        q->q[i] *= s;
}

// Root of the area-weighted mean squared distance from p to the summed planes. For the plane z = 0
// with weight 2, q[7] and q[10] are 2; at z = 3, e is 18 and the result about 3. Without area the
// error is 0.
float QuadricError(const Quadric& Q, const MathVec3& p) {
    const float* q = Q.q;
    if (!(q[10] > 0))
        return 0;
    float x = p.x, y = p.y, z = p.z;
    // Products off the diagonal stand for two equal matrix entries, hence the factor 2.
    float e = x * x * q[0] + 2 * x * y * q[1] + 2 * x * z * q[2] + 2 * x * q[3] + y * y * q[4] +
              2 * y * z * q[5] + 2 * y * q[6] + z * z * q[7] + 2 * z * q[8] + q[9];
    // Rounding can push the sum slightly below zero, hence the absolute value.
    return SafeSqrt(std::fabs(e) / q[10]);
}

void UvAdd(UvQuadric* dest, const UvQuadric& src) {
    for (u32 i = 0; i < 4; ++i)
        dest->r[i] += src.r[i];
}

// e is the weighted sum of squared distances from (s, t) to the recorded coordinates. Two records
// of weight 1 at (0, 0) and (1, 0) add up to {2, 1, 0, 1}; at (0, 0) e is 1, the radius about
// 0.707 and the result about 0.564.
float UvError(const UvQuadric& T, float s, float t) {
    const float* r = T.r;
    if (!(r[0] > 0))
        return 0;
    float e = r[0] * (s * s + t * t) - 2 * (s * r[1] + t * r[2]) + r[3];
    if (!(e > 0))
        return 0;  // rounding may leave a small negative
    float radius = SafeSqrt(e / r[0]);
    return SafeSqrt(r[0] * radius * 1.4142135f / 6.2831855f);
}

// Area of a triangle in texture space, without sign: a mirrored mapping counts like a plain one.
float UvCross(const float* a, const float* b, const float* c) {
    return std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) * 0.5f;
}

// One reduction, used once: SetUp must return true before Reduce runs, and Output then lists what
// is left. The edge table finds edges by their ends, the queue orders the same edge objects by
// cost, and the pool holds their memory.
class CMeshReduce {
public:
    // Only a reference is kept, so the input must outlive this object.
    explicit CMeshReduce(const MeshReduceInput& in) : m_in(in) {}
    ~CMeshReduce();

    bool SetUp();
    void Reduce(bool countMode, u32 steps, float threshold);
    void Output(TArray<u16>* out, TArray<u32>* sources) const;

private:
    // Null when no live triangle uses the edge. Callers that rely on a result ask for edges of a
    // live triangle.
    Edge* FindEdge(u32 key) const {
        return m_edgeTable.Find(MeshHashKey(key), [key](const Edge* e) { return e->key == key; });
    }
    void AcquireEdge(u32 a, u32 b);
    void ReleaseEdge(u32 a, u32 b);
    void RemoveTriangle(u32 t);
    // Triangle lists may keep entries whose corner has since moved elsewhere, so walks over a list
    // test this along with alive.
    bool Holds(u32 t, u32 v) const {
        const Triangle& tri = m_tris[t];
        return tri.v[0] == v || tri.v[1] == v || tri.v[2] == v;
    }
    float MoveCost(u32 from, u32 to) const;
    bool ValidMove(u32 v, u32 w) const;
    void UpdateCost(Edge* e);
    void Merge(u32 v, u32 w);
    // Members of the vertex's weld group that are still in use, or the vertex alone.
    void GroupOf(u32 v, TArray<u32>* out) const;

    const MeshReduceInput& m_in;
    u32 m_vertexSize = 0;
    u32 m_uvOffset = 0;  // 0: no texture error
    TArray<Vertex> m_verts;
    TArray<Triangle> m_tris;
    TArray<WeldGroup> m_groups;
    TArray<u32> m_groupMembers;
    CBlockPool m_edgePool;
    THashTable<Edge> m_edgeTable{LINK_OFFSET(Edge, hashLink)};
    TPriQ<Edge, float, PriQLessBefore> m_queue{LINK_OFFSET(Edge, prio)};
    // Raised before each use, so the 0 that new edges start with never matches.
    u32 m_stamp = 0;  // visit stamp of this reduction
};

// The order matters: the edges leave the queue and the table and are destroyed while their memory
// still exists, and only then does the pool go.
CMeshReduce::~CMeshReduce() {
    m_queue.Clear();
    while (Edge* e = m_edgeTable.Head()) {
        m_edgeTable.Unlink(e);
        e->~Edge();
    }
    BlockPoolDestroy(&m_edgePool, s_edgeTag);
}

// A new edge is in the table but not in the queue and has no cost yet; Reduce queues the first
// ones and Merge those it makes.
void CMeshReduce::AcquireEdge(u32 a, u32 b) {
    u32 key = EdgeKey(a, b);
    Edge* e = FindEdge(key);
    if (!e) {
        e = (Edge*)BlockPoolAlloc(&m_edgePool, sizeof(Edge), s_edgeTag);
        new (e) Edge{key, a, b, {}, 0, b, 0, 0, {}};
        ListInitTwoLinks(&e->hashLink);
        m_edgeTable.Add(e, MeshHashKey(key));
    }
    ++e->uses;
}

// Call it once for each AcquireEdge on the same pair. After the last release the edge is gone from
// both table and queue.
void CMeshReduce::ReleaseEdge(u32 a, u32 b) {
    Edge* e = FindEdge(EdgeKey(a, b));
    ASSERTMSG(e && e->uses, "edge in use");
    if (--e->uses)
        return;
    m_edgeTable.Unlink(e);
    e->~Edge();  // leaves the queue
    BlockPoolFree(&m_edgePool, e, sizeof(Edge));
}

// The vertices' triangle lists keep the number t; the cleared alive flag makes later walks skip
// it. Calling this twice would release edges the triangle no longer holds.
void CMeshReduce::RemoveTriangle(u32 t) {
    Triangle& tri = m_tris[t];
    for (u32 k = 0; k < 3; ++k)
        ReleaseEdge(tri.v[k], tri.v[(k + 1) % 3]);
    tri.alive = 0;
}

// Checks the input before building on it and returns false at the first fault found, leaving an
// object fit only for destruction. The passes depend on each other: edge flags come before
// constraint planes, and all sums and locks before the weld groups are totalled.
bool CMeshReduce::SetUp() {
    const MeshReduceInput& in = m_in;
    // 0x10000 vertices is the most that 16-bit indexes can name and that EdgeKey can pack.
    if (!(in.fvf & GR_FVF_POSITION) || !in.vertices || !in.vertexCount || in.vertexCount > 0x10000 ||
        in.indexCount % 3 || (in.indexCount && !in.indexes) || !in.adj ||
        in.adj->vertexAdj.Count() != in.indexCount || in.adj->weldedAdj.Count() != in.indexCount ||
        (in.lockedCount && !in.locked)) {
        LogMsg(2, "mesh reduction: unreadable input");
        return false;
    }
    m_vertexSize = GrFvfGetSize(in.fvf);
    // Texture coordinates follow the other fields, so the size of the format without them is their
    // offset.
    m_uvOffset = (in.fvf & GR_FVF_TEXCOORDS(1)) ? GrFvfGetSize(in.fvf & ~GR_FVF_TEXCOORD_MASK) : 0;
    const u8* bytes = (const u8*)in.vertices;
    u32 triCount = in.indexCount / 3;

    m_verts.SetCount(in.vertexCount);
    for (u32 i = 0; i < in.vertexCount; ++i) {
        Vertex& v = m_verts[i];
        const u8* src = bytes + (size_t)i * m_vertexSize;
        memcpy(&v.pos, src, sizeof(MathVec3));
        v.uv[0] = v.uv[1] = 0;
        if (m_uvOffset)
            memcpy(v.uv, src + m_uvOffset, sizeof(v.uv));
        // A NaN would make each cost comparison false and leave the queue without a meaningful
        // order.
        if (!std::isfinite(v.pos.x) || !std::isfinite(v.pos.y) || !std::isfinite(v.pos.z) ||
            !std::isfinite(v.uv[0]) || !std::isfinite(v.uv[1])) {
            LogMsg(2, "mesh reduction: vertex %u is not finite", i);
            return false;
        }
        v.uvq = {};
        v.locked = 0;
        v.dead = 0;
        v.quad = {};
        v.group = NO_GROUP;
    }
    for (u32 i = 0; i < in.indexCount; ++i) {
        if (in.indexes[i] >= in.vertexCount) {
            LogMsg(2, "mesh reduction: index %u past the vertices", i);
            return false;
        }
    }
    for (u32 i = 0; i < in.lockedCount; ++i) {
        if (in.locked[i] >= in.vertexCount) {
            LogMsg(2, "mesh reduction: locked vertex %u past the vertices", i);
            return false;
        }
    }

    // Weld groups from the shared lists.
    const TArray<u16>& shared = in.adj->shared;
    // The list is a run of groups, each a count followed by its members: {2, 4, 7, 3, 1, 2, 9}
    // gives the groups {4, 7} and {1, 2, 9}.
    for (u32 pos = 0; pos < shared.Count();) {
        u32 n = shared[pos++];
        // Compared with what remains, not as pos + n, so a large count cannot wrap around.
        if (n > shared.Count() - pos) {
            LogMsg(2, "mesh reduction: weld lists overrun");
            return false;
        }
        WeldGroup group = {m_groupMembers.Count(), n};
        for (u32 i = 0; i < n; ++i) {
            u32 v = shared[pos++];
            // A vertex may sit in one group at most, because it has room for one group index.
            if (v >= in.vertexCount || m_verts[v].group != NO_GROUP) {
                LogMsg(2, "mesh reduction: vertex %u in no or two weld lists", v);
                return false;
            }
            m_verts[v].group = m_groups.Count();
            m_groupMembers.Add(v);
        }
        m_groups.Add(group);
    }

    // Triangles, edges and plane quadrics. A triangle with a repeated corner has no plane and
    // no edges of its own: it is left out.
    m_tris.SetCount(triCount);
    // Each index starts at most one edge, so the slots are sized from the index count. The | 1
    // gives the bit search a set bit when there are no indexes.
    m_edgeTable.SetSlotCount(1u << (MathHighBitPos(in.indexCount | 1) + 1));
    TArray<MathVec3> normals;  // unit normal of each triangle
    normals.SetCount(triCount);
    TArray<float> areas;
    areas.SetCount(triCount);
    for (u32 t = 0; t < triCount; ++t) {
        Triangle& tri = m_tris[t];
        u32 a = in.indexes[3 * t], b = in.indexes[3 * t + 1], c = in.indexes[3 * t + 2];
        tri = {{a, b, c}, a != b && b != c && a != c};
        normals[t] = {0, 0, 0};
        areas[t] = 0;
        if (!tri.alive)
            continue;
        for (u32 k = 0; k < 3; ++k) {
            AcquireEdge(tri.v[k], tri.v[(k + 1) % 3]);
            Edge* e = FindEdge(EdgeKey(tri.v[k], tri.v[(k + 1) % 3]));
            i32 welded = in.adj->weldedAdj[3 * t + k];
            // No neighbour even through welded copies: an open border.
            if (welded == -1)
                e->flags |= MESH_EDGE_BORDER;
            // The neighbour found by vertex differs from the one found by weld, so the surface
            // goes on but the vertices are split: a seam. On a border both are -1, which sets no
            // seam flag.
            if (in.adj->vertexAdj[3 * t + k] != welded)
                e->flags |= MESH_EDGE_SEAM;
            m_verts[tri.v[k]].tris.Add(t);
        }
        const MathVec3& pa = m_verts[a].pos;
        const MathVec3& pb = m_verts[b].pos;
        const MathVec3& pc = m_verts[c].pos;
        MathVec3 cr = Cross(Sub(pc, pb), Sub(pa, pb));
        float lenSq = Dot(cr, cr);
        // A triangle without area stays alive and keeps its edges, but adds no plane; its area of
        // 0 also keeps it out of the constraint pass below.
        if (!(lenSq > 0))
            continue;
        float inv = MathFastRsqrt(lenSq);
        MathVec3 n = {cr.x * inv, cr.y * inv, cr.z * inv};
        float area = 0.5f * std::sqrt(lenSq);
        normals[t] = n;
        areas[t] = area;
        Quadric q;
        // With d = -n.pa the plane passes through the triangle's first corner, and so through all
        // three.
        QuadricFromPlane(&q, n, -Dot(n, pa), area);
        QuadricAdd(&m_verts[a].quad, q);
        QuadricAdd(&m_verts[b].quad, q);
        QuadricAdd(&m_verts[c].quad, q);
    }

    // This must come before the constraint planes, which add to q[10]: here it still holds only
    // the area of the vertex's triangles. With w = 2 and coordinates (0.5, 1) the record is {2, 1,
    // 2, 2.5}.
    if (m_uvOffset) {
        for (Vertex& v : m_verts) {
            float w = v.quad.q[10];
            v.uvq = {{w, w * v.uv[0], w * v.uv[1], w * (v.uv[0] * v.uv[0] + v.uv[1] * v.uv[1])}};
        }
    }

    // Constraint planes through border and seam edges, perpendicular to their triangles.
    for (u32 t = 0; t < triCount; ++t) {
        const Triangle& tri = m_tris[t];
        if (!tri.alive || !(areas[t] > 0))
            continue;
        for (u32 k = 0; k < 3; ++k) {
            u32 v0 = tri.v[k], v1 = tri.v[(k + 1) % 3];
            const Edge* e = FindEdge(EdgeKey(v0, v1));
            if (!(e->flags & (MESH_EDGE_BORDER | MESH_EDGE_SEAM)))
                continue;
            float w = ((e->flags & MESH_EDGE_BORDER) ? in.borderWeight : 0.0f) +
                      ((e->flags & MESH_EDGE_SEAM) ? in.seamWeight : 0.0f);
            MathVec3 n;
            // Perpendicular to both the triangle's normal and the edge, so the plane contains the
            // edge: sliding along a straight border costs nothing here, leaving it does.
            MathVec3NormalizeTo(&n, Cross(normals[t], Sub(m_verts[v1].pos, m_verts[v0].pos)));
            Quadric q;
            QuadricFromPlane(&q, n, -Dot(n, m_verts[v0].pos), areas[t]);
            QuadricScale(&q, w);
            QuadricAdd(&m_verts[v0].quad, q);
            QuadricAdd(&m_verts[v1].quad, q);
        }
    }

    // Welded copies share their sums, and a lock holds the whole group.
    for (u32 i = 0; i < in.lockedCount; ++i)
        m_verts[in.locked[i]].locked = 1;
    for (const WeldGroup& g : m_groups) {
        Quadric q = {};
        UvQuadric r = {};
        u32 locked = 0;
        for (u32 i = 0; i < g.count; ++i) {
            const Vertex& v = m_verts[m_groupMembers[g.first + i]];
            QuadricAdd(&q, v.quad);
            UvAdd(&r, v.uvq);
            locked |= v.locked;
        }
        // A second pass, because the totals are known only after all members have been read.
        for (u32 i = 0; i < g.count; ++i) {
            Vertex& v = m_verts[m_groupMembers[g.first + i]];
            v.quad = q;
            v.uvq = r;
            v.locked = locked;
        }
    }
    return true;
}

// Cost of moving one vertex onto the other: both errors averaged by their weights. With w = 3, g =
// 1 and errors 0.2 and 0.6 it is (0.6 + 0.6) / 4 = 0.3. Only the moving end's lock counts, so a
// vertex may still collapse onto a locked one.
float CMeshReduce::MoveCost(u32 from, u32 to) const {
    const Vertex& f = m_verts[from];
    const Vertex& t = m_verts[to];
    if (f.locked)
        return MESH_INFINITE_COST;
    Quadric q = f.quad;
    QuadricAdd(&q, t.quad);
    UvQuadric r = f.uvq;
    UvAdd(&r, t.uvq);
    float w = q.q[10], g = r.r[0];
    float sum = QuadricError(q, t.pos) * w;
    if (m_uvOffset)
        sum += g * UvError(r, t.uv[0], t.uv[1]);
    // Without texture coordinates g is 0 and the cost is the plane error alone. Two vertices
    // without any area cost 0.
    float den = g + w;
    return den > 0 ? sum / den : 0.0f;
}

// Tries the move of v onto w on v's live triangles without changing anything. It fails when a
// surviving triangle flips or shrinks to almost nothing, or when too much texture area is lost.
bool CMeshReduce::ValidMove(u32 v, u32 w) const {
    const Vertex& vv = m_verts[v];
    const Vertex& ww = m_verts[w];
    float sumNormal = 0, uvBefore = 0, uvAfter = 0;
    for (u32 t : vv.tris) {
        const Triangle& tri = m_tris[t];
        if (!tri.alive || !Holds(t, v))
            continue;
        const Vertex* c[3] = {&m_verts[tri.v[0]], &m_verts[tri.v[1]], &m_verts[tri.v[2]]};
        MathVec3 n = Cross(Sub(c[1]->pos, c[0]->pos), Sub(c[2]->pos, c[0]->pos));
        // A running sum over the triangles seen so far, including this one, so the test below can
        // depend on the order of the list.
        sumNormal += std::sqrt(Dot(n, n));
        if (m_uvOffset)
            uvBefore += UvCross(c[0]->uv, c[1]->uv, c[2]->uv);
        // Its texture area has gone into uvBefore but never reaches uvAfter: the area of vanishing
        // triangles counts as lost.
        if (Holds(t, w))
            continue;  // collapses to an edge
        for (auto& corner : c) {
            if (corner == &vv)
                corner = &ww;
        }
        MathVec3 n2 = Cross(Sub(c[1]->pos, c[0]->pos), Sub(c[2]->pos, c[0]->pos));
        // The dot product is of unnormalised vectors. It rejects flips, where it is negative, but
        // also very small triangles: two equal crosses of length 0.01 give 0.0001.
        if ((std::sqrt(Dot(n2, n2)) < MESH_MIN_NORMAL && sumNormal >= MESH_MIN_NORMAL) ||
            Dot(n, n2) < MESH_MIN_NORMAL)
            return false;
        if (m_uvOffset)
            uvAfter += UvCross(c[0]->uv, c[1]->uv, c[2]->uv);
    }
    // Without texture coordinates both sums are 0 and the move passes.
    return !(MESH_MIN_UV_AREA_RATIO * uvBefore > uvAfter);
}

// Replaces the contents of out. The list is a snapshot: members that die later stay in it.
void CMeshReduce::GroupOf(u32 v, TArray<u32>* out) const {
    out->Truncate(0);
    u32 g = m_verts[v].group;
    if (g == NO_GROUP) {
        out->Add(v);
        return;
    }
    const WeldGroup& group = m_groups[g];
    for (u32 i = 0; i < group.count; ++i) {
        u32 m = m_groupMembers[group.first + i];
        if (!m_verts[m].dead)
            out->Add(m);
    }
}

// Takes the cheaper direction, b moving on a tie, and only then tests it. With costs 1 for a and
// 0.5 for b, a rejected move of b gives 2; the other direction is not tried again.
void CMeshReduce::UpdateCost(Edge* e) {
    float costA = MoveCost(e->a, e->b);
    float costB = MoveCost(e->b, e->a);
    float prio;
    u32 moving, kept;
    if (costB <= costA) {
        prio = costB;
        moving = e->b;
        kept = e->a;
    } else {
        prio = costA;
        moving = e->a;
        kept = e->b;
    }
    e->collapseVertex = moving;
    if (prio < MESH_INFINITE_COST) {
        bool valid = ValidMove(moving, kept);
        u32 g = m_verts[moving].group;
        // The copies at the moving corner go together, so one bad move among them penalises the
        // edge.
        if (valid && g != NO_GROUP) {
            const WeldGroup& group = m_groups[g];
            for (u32 i = 0; i < group.count && valid; ++i) {
                u32 m = m_groupMembers[group.first + i];
                if (m != moving && !m_verts[m].dead)
                    valid = ValidMove(m, kept);
            }
        }
        if (!valid)
            prio *= MESH_INVALID_PENALTY;
    }
    if (e->prio.IsLinked()) {
        if (e->prio.m_priority != prio)
            m_queue.SetPriority(e, prio);
    } else {
        // Out of the queue only the value is stored; the caller adds the edge afterwards.
        e->prio.m_priority = prio;
    }
}

// Moves v's triangles to w, drops those that held both, and recosts the edges at w. The two must
// differ, since w's list grows while v's is walked. Edges that do not touch w keep their old
// costs.
void CMeshReduce::Merge(u32 v, u32 w) {
    Vertex& vv = m_verts[v];
    for (u32 t : vv.tris) {
        Triangle& tri = m_tris[t];
        if (!tri.alive || !Holds(t, v))
            continue;
        if (Holds(t, w)) {
            RemoveTriangle(t);
            continue;
        }
        u32 k = tri.v[0] == v ? 0 : tri.v[1] == v ? 1 : 2;
        u32 next = tri.v[(k + 1) % 3], prev = tri.v[(k + 2) % 3];
        // The old edges are looked up by v, so they are released before the corner is rewritten
        // and the new ones acquired after.
        ReleaseEdge(v, next);
        ReleaseEdge(prev, v);
        tri.v[k] = w;
        AcquireEdge(w, next);
        AcquireEdge(prev, w);
        m_verts[w].tris.Add(t);
    }
    vv.tris.Clear();
    vv.dead = 1;
    Vertex& ww = m_verts[w];
    // The kept vertex carries the planes of all that merged into it, so later errors are measured
    // against the original surface.
    QuadricAdd(&ww.quad, vv.quad);
    UvAdd(&ww.uvq, vv.uvq);

    // New costs for the edges around w, each once; dropped triangles leave w's list.
    ++m_stamp;
    u32 kept = 0;
    for (u32 i = 0; i < ww.tris.Count(); ++i) {
        u32 t = ww.tris[i];
        if (!m_tris[t].alive || !Holds(t, w))
            continue;
        // Compacts the list in place; kept never passes i, so no unread entry is overwritten.
        ww.tris[kept++] = t;
        for (u32 x : m_tris[t].v) {
            if (x == w)
                continue;
            Edge* e = FindEdge(EdgeKey(w, x));
            if (e->stamp == m_stamp)
                continue;
            e->stamp = m_stamp;
            UpdateCost(e);
            // Edges just made by AcquireEdge, and any taken off the queue earlier, join it here,
            // after UpdateCost has set their priority.
            if (!e->prio.IsLinked())
                m_queue.Add(e);
        }
    }
    ww.tris.Truncate(kept);
}

// Collapses the cheapest edge again and again. Count mode stops after the given steps, threshold
// mode at the first cost not below the threshold; both stop when only locked moves remain.
void CMeshReduce::Reduce(bool countMode, u32 steps, float threshold) {
    for (Edge* e = m_edgeTable.Head(); e; e = m_edgeTable.Next(e)) {
        UpdateCost(e);
        m_queue.Add(e);
    }
    TArray<u32> groupA, groupB, keys, moving, kept;
    while (!m_queue.Empty()) {
        if (countMode && !steps)
            break;
        Edge* edge = m_queue.Top();
        float prio = edge->prio.m_priority;
        if (!countMode && !(prio < threshold))
            break;
        m_queue.Dequeue();
        if (!(prio < MESH_INFINITE_COST))
            break;
        u32 v = edge->collapseVertex;
        u32 w = v == edge->a ? edge->b : edge->a;

        // The collapse group: every edge between the copies of one end and those of the other.
        keys.Truncate(0);
        u32 ga = m_verts[edge->a].group, gb = m_verts[edge->b].group;
        // Neither end has copies, or both are copies of one position: the edge collapses alone.
        if ((ga == NO_GROUP && gb == NO_GROUP) || ga == gb) {
            keys.Add(edge->key);
        } else {
            GroupOf(edge->a, &groupA);
            GroupOf(edge->b, &groupB);
            bool movingA = v == edge->a;
            float highest = prio;
            for (u32 a : groupA) {
                for (u32 b : groupB) {
                    Edge* e = FindEdge(EdgeKey(a, b));
                    if (!e)
                        continue;
                    // The copies follow the direction of the edge taken from the queue, whatever
                    // their own costs favoured, until a merge recosts them.
                    e->collapseVertex = movingA ? a : b;
                    // Keys rather than pointers, because merging one edge can destroy others in
                    // the group.
                    keys.Add(e->key);
                    if (e != edge && e->prio.m_priority > highest)
                        highest = e->prio.m_priority;
                }
            }
            // A group is as dear as its dearest edge. With edges at 0.2 and 0.5, the first comes
            // up, goes back at 0.5, and the group collapses when one of them next reaches the top.
            if (highest > prio) {
                m_queue.Add(edge, highest);
                continue;
            }
        }

        // Both lists are taken before any merge, since GroupOf leaves out vertices that have died.
        GroupOf(v, &moving);
        GroupOf(w, &kept);
        for (u32 key : keys) {
            Edge* e = FindEdge(key);
            if (!e)
                continue;  // went with an earlier edge of the group
            u32 cv = e->collapseVertex;
            ASSERTMSG(cv == e->a || cv == e->b, "collapse vertex is an end of its edge");
            u32 other = cv == e->a ? e->b : e->a;
            if (m_verts[cv].locked)
                continue;
            Merge(cv, other);  // drops the triangles on the edge first
        }
        // One step pays for a whole collapse group, however many edges or triangles went. An edge
        // put back at a higher cost uses none.
        if (countMode)
            --steps;

        // Each copy of the moving corner joins the copy of the kept corner nearest in
        // texture coordinates (w first among equals).
        if (ga == gb && ga != NO_GROUP)
            continue;
        for (u32 m : moving) {
            if (m_verts[m].locked)
                continue;
            auto uvDistSq = [&](u32 c) {
                float du = m_verts[c].uv[0] - m_verts[m].uv[0], dv = m_verts[c].uv[1] - m_verts[m].uv[1];
                return du * du + dv * dv;
            };
            u32 target = w;
            float best = uvDistSq(w);
            for (u32 c : kept) {
                float d = uvDistSq(c);
                // The strict comparison leaves w in place on a tie; without texture coordinates
                // each distance is 0 and w is the target.
                if (c != w && d < best) {
                    best = d;
                    target = c;
                }
            }
            Merge(m, target);
        }
    }
}

// Appends to the arrays without clearing them. Triangles keep their input order, and indexes refer
// to the input vertices, which are not renumbered.
void CMeshReduce::Output(TArray<u16>* out, TArray<u32>* sources) const {
    for (u32 t = 0; t < m_tris.Count(); ++t) {
        const Triangle& tri = m_tris[t];
        if (!tri.alive)
            continue;
        for (u32 v : tri.v)
            out->Add((u16)v);
        if (sources)
            sources->Add(t);
    }
}

// On bad input it returns false and leaves out and sources untouched.
bool RunReduce(const MeshReduceInput& in, bool countMode, u32 steps, float threshold, TArray<u16>* out,
               TArray<u32>* sources) {
    CMeshReduce reduce(in);
    if (!reduce.SetUp())
        return false;
    reduce.Reduce(countMode, steps, threshold);
    reduce.Output(out, sources);
    return true;
}

}  // namespace

bool RefMeshReduceByThreshold(const MeshReduceInput& in, float threshold, TArray<u16>* out,
                              TArray<u32>* sources) {
    return RunReduce(in, false, 0, threshold, out, sources);
}

bool RefMeshReduceByCount(const MeshReduceInput& in, u32 targetTris, TArray<u16>* out, TArray<u32>* sources) {
    u32 tris = in.indexCount / 3;
    // Counts on two triangles per collapse: from 101 to a target of 50 makes 51 / 2 = 25 steps. At
    // or below the target no step runs, and the output is the input without its triangles with
    // repeated corners.
    u32 steps = tris > targetTris ? (tris - targetTris) / 2 : 0;
    return RunReduce(in, true, steps, 0, out, sources);
}
