#include "Engine/Services/MeshReduce/MeshReduce.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Services/MeshReduce/MeshQuadric.h"
#include "Engine/Services/MeshReduce/MeshReduceHeap.h"

// Every record lives in a flat array sized once per call: vertices (what the validity test
// reads apart from the sums that costs read), triangles (each with its three edges), edges
// (with a free stack and their queue positions apart), one arena of per-vertex triangle lists
// and the collapse queue. An edge is found through the triangle list of one of its ends. A
// collapse allocates nothing, unless a vertex's triangle list outgrows its room in the arena
// (the list then moves to the arena's end with twice the room) or the edges outgrow their
// reserve. Records are kept small: on large meshes, first touches of fresh memory are a large
// share of a reduction's time.
//
// The order of collapses among equal costs follows the queue's exact history, so the queue
// sees the same insertions, removals and re-prioritisations in the same order as a queue of
// linked edge records would: edges enter it in creation order, a released edge leaves it at
// once, and an edge made again for the same two vertices is a new edge.
//
// Where the time goes: the formulas themselves (costs both ways with their table square roots,
// the validity test's normals and texture areas) are about two fifths of the instructions; the
// rest is finding records around the moving corner and keeping the queue, and on large meshes
// the cache misses of each step's neighbourhood, which lies anywhere in the mesh. Tried and not
// kept: the validity test four triangles at a time in vector lanes (moving the corners into
// lanes costs more instructions than the lanes save), each triangle's normal kept in its record
// (5% fewer instructions, no time gained: the larger records miss the cache as often), and
// prefetching the queue's next level, the triangles of a searched list or the records around
// the kept corner (no gain measurable).

namespace {

constexpr float MESH_INFINITE_COST = INFINITY;
constexpr float MESH_INVALID_PENALTY = 4.0f;
constexpr float MESH_MIN_NORMAL = 0.001f;
constexpr float MESH_MIN_UV_AREA_RATIO = 0.6f;
constexpr u32 NO_GROUP = 0xFFFFFFFF;
constexpr u32 NO_EDGE = 0xFFFFFFFF;
constexpr u32 NO_VERTEX = 0xFFFFFFFF;
constexpr u32 MESH_TRI_LIST_MIN_ROOM = 8;
// The work budget, in records read; a cost (the sums both ways and a place in the queue)
// counts as many as it takes the time of. Usual meshes need about 230 a triangle, a fan of
// 4,000 triangles on one edge 2.9e8 in all (its work grows with the square of the fan): the
// fixed part lets such fans reduce whole, and a fan of 20,000 gives up after about as much
// work, in under a second of an optimised build.
constexpr u64 MESH_WORK_PER_COST = 16;
constexpr u64 MESH_WORK_FIXED = 300000000;
constexpr u64 MESH_WORK_PER_TRIANGLE = 1024;

using Quadric = MeshQuadric;
using UvQuadric = MeshUvQuadric;

// What the validity test reads of a corner, 32 bytes; the sums that costs read are apart
// (VertexSums), as is the room of the triangle list.
struct Vertex {
    MathVec3 pos;
    float uv[2];
    // Triangles that hold this vertex, in the arena (removed ones are skipped when read).
    u32 triFirst;
    u32 triCount;
    u16 locked;
    u16 dead;
};
static_assert(sizeof(Vertex) == 32);

struct VertexSums {
    Quadric quad;
    UvQuadric uvq;
    u32 group;  // index into the weld groups, or NO_GROUP
};
static_assert(sizeof(VertexSums) == 64);

constexpr uintptr_t MESH_CACHE_LINE = 64;

// The first address in an array of one record more than needed at which the records lie on a
// multiple of their size, so that none straddles two cache lines.
template <class T>
T* AlignToLine(T* records) {
    static_assert(MESH_CACHE_LINE % sizeof(T) == 0);
    return (T*)(((uintptr_t)records + sizeof(T) - 1) & ~(uintptr_t)(sizeof(T) - 1));
}

// 28 bytes; vertex numbers fit 16 bits (at most 65,536 vertices). The heap position of each
// edge is kept apart (m_heapPos).
struct Edge {
    u16 a, b;  // ends in the winding of the first triangle that used the edge
    float prio;
    u32 uses;  // triangle edges on it
    u32 stamp;
    // The validity of the last penalty test (moving validMoving onto the other end, with its
    // weld copies), good while the moving vertex's version is validVersion.
    u32 validVersion;
    u16 validMoving;
    u16 collapseVertex;
    u8 valid;
    u8 flags;  // MESH_EDGE_BORDER, MESH_EDGE_SEAM
};
static_assert(sizeof(Edge) == 28);

enum : u32 {
    MESH_EDGE_BORDER = 2,
    MESH_EDGE_SEAM = 4,
};

struct Triangle {
    u16 v[3];  // vertex numbers fit 16 bits
    u16 alive;
    u32 e[3];  // edge k joins corners k and k + 1
};
static_assert(sizeof(Triangle) == 20);

struct WeldGroup {
    u32 first;  // into the member array
    u32 count;
};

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

float UvCross(const float* a, const float* b, const float* c) {
    return std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) * 0.5f;
}

