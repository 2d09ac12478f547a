// Cloth records of the geometry chunk: edges with rest lengths for both levels, the second
// level by edge collapse, the vertex order that puts level 1's vertices first, and the
// transitions of the vertices that level 1 drops.
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MdlCloth.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Services/MeshReduce/MeshReduce.h"

namespace {

// Expands packed cloth records into the form with edges, rest lengths and an optional reduced
// level. For each record MdlExpandCloth checks the input, lets BuildLod reduce and renumber the
// mesh, builds the edges of each level, finds a blend for every vertex the reduced level drops,
// and writes the counts followed by the arrays. The map from old to new vertex numbers ties the
// steps together: anything stored per vertex must go through it. Failing to get a second level
// usually just sets the no-level flag, while bad input refuses the whole expansion.
void Position(const u8* vertices, u32 vertexSize, u32 v, float out[3]) {
    memcpy(out, vertices + (size_t)v * vertexSize, 12);
}

// Half the length of the cross product of two sides. It has no sign, so the winding of the corners
// does not matter and the result is never negative.
float TriangleArea(const float* x, const float* y, const float* z) {
    float a[3] = {y[0] - x[0], y[1] - x[1], y[2] - x[2]};
    float b[3] = {z[0] - x[0], z[1] - x[1], z[2] - x[2]};
    float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return 0.5f * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// A blend of three level-1 vertices: w[k] is the weight of vertex v[k].
struct Transition {
    float w[3];
    u16 v[3];
};

// For every vertex from level 1's vertex count up, the level-1 triangle whose barycentric
// blend places it best (the earlier triangle on a tie).
void BuildTransitions(u32 vertexCount, u32 vertexSize, const u8* vertices, u32 lod1Vertices, const TArray<u16>& lod1,
                      TArray<Transition>* out) {
    // Adds exactly one entry per dropped vertex, in order, so entry i belongs to vertex
    // lod1Vertices + i.
    for (u32 v = lod1Vertices; v < vertexCount; ++v) {
        float p[3];
        Position(vertices, vertexSize, v, p);
        // The fallback is the first corner of the first triangle with full weight, kept when no
        // triangle gives a usable error. It reads three indexes, so lod1 must not be empty.
        Transition best{{1, 0, 0}, {lod1[0], lod1[1], lod1[2]}};
        float bestError = INFINITY;
        for (u32 t = 0; t + 2 < lod1.Count(); t += 3) {
            float q[3][3];
            for (u32 k = 0; k < 3; ++k)
                Position(vertices, vertexSize, lod1[t + k], q[k]);
            // Each area lies opposite the corner it weighs: a point on q[0] makes a1 and a2 zero
            // and gives the weights 1, 0, 0.
            float a0 = TriangleArea(p, q[1], q[2]), a1 = TriangleArea(p, q[2], q[0]), a2 = TriangleArea(p, q[0], q[1]);
            float u = a0 + a1 + a2;
            // The sum is 0 when the point and the triangle fall on one line; dividing by it would
            // give no weights. The negated test skips a NaN as well.
            if (!(u > 0.0f))
                continue;
            float w[3] = {a0 / u, a1 / u, a2 / u};
            float error = 0;
            for (u32 c = 0; c < 3; ++c) {
                // Areas without sign cannot tell inside from outside, but the distance can. For
                // the corners (0,0), (1,0), (0,1) and the point (1,1) all weights are 1/3, the
                // blend lands on (1/3,1/3) and the squared error is about 0.89; a point inside
                // gets about 0.
                float d = p[c] - (w[0] * q[0][c] + w[1] * q[1][c] + w[2] * q[2][c]);
                error += d * d;
            }
            if (error < bestError) {
                bestError = error;
                best = {{w[0], w[1], w[2]}, {lod1[t], lod1[t + 1], lod1[t + 2]}};
            }
        }
        out->Add(best);
    }
}

}  // namespace

// Collects the sides of all triangles and, with bend, a link across each shared side, then
// measures them for the rest lengths. Appends two vertex numbers and one length per edge. Returns
// false for a vertex out of range, an unusable length or too many edges, and the output may then
// be partly filled. indexCount must be a multiple of 3.
bool MdlClothBuildEdges(u32 vertexCount, u32 vertexSize, const u8* vertices, u32 indexCount, const u16* indexes,
                        u32 lockCount, const MeshAdjacency& adj, bool bend, TArray<u16>* edges,
                        TArray<float>* restLengths) {
    // Keeps the edges in the order they were first met, which the unordered map beside it would
    // not.
    TArray<u32> pairs;
    std::unordered_map<u32, u32> known;
    auto add = [&](u16 a, u16 b) {
        // Sorting the ends gives both directions of a side the same key: 7-3 and 3-7 both become
        // 0x00030007.
        if (a > b)
            std::swap(a, b);
        u32 key = ((u32)a << 16) | b;
        if (known.emplace(key, pairs.Count()).second)
            pairs.Add(key);
    };
    for (u32 t = 0; t < indexCount; t += 3) {
        const u16* tri = indexes + t;
        for (u32 k = 0; k < 3; ++k)
            add(tri[k], tri[(k + 1) % 3]);
        if (!bend)
            continue;
        for (u32 k = 0; k < 3; ++k) {
            // The triangle on the other side of the edge from corner k to the next corner;
            // negative when there is none.
            i32 n = adj.vertexAdj[t + k];
            if (n < 0)
                continue;
            const u16* other = indexes + 3 * (u32)n;
            u16 a = tri[k], b = tri[(k + 1) % 3];
            for (u32 j = 0; j < 3; ++j) {
                // Looks for the neighbour's corner off the shared side. Triangles 0,1,2 and 2,1,3
                // share 1-2, so 0-3 is added; the same link found from the other triangle is
                // dropped as known. The last test prevents an edge from a vertex to itself when
                // both triangles have the same corners.
                if (other[j] != a && other[j] != b && tri[(k + 2) % 3] != other[j]) {
                    add(tri[(k + 2) % 3], other[j]);
                    break;
                }
            }
        }
    }
    for (u32 key : pairs) {
        u16 a = (u16)(key >> 16), b = (u16)key;
        // Locked vertices are those numbered below lockCount. An edge between two of them is
        // dropped before its length is checked, so two locked vertices in the same place do not
        // refuse the cloth.
        if (a < lockCount && b < lockCount)
            continue;
        if (a >= vertexCount || b >= vertexCount)
            return false;
        float p[3], q[3];
        Position(vertices, vertexSize, a, p);
        Position(vertices, vertexSize, b, q);
        float d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
        float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Refuses ends that practically coincide, and lengths that are infinite or NaN; the
        // negation is what catches the NaN.
        if (!(dist > 1e-3f && dist < INFINITY))
            return false;
        edges->Add(a);
        edges->Add(b);
        restLengths->Add(dist);
    }
    // The edge count is later written as 16 bits, so 65535 edges are the most a level can have.
    return edges->Count() / 2 <= 0xFFFF;
}

namespace {

// Both index lists use the new vertex numbers and share one vertex array, of which level 1 uses
// the front part. lod1Vertices is 0 when there is only one level.
struct ClothLevels {
    TArray<u8> vertices;
    TArray<u16> lod0, lod1;
    TArray<u32> map;  // old vertex number to new
    u32 lod1Vertices = 0;
};

// Level 1 by collapsing half of level 0's triangles, the vertices renumbered so that level 1
// uses 0 to its vertex count - 1. False when no usable level results.
bool BuildLod(u32 vertexCount, u32 vertexSize, u32 fvf, const u8* vertices, const TArray<u16>& lod0, u32 lockCount,
              const MeshAdjacency& adj, ClothLevels* out) {
    TArray<u16> locked;
    for (u32 i = 0; i < lockCount; ++i)
        locked.Add((u16)i);
    // The locked vertices are handed to the reducer as a list, along with the adjacency of the old
    // numbering.
    MeshReduceInput in{fvf, vertexCount, vertices, lod0.Count(), lod0.Ptr(), locked.Count(), locked.Ptr(), &adj,
                       100.0f, 100.0f};
    TArray<u16> lod1;
    // Three indexes make a triangle, so a sixth of the index count is half the triangles: 600
    // indexes are 200 triangles, and 100 is asked for.
    if (!MeshReduceByCount(in, lod0.Count() / 6, &lod1) || !lod1.Count())
        return false;
    out->map.SetCount(vertexCount);
    for (u32& m : out->map)
        m = ~0u;
    u32 next = 0;
    // Locked vertices keep their numbers, so comparing with lockCount stays valid after the
    // renumbering.
    for (; next < lockCount; ++next)
        out->map[next] = next;
    // The order of the lists matters: level 1 takes the next free numbers and the vertices found
    // only in level 0 come last. With 2 locked vertices of 6 and level 1 using 0, 1 and 4, vertex
    // 4 becomes 2 and the dropped ones get 3 to 5.
    const TArray<u16>* lists[] = {&lod1, &lod0};
    for (const TArray<u16>* list : lists)
        for (u16 v : *list)
            if (out->map[v] == ~0u)
                out->map[v] = next++;
    if (next != vertexCount)
        return false;  // a vertex no triangle uses: refused before, never reached
    out->vertices.SetCount(vertexCount * vertexSize);
    for (u32 v = 0; v < vertexCount; ++v)
        memcpy(out->vertices.Ptr() + (size_t)out->map[v] * vertexSize, vertices + (size_t)v * vertexSize, vertexSize);
    u32 maxLod1 = 0;
    for (u16 v : lod1) {
        out->lod1.Add((u16)out->map[v]);
        if (out->map[v] > maxLod1)
            maxLod1 = out->map[v];
    }
    for (u16 v : lod0)
        out->lod0.Add((u16)out->map[v]);
    // Derived from the highest new number in use, not by counting the vertices that appear.
    out->lod1Vertices = maxLod1 + 1;
    return true;
}

}  // namespace

// Handles the records one after another and gives up at the first bad one; records already
// appended stay in out, so a caller must not use out after false.
bool MdlExpandCloth(CMdlReader& in, u32 clothCount, TArray<u8>* out) {
    for (u32 c = 0; c < clothCount; ++c) {
        const u8* h = in.Take(MDL_CLOTH_PACKED_HEADER_BYTES);
        if (!h)
            return false;
        u32 a = LoadLe32(h), s = LoadLe32(h + 4);
        // A copy, because the steps below may add the no-level flag before it is written out.
        u8 flags = h[12];
        bool bend = h[18] != 0;
        u32 texSets = h[19];
        u32 vertexCount = LoadLe16(h + 20), indexCount = LoadLe32(h + 22), lockCount = LoadLe16(h + 26);
        u32 shapes = h[28], weights = LoadLe16(h + 29);
        // The vertex is a position and the texture sets of the graphics format, which holds 8.
        if (texSets > 8 || !vertexCount || !indexCount || indexCount % 3 || lockCount > vertexCount)
            return false;
        // For example, two texture sets give 12 + 16 = 28 bytes.
        u32 vertexSize = 12 + 8 * texSets;
        u32 fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texSets);
        // With soft locks every vertex has a lock word, otherwise only the locked ones do.
        u32 lockWords = (flags & MDL_CLOTH_FLAG_SOFT_LOCKS) ? vertexCount : lockCount;
        // The arrays follow each other in the packed data, so these calls must keep their order.
        // Sizes are computed in 64 bits, and one check after the last call covers them all before
        // any pointer is used.
        const u8* groupWords = in.Take(4ull * a);
        const u8* transformWords = in.Take(4ull * s);
        const u8* locks = in.Take(4ull * lockWords);
        const u8* vertices = in.Take((u64)vertexCount * vertexSize);
        const u8* indexBytes = in.Take(2ull * indexCount);
        const u8* shapeBytes = in.Take((u64)MDL_CLOTH_SHAPE_BYTES * shapes);
        const u8* weightBytes = in.Take((u64)MDL_CLOTH_WEIGHT_BYTES * weights);
        if (!in.Ok())
            return false;
        TArray<u8> vertexCopy;
        vertexCopy.Add(vertices, vertexCount * vertexSize);
        // Checks every float, texture coordinates included, so no infinity or NaN reaches the
        // reducer or the length calculations. The memcpy avoids relying on alignment.
        for (u32 i = 0; i < vertexCount * (vertexSize / 4); ++i) {
            float f;
            memcpy(&f, vertexCopy.Ptr() + 4 * (size_t)i, 4);
            if (!std::isfinite(f))
                return false;
        }
        TArray<u16> lod0;
        TArray<u8> used;
        used.SetCount(vertexCount);
        if (vertexCount)
            memset(used.Ptr(), 0, vertexCount);
        for (u32 i = 0; i < indexCount; ++i) {
            u16 v = LoadLe16(indexBytes + 2 * (size_t)i);
            if (v >= vertexCount)
                return false;
            lod0.Add(v);
            used[v] = 1;
        }
        // One level only when all vertices are locked, none are, or one is left unused (the
        // vertex order of two levels needs every vertex on a triangle or locked).
        if (vertexCount == lockCount || !lockCount)
            flags |= MDL_CLOTH_FLAG_NO_LOD;
        for (u32 v = lockCount; v < vertexCount; ++v)
            if (!used[v])
                flags |= MDL_CLOTH_FLAG_NO_LOD;

        MeshAdjacency adj;
        if (MeshReduceAdjBuild(vertexSize, vertexCount, vertexCopy.Ptr(), indexCount, lod0.Ptr(), 0.1f, &adj) ==
            MESH_ADJ_BAD_INPUT)
            return false;
        ClothLevels levels;
        if (!(flags & MDL_CLOTH_FLAG_NO_LOD) &&
            !BuildLod(vertexCount, vertexSize, fvf, vertexCopy.Ptr(), lod0, lockCount, adj, &levels))
            flags |= MDL_CLOTH_FLAG_NO_LOD;
        // Not an else: the flag may have been set just above. BuildLod can stop with its map
        // partly filled, so the levels are reset and given an identity map, and the code below
        // need not tell the two cases apart.
        if (flags & MDL_CLOTH_FLAG_NO_LOD) {
            levels = ClothLevels();
            levels.vertices = vertexCopy;
            levels.lod0 = lod0;
            levels.map.SetCount(vertexCount);
            for (u32 v = 0; v < vertexCount; ++v)
                levels.map[v] = v;
        }
        TArray<u8> lockOut;
        lockOut.SetCount(4 * lockWords);
        // Each lock word moves with its vertex. When only locked vertices have words, the map
        // leaves those numbers alone and the writes stay within lockWords entries.
        for (u32 i = 0; i < lockWords; ++i)
            memcpy(lockOut.Ptr() + 4 * (size_t)levels.map[i], locks + 4 * (size_t)i, 4);
        // One value per unlocked vertex, and only if the record has weights at all. Vertices
        // without a weight stay at 0.
        u32 softLockCount = weights && vertexCount > lockCount ? vertexCount - lockCount : 0;
        TArray<float> soft;
        soft.SetCount(softLockCount);
        for (float& f : soft)
            f = 0.0f;
        for (u32 i = 0; i < weights; ++i) {
            u32 v = LoadLe16(weightBytes + 3 * (size_t)i);
            if (v < lockCount || v >= vertexCount) {
                LogMsg(2, "MdlBloat: cloth weight of vertex %u skipped: not an unlocked vertex", v);
                continue;
            }
            // A packed weight is a 16-bit vertex number and one byte, so 51 becomes 0.2 and 255
            // becomes 1. An unlocked vertex maps to a number of at least lockCount, which keeps
            // the index from going below 0. If a vertex is listed twice, the later weight wins.
            soft[levels.map[v] - lockCount] = (float)weightBytes[3 * (size_t)i + 2] / 255.0f;
        }

        MeshAdjacency adj0;
        TArray<u16> edges0, edges1;
        TArray<float> rest0, rest1;
        // Adjacency is built again because the first one described the old indexes; edges must
        // come from the renumbered mesh.
        if (MeshReduceAdjBuild(vertexSize, vertexCount, levels.vertices.Ptr(), indexCount, levels.lod0.Ptr(), 0.1f,
                               &adj0) == MESH_ADJ_BAD_INPUT ||
            !MdlClothBuildEdges(vertexCount, vertexSize, levels.vertices.Ptr(), indexCount, levels.lod0.Ptr(),
                                lockCount, adj0, bend, &edges0, &rest0))
            return false;
        TArray<Transition> transitions;
        if (!(flags & MDL_CLOTH_FLAG_NO_LOD)) {
            MeshAdjacency adj1;
            bool ok = MeshReduceAdjBuild(vertexSize, levels.lod1Vertices, levels.vertices.Ptr(), levels.lod1.Count(),
                                         levels.lod1.Ptr(), 0.1f, &adj1) != MESH_ADJ_BAD_INPUT;
            // A refused edge build ends the expansion, unlike a failed adjacency or validation,
            // which only costs the second level.
            if (ok && !MdlClothBuildEdges(levels.lod1Vertices, vertexSize, levels.vertices.Ptr(), levels.lod1.Count(),
                                          levels.lod1.Ptr(), lockCount, adj1, bend, &edges1, &rest1))
                return false;
            if (ok && MdlClothValidate(levels.lod1Vertices, levels.lod1.Count(), levels.lod1.Ptr(), lockCount)) {
                BuildTransitions(vertexCount, vertexSize, levels.vertices.Ptr(), levels.lod1Vertices, levels.lod1,
                                 &transitions);
            } else {
                // Back to one level. Clearing these makes the counts written below 0. The vertices
                // keep their new order, which is still consistent because level 0, the locks and
                // the weights were all renumbered with it.
                flags |= MDL_CLOTH_FLAG_NO_LOD;
                levels.lod1.Clear();
                levels.lod1Vertices = 0;
                edges1.Clear();
                rest1.Clear();
            }
        }

        // The expanded header is 46 bytes. Its first 22 are the packed ones except for the flags;
        // then the lock and shape counts are widened to 32 bits and the counts of the derived
        // arrays are added.
        MdlPut(out, h, 12);
        MdlPutU8(out, flags);
        MdlPut(out, h + 13, 9);  // float, two bytes, texture byte, vertex count
        MdlPutU32(out, indexCount);
        MdlPutU32(out, lockCount);
        MdlPutU32(out, shapes);
        MdlPutU16(out, (u16)softLockCount);
        // The cast loses nothing, since MdlClothBuildEdges refused more than 65535 edges.
        MdlPutU16(out, (u16)(edges0.Count() / 2));
        MdlPutU16(out, (u16)(edges1.Count() / 2));
        MdlPutU16(out, (u16)levels.lod1Vertices);
        MdlPutU32(out, levels.lod1.Count());
        // The arrays carry no lengths of their own. Their sizes follow from the header's counts
        // and flags, so a change of order here changes the format.
        MdlPut(out, groupWords, 4ull * a);
        MdlPut(out, transformWords, 4ull * s);
        out->Append(lockOut);
        out->Append(levels.vertices);
        for (u16 v : levels.lod0)
            MdlPutU16(out, v);
        MdlPut(out, shapeBytes, (u64)MDL_CLOTH_SHAPE_BYTES * shapes);
        for (float f : soft)
            MdlPutF32(out, f);
        for (u16 v : edges0)
            MdlPutU16(out, v);
        for (float f : rest0)
            MdlPutF32(out, f);
        for (u16 v : edges1)
            MdlPutU16(out, v);
        for (float f : rest1)
            MdlPutF32(out, f);
        for (u16 v : levels.lod1)
            MdlPutU16(out, v);
        // All weights come first, then all vertex numbers: 12 bytes and later 6 bytes per dropped
        // vertex. With a single level both loops write nothing.
        for (const Transition& t : transitions)
            for (float w : t.w)
                MdlPutF32(out, w);
        for (const Transition& t : transitions)
            for (u16 v : t.v)
                MdlPutU16(out, v);
        // Tested after each record, so the limit applies to everything in out so far and not to
        // one cloth alone.
        if ((u64)out->Count() > MDL_MAX_OUTPUT_BYTES)
            return false;
    }
    return true;
}