class CMeshReduce {
public:
    explicit CMeshReduce(const MeshReduceInput& in) : m_in(in) {}

    bool SetUp();
    // False when the collapses need more work than the budget allows.
    bool Reduce(bool countMode, u32 steps, float threshold);
    void Output(TArray<u16>* out, TArray<u32>* sources) const;

private:
    // The edge joining a and b, or NO_EDGE: an edge lives while a triangle uses it, so it is
    // found among the triangles of the end with the shorter list (they lie in the
    // neighbourhood being worked on, where a table of all edges would be read at random).
    u32 FindEdge(u32 a, u32 b) const;
    u32 FindEdge(u32 key) const { return FindEdge(key >> 16, key & 0xFFFF); }
    u32 AcquireEdge(u32 a, u32 b);
    void ReleaseEdge(u32 e);
    void RemoveTriangle(u32 t);
    bool Holds(u32 t, u32 v) const {
        const Triangle& tri = m_tris[t];
        return tri.v[0] == v || tri.v[1] == v || tri.v[2] == v;
    }
    void AddTriangleOf(u32 v, u32 t);
    void Touch(u32 v);
    // The unit normal and the area of a triangle; false when it has no plane.
    bool Plane(const Triangle& tri, MathVec3* normal, float* area) const;
    // The costs of moving a onto b and b onto a.
    void MoveCosts(u32 a, u32 b, float* costA, float* costB) const;
    bool ValidMove(u32 v, u32 w);
    void UpdateCost(u32 e);
    void Merge(u32 v, u32 w);
    // Members of the vertex's weld group that are still in use, or the vertex alone.
    void GroupOf(u32 v, TArray<u32>* out) const;

    const MeshReduceInput& m_in;
    u32 m_vertexSize = 0;
    u32 m_uvOffset = 0;  // 0: no texture error
    Vertex* m_verts = nullptr;
    VertexSums* m_sums = nullptr;
    Triangle* m_tris = nullptr;
    TArray<Vertex> m_vertArray;
    TArray<VertexSums> m_sumArray;
    TArray<u32> m_triRoom;  // per vertex: room of its triangle list in the arena
    TArray<Triangle> m_triArray;
    TArray<u32> m_triLists;  // the arena of the vertices' triangle lists
    TArray<WeldGroup> m_groups;
    TArray<u32> m_groupMembers;
    TArray<Edge> m_edges;
    TArray<u32> m_freeEdges;
    TArray<u32> m_heapPos;  // per edge: its place in the queue, or MESH_HEAP_NONE
    CMeshReduceHeap m_queue;
    u32 m_stamp = 0;  // visit stamp of this reduction
    // The validity test of moving v reads v's triangle list, those triangles' corners and which
    // of v's weld copies are left; its other inputs (positions, texture coordinates, the kept
    // end of an edge) never change. Each vertex has a version, moved on from m_clock whenever
    // one of these inputs changes (for every copy of a welded vertex at once); a cached validity
    // (Edge::valid) holds while the moving vertex keeps the version it was taken at.
    TArray<u32> m_version;
    u32 m_clock = 1;
    // The vertex whose triangle list is being compacted after losing an entry, whose reading
    // is not cached; and whether a test read it.
    u32 m_unsettled = NO_VERTEX;
    bool m_readUnsettled = false;
    // Records read by the searches and walks around collapsing corners. Usual meshes read a
    // few dozen per collapse; triangles crowded on one edge, or large weld groups, make every
    // collapse walk all of them, so that the work grows with the square of the crowd (a packed
    // model from the file servers may be built so). Past the budget the reduction gives up.
    mutable u64 m_work = 0;
    u64 m_budget = 0;
    bool OverBudget() const { return m_work > m_budget; }
};

u32 CMeshReduce::FindEdge(u32 a, u32 b) const {
    if (m_verts[b].triCount < m_verts[a].triCount) {
        u32 swap = a;
        a = b;
        b = swap;
    }
    const u32* list = m_triLists.Ptr() + m_verts[a].triFirst;
    const u32 count = m_verts[a].triCount;
    m_work += count + 1;
    for (u32 i = 0; i < count; ++i) {
        const Triangle& tri = m_tris[list[i]];
        if (!tri.alive)
            continue;
        u32 ka = tri.v[0] == a ? 0 : tri.v[1] == a ? 1 : tri.v[2] == a ? 2 : 3;
        u32 kb = tri.v[0] == b ? 0 : tri.v[1] == b ? 1 : tri.v[2] == b ? 2 : 3;
        if (ka == 3 || kb == 3)
            continue;
        return tri.e[(ka + 1) % 3 == kb ? ka : kb];  // edge k joins corners k and k + 1
    }
    return NO_EDGE;
}

u32 CMeshReduce::AcquireEdge(u32 a, u32 b) {
    u32 e = FindEdge(a, b);
    if (e == NO_EDGE) {
        if (m_freeEdges.Count()) {
            e = m_freeEdges.Pop();
        } else {
            e = m_edges.Count();
            m_edges.SetCount(e + 1);
            m_heapPos.Add(MESH_HEAP_NONE);
        }
        m_edges.Ptr()[e] = {(u16)a, (u16)b, 0, 0, 0, 0, 0, (u16)b, 0, 0};
    }
    ++m_edges.Ptr()[e].uses;
    return e;
}

void CMeshReduce::ReleaseEdge(u32 e) {
    Edge& edge = m_edges.Ptr()[e];
    ASSERTMSG(edge.uses, "edge in use");
    if (--edge.uses)
        return;
    u32* heapPos = m_heapPos.Ptr();
    if (heapPos[e] != MESH_HEAP_NONE)
        m_queue.RemoveAt(heapPos[e], heapPos);
    m_freeEdges.Add(e);
}

void CMeshReduce::Touch(u32 v) {
    u32* version = m_version.Ptr();
    version[v] = ++m_clock;
    u32 g = m_sums[v].group;
    if (g == NO_GROUP)
        return;
    const WeldGroup& group = m_groups[g];
    for (u32 i = 0; i < group.count; ++i)
        version[m_groupMembers[group.first + i]] = m_clock;
}

void CMeshReduce::RemoveTriangle(u32 t) {
    Triangle& tri = m_tris[t];
    for (u32 k = 0; k < 3; ++k) {
        ReleaseEdge(tri.e[k]);
        Touch(tri.v[k]);
    }
    tri.alive = 0;
}

void CMeshReduce::AddTriangleOf(u32 v, u32 t) {
    Vertex& vert = m_verts[v];
    u32& triRoom = m_triRoom[v];
    if (vert.triCount == triRoom) {
        u32 room = triRoom * 2 > MESH_TRI_LIST_MIN_ROOM ? triRoom * 2 : MESH_TRI_LIST_MIN_ROOM;
        u32 first = m_triLists.Count();
        m_triLists.SetCount(first + room);
        memcpy(m_triLists.Ptr() + first, m_triLists.Ptr() + vert.triFirst, vert.triCount * sizeof(u32));
        vert.triFirst = first;
        triRoom = room;
    }
    m_triLists.Ptr()[vert.triFirst + vert.triCount++] = t;
}

bool CMeshReduce::Plane(const Triangle& tri, MathVec3* normal, float* area) const {
    const MathVec3& pa = m_verts[tri.v[0]].pos;
    const MathVec3& pb = m_verts[tri.v[1]].pos;
    const MathVec3& pc = m_verts[tri.v[2]].pos;
    MathVec3 cr = Cross(Sub(pc, pb), Sub(pa, pb));
    float lenSq = Dot(cr, cr);
    if (!(lenSq > 0))
        return false;
    float inv = MathFastRsqrt(lenSq);
    *normal = {cr.x * inv, cr.y * inv, cr.z * inv};
    *area = 0.5f * std::sqrt(lenSq);
    return true;
}

bool CMeshReduce::SetUp() {
    const MeshReduceInput& in = m_in;
    if (!(in.fvf & GR_FVF_POSITION) || !in.vertices || !in.vertexCount || in.vertexCount > 0x10000 ||
        in.indexCount % 3 || (in.indexCount && !in.indexes) || !in.adj ||
        in.adj->vertexAdj.Count() != in.indexCount || in.adj->weldedAdj.Count() != in.indexCount ||
        (in.lockedCount && !in.locked)) {
        LogMsg(2, "mesh reduction: unreadable input");
        return false;
    }
    m_budget = MESH_WORK_FIXED + MESH_WORK_PER_TRIANGLE * (in.indexCount / 3);
    m_vertexSize = GrFvfGetSize(in.fvf);
    m_uvOffset = (in.fvf & GR_FVF_TEXCOORDS(1)) ? GrFvfGetSize(in.fvf & ~GR_FVF_TEXCOORD_MASK) : 0;
    const u8* bytes = (const u8*)in.vertices;
    u32 triCount = in.indexCount / 3;

    m_vertArray.SetCount(in.vertexCount + 1);
    m_verts = AlignToLine(m_vertArray.Ptr());
    m_sumArray.SetCount(in.vertexCount + 1);
    m_sums = AlignToLine(m_sumArray.Ptr());
    m_triRoom.SetCount(in.vertexCount);
    m_version.SetCount(in.vertexCount);
    for (u32 i = 0; i < in.vertexCount; ++i) {
        Vertex& v = m_verts[i];
        const u8* src = bytes + (size_t)i * m_vertexSize;
        memcpy(&v.pos, src, sizeof(MathVec3));
        v.uv[0] = v.uv[1] = 0;
        if (m_uvOffset)
            memcpy(v.uv, src + m_uvOffset, sizeof(v.uv));
        if (!std::isfinite(v.pos.x) || !std::isfinite(v.pos.y) || !std::isfinite(v.pos.z) ||
            !std::isfinite(v.uv[0]) || !std::isfinite(v.uv[1])) {
            LogMsg(2, "mesh reduction: vertex %u is not finite", i);
            return false;
        }
        v.locked = 0;
        v.dead = 0;
        v.triFirst = v.triCount = 0;
        m_sums[i] = {{}, {}, NO_GROUP};
        m_triRoom[i] = 0;
        m_version[i] = m_clock;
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
    for (u32 pos = 0; pos < shared.Count();) {
        u32 n = shared[pos++];
        if (n > shared.Count() - pos) {
            LogMsg(2, "mesh reduction: weld lists overrun");
            return false;
        }
        WeldGroup group = {m_groupMembers.Count(), n};
        for (u32 i = 0; i < n; ++i) {
            u32 v = shared[pos++];
            if (v >= in.vertexCount || m_sums[v].group != NO_GROUP) {
                LogMsg(2, "mesh reduction: vertex %u in no or two weld lists", v);
                return false;
            }
            m_sums[v].group = m_groups.Count();
            m_groupMembers.Add(v);
        }
        m_groups.Add(group);
    }

    // Triangles, with room in the arena for each vertex's list and a few more.
    m_triArray.SetCount(triCount);
    m_tris = m_triArray.Ptr();
    for (u32 t = 0; t < triCount; ++t) {
        Triangle& tri = m_tris[t];
        u32 a = in.indexes[3 * t], b = in.indexes[3 * t + 1], c = in.indexes[3 * t + 2];
        tri = {{(u16)a, (u16)b, (u16)c}, (u16)(a != b && b != c && a != c), {NO_EDGE, NO_EDGE, NO_EDGE}};
        if (tri.alive) {
            ++m_triRoom[a];
            ++m_triRoom[b];
            ++m_triRoom[c];
        }
    }
    u32 arena = 0;
    for (u32 i = 0; i < in.vertexCount; ++i) {
        m_verts[i].triFirst = arena;
        m_triRoom[i] += 4;
        arena += m_triRoom[i];
    }
    // Lists that outgrow their room move to the arena's end: room for that is reserved (a
    // reduction to a quarter grows the arena by about a quarter), then it grows in large steps.
    m_triLists.SetGrowStep(arena / 4 + 64);
    m_triLists.SetCount(arena + arena / 2, arena);

    // Edges: creation order is the order in which they first enter the queue.
    // A closed mesh has half as many edges as indexes; open borders and seams add a few.
    m_edges.SetGrowStep(in.indexCount / 8 + 64);
    m_edges.Reserve(in.indexCount / 2 + in.indexCount / 16 + 64);
    m_heapPos.SetGrowStep(in.indexCount / 8 + 64);
    m_heapPos.Reserve(in.indexCount / 2 + in.indexCount / 16 + 64);

    // Edges and plane quadrics. A triangle with a repeated corner has no plane and no edges of
    // its own: it is left out.
    for (u32 t = 0; t < triCount; ++t) {
        Triangle& tri = m_tris[t];
        u32 a = tri.v[0], b = tri.v[1], c = tri.v[2];
        if (!tri.alive)
            continue;
        for (u32 k = 0; k < 3; ++k) {
            tri.e[k] = AcquireEdge(tri.v[k], tri.v[(k + 1) % 3]);
            Edge& e = m_edges.Ptr()[tri.e[k]];
            i32 welded = in.adj->weldedAdj[3 * t + k];
            if (welded == -1)
                e.flags |= MESH_EDGE_BORDER;
            if (in.adj->vertexAdj[3 * t + k] != welded)
                e.flags |= MESH_EDGE_SEAM;
        }
        // Listed once its edges are set: edges are found through the lists.
        for (u32 k = 0; k < 3; ++k) {
            Vertex& v = m_verts[tri.v[k]];
            m_triLists.Ptr()[v.triFirst + v.triCount++] = t;
        }
        MathVec3 n;
        float area;
        if (!Plane(tri, &n, &area))
            continue;
        Quadric q;
        MeshQuadricFromPlane(&q, n, -Dot(n, m_verts[a].pos), area);
        MeshQuadricAdd(&m_sums[a].quad, q);
        MeshQuadricAdd(&m_sums[b].quad, q);
        MeshQuadricAdd(&m_sums[c].quad, q);
    }

    if (m_uvOffset) {
        for (u32 i = 0; i < in.vertexCount; ++i) {
            const Vertex& v = m_verts[i];
            float w = m_sums[i].quad.q[10];
            m_sums[i].uvq = {{w, w * v.uv[0], w * v.uv[1], w * (v.uv[0] * v.uv[0] + v.uv[1] * v.uv[1])}};
        }
    }

    // Constraint planes through border and seam edges, perpendicular to their triangles.
    for (u32 t = 0; t < triCount; ++t) {
        const Triangle& tri = m_tris[t];
        if (!tri.alive)
            continue;
        const u32 constrained = MESH_EDGE_BORDER | MESH_EDGE_SEAM;
        if (!((m_edges[tri.e[0]].flags | m_edges[tri.e[1]].flags | m_edges[tri.e[2]].flags) & constrained))
            continue;
        MathVec3 normal;
        float area;
        if (!Plane(tri, &normal, &area) || !(area > 0))
            continue;
        for (u32 k = 0; k < 3; ++k) {
            u32 v0 = tri.v[k], v1 = tri.v[(k + 1) % 3];
            const Edge& e = m_edges.Ptr()[tri.e[k]];
            if (!(e.flags & constrained))
                continue;
            float w = ((e.flags & MESH_EDGE_BORDER) ? in.borderWeight : 0.0f) +
                      ((e.flags & MESH_EDGE_SEAM) ? in.seamWeight : 0.0f);
            MathVec3 n;
            MathVec3NormalizeTo(&n, Cross(normal, Sub(m_verts[v1].pos, m_verts[v0].pos)));
            Quadric q;
            MeshQuadricFromPlane(&q, n, -Dot(n, m_verts[v0].pos), area);
            MeshQuadricScale(&q, w);
            MeshQuadricAdd(&m_sums[v0].quad, q);
            MeshQuadricAdd(&m_sums[v1].quad, q);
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
            u32 m = m_groupMembers[g.first + i];
            MeshQuadricAdd(&q, m_sums[m].quad);
            MeshUvAdd(&r, m_sums[m].uvq);
            locked |= m_verts[m].locked;
        }
        for (u32 i = 0; i < g.count; ++i) {
            u32 m = m_groupMembers[g.first + i];
            m_sums[m].quad = q;
            m_sums[m].uvq = r;
            m_verts[m].locked = (u16)locked;
        }
    }
    m_queue.Reserve(m_edges.Count());
    // Released edges outnumber new ones: room for all of them, touched only when used.
    m_freeEdges.Reserve(m_edges.Count());
    return true;
}

void CMeshReduce::MoveCosts(u32 a, u32 b, float* costA, float* costB) const {
    const Vertex& va = m_verts[a];
    const Vertex& vb = m_verts[b];
    *costA = *costB = MESH_INFINITE_COST;
    if (va.locked && vb.locked)
        return;
    // The sums are the same both ways (addition commutes).
    Quadric q = m_sums[a].quad;
    MeshQuadricAdd(&q, m_sums[b].quad);
    UvQuadric r = m_sums[a].uvq;
    MeshUvAdd(&r, m_sums[b].uvq);
    float w = q.q[10], g = r.r[0];
    float den = g + w;
    auto cost = [&](const Vertex& to) {
        float sum = MeshQuadricError(q, to.pos) * w;
        if (m_uvOffset)
            sum += g * MeshUvError(r, to.uv[0], to.uv[1]);
        return den > 0 ? sum / den : 0.0f;
    };
    if (!va.locked)
        *costA = cost(vb);  // a moves onto b
    if (!vb.locked)
        *costB = cost(va);
}

bool CMeshReduce::ValidMove(u32 v, u32 w) {
    if (v == m_unsettled)
        m_readUnsettled = true;
    const Vertex& ww = m_verts[w];
    float sumNormal = 0, uvBefore = 0, uvAfter = 0;
    const u32* list = m_triLists.Ptr() + m_verts[v].triFirst;
    const u32 count = m_verts[v].triCount;
    m_work += count;
    // The triangles lie apart in memory: ask for all of them before reading the first.
    for (u32 i = 0; i < count; ++i)
        __builtin_prefetch(&m_tris[list[i]]);
    for (u32 i = 0; i < count; ++i) {
        const Triangle& tri = m_tris[list[i]];
        if (!tri.alive)
            continue;
        u32 k = tri.v[0] == v ? 0 : tri.v[1] == v ? 1 : tri.v[2] == v ? 2 : 3;
        if (k == 3)
            continue;
        const Vertex* c[3] = {&m_verts[tri.v[0]], &m_verts[tri.v[1]], &m_verts[tri.v[2]]};
        MathVec3 n = Cross(Sub(c[1]->pos, c[0]->pos), Sub(c[2]->pos, c[0]->pos));
        // The running sum is only compared with the minimum, and adding never lowers it: once
        // there (and while not NaN) it needs no more terms, except a NaN one.
        float lenSq = Dot(n, n);
        if (sumNormal < MESH_MIN_NORMAL || lenSq != lenSq)
            sumNormal += std::sqrt(lenSq);
        if (m_uvOffset)
            uvBefore += UvCross(c[0]->uv, c[1]->uv, c[2]->uv);
        if (tri.v[0] == w || tri.v[1] == w || tri.v[2] == w)
            continue;  // collapses to an edge
        c[k] = &ww;
        MathVec3 n2 = Cross(Sub(c[1]->pos, c[0]->pos), Sub(c[2]->pos, c[0]->pos));
        float lenSq2 = Dot(n2, n2);  // a root below the minimum needs a square below 2e-6
        if ((lenSq2 < 2e-6f && std::sqrt(lenSq2) < MESH_MIN_NORMAL && sumNormal >= MESH_MIN_NORMAL) ||
            Dot(n, n2) < MESH_MIN_NORMAL)
            return false;
        if (m_uvOffset)
            uvAfter += UvCross(c[0]->uv, c[1]->uv, c[2]->uv);
    }
    return !(MESH_MIN_UV_AREA_RATIO * uvBefore > uvAfter);
}

void CMeshReduce::GroupOf(u32 v, TArray<u32>* out) const {
    out->Truncate(0);
    u32 g = m_sums[v].group;
    if (g == NO_GROUP) {
        out->Add(v);
        return;
    }
    const WeldGroup& group = m_groups[g];
    m_work += group.count;
    for (u32 i = 0; i < group.count; ++i) {
        u32 m = m_groupMembers[group.first + i];
        if (!m_verts[m].dead)
            out->Add(m);
    }
}

void CMeshReduce::UpdateCost(u32 edgeIndex) {
    m_work += MESH_WORK_PER_COST;
    Edge& e = m_edges.Ptr()[edgeIndex];
    float costA, costB;
    MoveCosts(e.a, e.b, &costA, &costB);
    float prio;
    u32 moving, kept;
    if (costB <= costA) {
        prio = costB;
        moving = e.b;
        kept = e.a;
    } else {
        prio = costA;
        moving = e.a;
        kept = e.b;
    }
    e.collapseVertex = (u16)moving;
    // A penalty leaves a cost of 0 as it is: the test is needed only for other costs.
    if (prio < MESH_INFINITE_COST && prio != 0) {
        bool valid;
        // A test that reads the list being compacted is taken afresh (see Merge).
        u32 g = m_sums[moving].group;
        bool unsettled = m_unsettled != NO_VERTEX &&
                         (moving == m_unsettled || (g != NO_GROUP && m_sums[m_unsettled].group == g));
        const u32 version = m_version.Ptr()[moving];
        if (e.validVersion == version && e.validMoving == moving && !unsettled) {
            valid = e.valid;
        } else {
            m_readUnsettled = false;
            valid = ValidMove(moving, kept);
            if (valid && g != NO_GROUP) {
                const WeldGroup& group = m_groups[g];
                for (u32 i = 0; i < group.count && valid; ++i) {
                    u32 m = m_groupMembers[group.first + i];
                    if (m != moving && !m_verts[m].dead)
                        valid = ValidMove(m, kept);
                }
            }
            if (!m_readUnsettled) {
                e.validVersion = version;
                e.validMoving = (u16)moving;
                e.valid = (u8)valid;
            }
        }
        if (!valid)
            prio *= MESH_INVALID_PENALTY;
    }
    if (m_heapPos.Ptr()[edgeIndex] != MESH_HEAP_NONE && e.prio != prio)
        m_queue.SetPriority(edgeIndex, prio, m_heapPos.Ptr());
    e.prio = prio;
}

void CMeshReduce::Merge(u32 v, u32 w) {
    // v's list does not move while w's grows: they are different vertices.
    const u32 vFirst = m_verts[v].triFirst, vCount = m_verts[v].triCount;
    m_work += vCount + m_verts[w].triCount;
    for (u32 i = 0; i < vCount; ++i) {
        u32 t = m_triLists.Ptr()[vFirst + i];
        Triangle& tri = m_tris[t];
        if (!tri.alive || !Holds(t, v))
            continue;
        if (Holds(t, w)) {
            RemoveTriangle(t);
            continue;
        }
        u32 k = tri.v[0] == v ? 0 : tri.v[1] == v ? 1 : 2;
        u32 next = tri.v[(k + 1) % 3], prev = tri.v[(k + 2) % 3];
        ReleaseEdge(tri.e[k]);
        ReleaseEdge(tri.e[(k + 2) % 3]);
        // Found before the corner changes, so that the search cannot meet this triangle with
        // its released edges.
        u32 eNext = AcquireEdge(w, next);
        u32 ePrev = AcquireEdge(prev, w);
        tri.v[k] = w;
        tri.e[k] = eNext;
        tri.e[(k + 2) % 3] = ePrev;
        AddTriangleOf(w, t);
        Touch(v);
        Touch(w);
        Touch(next);
        Touch(prev);
    }
    Vertex& vv = m_verts[v];
    vv.triCount = 0;
    if (!vv.dead)
        Touch(v);  // one weld copy fewer
    vv.dead = 1;
    Vertex& ww = m_verts[w];
    MeshQuadricAdd(&m_sums[w].quad, m_sums[v].quad);
    MeshUvAdd(&m_sums[w].uvq, m_sums[v].uvq);

    // New costs for the edges around w, each once; dropped triangles leave w's list. The list
    // is compacted in place as it is read, and the costs are taken on the list as it stands.
    ++m_stamp;
    u32 kept = 0;
    u32* list = m_triLists.Ptr() + ww.triFirst;
    // The costs read the sums and edges around w: ask for them all first.
    for (u32 i = 0; i < ww.triCount; ++i) {
        const Triangle& tri = m_tris[list[i]];
        for (u32 k = 0; k < 3; ++k) {
            __builtin_prefetch(&m_sums[tri.v[k]]);
            __builtin_prefetch((const char*)&m_sums[tri.v[k]] + sizeof(VertexSums) - 1);
            __builtin_prefetch(&m_edges.Ptr()[tri.e[k]]);
        }
    }
    for (u32 i = 0; i < ww.triCount; ++i) {
        u32 t = list[i];
        const Triangle& tri = m_tris[t];
        if (!tri.alive || !Holds(t, w))
            continue;
        // Until the list has lost an entry, reading it gives what the compacted list will.
        m_unsettled = kept == i ? NO_VERTEX : w;
        list[kept++] = t;
        u32 k = tri.v[0] == w ? 0 : tri.v[1] == w ? 1 : 2;
        for (u32 j = 0; j < 3; ++j) {
            if (j == k)
                continue;
            u32 e = j == (k + 1) % 3 ? tri.e[k] : tri.e[j];  // the edge of corners k and j
            Edge& edge = m_edges.Ptr()[e];
            if (edge.stamp == m_stamp)
                continue;
            edge.stamp = m_stamp;
            UpdateCost(e);
            if (m_heapPos.Ptr()[e] == MESH_HEAP_NONE)
                m_queue.Add(e, edge.prio, m_heapPos.Ptr());
        }
    }
    ww.triCount = kept;
    m_unsettled = NO_VERTEX;
}

bool CMeshReduce::Reduce(bool countMode, u32 steps, float threshold) {
    for (u32 e = 0; e < m_edges.Count(); ++e) {
        UpdateCost(e);
        m_queue.Add(e, m_edges[e].prio, m_heapPos.Ptr());
        if (OverBudget())
            return false;
    }
    TArray<u32> groupA, groupB, keys, moving, kept;
    while (!m_queue.Empty()) {
        if (OverBudget())
            return false;
        if (countMode && !steps)
            break;
        u32 top = m_queue.Top();
        float prio = m_queue.TopPriority();
        if (!countMode && !(prio < threshold))
            break;
        m_queue.RemoveAt(0, m_heapPos.Ptr());
        if (!(prio < MESH_INFINITE_COST))
            break;
        const Edge edge = m_edges[top];  // a copy: collapses release and reuse edges
        u32 v = edge.collapseVertex;
        u32 w = v == edge.a ? edge.b : edge.a;

        // The collapse group: every edge between the copies of one end and those of the other.
        keys.Truncate(0);
        u32 ga = m_sums[edge.a].group, gb = m_sums[edge.b].group;
        if ((ga == NO_GROUP && gb == NO_GROUP) || ga == gb) {
            keys.Add(EdgeKey(edge.a, edge.b));
        } else {
            GroupOf(edge.a, &groupA);
            GroupOf(edge.b, &groupB);
            bool movingA = v == edge.a;
            float highest = prio;
            for (u32 a : groupA) {
                if (OverBudget())
                    return false;
                for (u32 b : groupB) {
                    u32 e = FindEdge(a, b);
                    if (e == NO_EDGE)
                        continue;
                    Edge& other = m_edges.Ptr()[e];
                    other.collapseVertex = (u16)(movingA ? a : b);
                    keys.Add(EdgeKey(other.a, other.b));
                    if (e != top && other.prio > highest)
                        highest = other.prio;
                }
            }
            if (highest > prio) {
                m_edges.Ptr()[top].prio = highest;
                m_queue.Add(top, highest, m_heapPos.Ptr());
                continue;
            }
        }

        GroupOf(v, &moving);
        GroupOf(w, &kept);
        for (u32 key : keys) {
            u32 e = FindEdge(key);
            if (e == NO_EDGE)
                continue;  // went with an earlier edge of the group
            const Edge& collapse = m_edges[e];
            u32 cv = collapse.collapseVertex;
            ASSERTMSG(cv == collapse.a || cv == collapse.b, "collapse vertex is an end of its edge");
            u32 other = cv == collapse.a ? collapse.b : collapse.a;
            if (m_verts[cv].locked)
                continue;
            Merge(cv, other);  // drops the triangles on the edge first
        }
        if (countMode)
            --steps;

        // Each copy of the moving corner joins the copy of the kept corner nearest in
        // texture coordinates (w first among equals).
        if (ga == gb && ga != NO_GROUP)
            continue;
        for (u32 m : moving) {
            if (OverBudget())
                return false;
            if (m_verts[m].locked)
                continue;
            m_work += kept.Count();
            auto uvDistSq = [&](u32 c) {
                float du = m_verts[c].uv[0] - m_verts[m].uv[0], dv = m_verts[c].uv[1] - m_verts[m].uv[1];
                return du * du + dv * dv;
            };
            u32 target = w;
            float best = uvDistSq(w);
            for (u32 c : kept) {
                float d = uvDistSq(c);
                if (c != w && d < best) {
                    best = d;
                    target = c;
                }
            }
            Merge(m, target);
        }
    }
    return true;
}

void CMeshReduce::Output(TArray<u16>* out, TArray<u32>* sources) const {
    for (u32 t = 0; t < m_triArray.Count(); ++t) {
        const Triangle& tri = m_tris[t];
        if (!tri.alive)
            continue;
        for (u32 v : tri.v)
            out->Add((u16)v);
        if (sources)
            sources->Add(t);
    }
}

bool RunReduce(const MeshReduceInput& in, bool countMode, u32 steps, float threshold, TArray<u16>* out,
               TArray<u32>* sources) {
    CMeshReduce reduce(in);
    if (!reduce.SetUp())
        return false;
    if (!reduce.Reduce(countMode, steps, threshold)) {
        LogMsg(2, "mesh reduction: %u triangles need more work than their budget allows: not reduced",
               in.indexCount / 3);
        return false;
    }
    reduce.Output(out, sources);
    return true;
}

}  // namespace

bool MeshReduceByThreshold(const MeshReduceInput& in, float threshold, TArray<u16>* out,
                           TArray<u32>* sources) {
    return RunReduce(in, false, 0, threshold, out, sources);
}

bool MeshReduceByCount(const MeshReduceInput& in, u32 targetTris, TArray<u16>* out, TArray<u32>* sources) {
    u32 tris = in.indexCount / 3;
    u32 steps = tris > targetTris ? (tris - targetTris) / 2 : 0;
    return RunReduce(in, true, steps, 0, out, sources);
}
