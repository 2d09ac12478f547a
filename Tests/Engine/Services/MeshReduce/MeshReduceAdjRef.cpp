// The first mesh welder, adjacency builder and reducer, kept as they were written (hash tables
// of linked records, a per-vertex triangle array, the shared priority queue): the reference
// that the differential tests hold the flat implementation to, result for result.
#include "Tests/Engine/Services/MeshReduce/MeshReduceRef.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Math.h"

namespace {

struct WeldRec {
    i32 key;
    float pos[3];
    CHashLink hashLink;
    u32 firstUse;  // vertex index of the most recent use, or NO_USE
    u32 useCount;
};

constexpr u32 NO_USE = 0xFFFFFFFF;

struct WeldState {
    float weldDistSq;
    float cellSize;
};

void ReadPosition(const u8* vertices, u32 vertexSize, u32 index, float* out) {
    memcpy(out, vertices + (size_t)index * vertexSize, 3 * sizeof(float));
}

}  // namespace

void RefMeshWeld(u32 vertexSize, u32 vertexCount, const void* vertexData, float weldDistance,
                 TArray<u32>* weldOf, TArray<u16>* shared) {
    ASSERTMSG(vertexSize >= 12 && vertexCount <= 0x10000 && (vertexData || !vertexCount),
              "readable vertices");
    const u8* vertices = (const u8*)vertexData;
    shared->Truncate(0);
    // Per call, so that two threads may weld at once.
    WeldState weld = {weldDistance * weldDistance, 10.0f * weldDistance};

    // Welding. The records never move (reserved for one per vertex), so the intrusive hash
    // links stay valid.
    TArray<WeldRec> welds;
    welds.Reserve(vertexCount);
    weldOf->SetCount(vertexCount);
    TArray<u32> nextUse;  // next older use of the same record
    nextUse.SetCount(vertexCount);
    THashTable<WeldRec> weldTable(LINK_OFFSET(WeldRec, hashLink));
    weldTable.SetSlotCount(1u << (MathHighBitPos(vertexCount | 1) + 1));

    for (u32 v = 0; v < vertexCount; ++v) {
        float p[3];
        ReadPosition(vertices, vertexSize, v, p);
        i32 c = MeshWeldKey(p[0] + p[1] + p[2], weld.cellSize);
        WeldRec* found = nullptr;
        for (i32 step = -1; step <= 1 && !found; ++step) {
            i32 key = c + step;  // c is kept one inside the i32 range
            u32 k = (u32)key;
            found = weldTable.Find(MeshHashKey(k), [&](const WeldRec* rec) {
                if (rec->key != key)
                    return false;
                float dx = rec->pos[0] - p[0], dy = rec->pos[1] - p[1], dz = rec->pos[2] - p[2];
                return dx * dx + dy * dy + dz * dz <= weld.weldDistSq;
            });
        }
        if (!found) {
            found = welds.New();
            new (found) WeldRec{c, {p[0], p[1], p[2]}, {}, NO_USE, 0};
            ListInitTwoLinks(&found->hashLink);
            u32 k = (u32)c;
            weldTable.Add(found, MeshHashKey(k));
        }
        nextUse[v] = found->firstUse;
        found->firstUse = v;
        ++found->useCount;
        (*weldOf)[v] = (u32)(found - welds.Ptr());
    }

    for (const WeldRec& rec : welds) {
        if (rec.useCount < 2)
            continue;
        shared->Add((u16)rec.useCount);
        for (u32 v = rec.firstUse; v != NO_USE; v = nextUse[v])
            shared->Add((u16)v);
    }
    weldTable.UnlinkAll();
}

i32 RefMeshReduceAdjBuild(u32 vertexSize, u32 vertexCount, const void* vertexData, u32 indexCount,
                          const u16* indexes, float weldDistance, MeshAdjacency* adj) {
    ASSERTMSG(adj, "adj");
    adj->vertexAdj.Truncate(0);
    adj->weldedAdj.Truncate(0);
    adj->shared.Truncate(0);
    if (vertexSize < 12 || !vertexCount || vertexCount > 0x10000 || !vertexData || !indexCount ||
        indexCount % 3 || !indexes)
        return MESH_ADJ_BAD_INPUT;
    for (u32 i = 0; i < indexCount; ++i) {
        if (indexes[i] >= vertexCount)
            return MESH_ADJ_BAD_INPUT;
    }
    adj->vertexAdj.SetCount(indexCount);
    adj->weldedAdj.SetCount(indexCount);
    TArray<u32> weldOf;
    RefMeshWeld(vertexSize, vertexCount, vertexData, weldDistance, &weldOf, &adj->shared);

    // Directed edges, each packed as (pair key << 32) | triangle and sorted: the first
    // triangle of a pair comes first, so a lookup finds the triangle that keeps the edge.
    u32 triCount = indexCount / 3;
    TArray<u64> weldedEdges, vertexEdges;
    weldedEdges.SetCount(indexCount);
    vertexEdges.SetCount(indexCount);
    auto weldedKey = [&](u32 a, u32 b) { return (weldOf[a] << 16) | weldOf[b]; };
    auto vertexKey = [](u32 a, u32 b) { return (a << 16) | b; };
    for (u32 t = 0; t < triCount; ++t) {
        const u16* tri = indexes + 3 * t;
        for (u32 k = 0; k < 3; ++k) {
            u32 a = tri[k], b = tri[(k + 1) % 3];
            weldedEdges[3 * t + k] = ((u64)weldedKey(a, b) << 32) | t;
            vertexEdges[3 * t + k] = ((u64)vertexKey(a, b) << 32) | t;
        }
    }
    std::sort(weldedEdges.begin(), weldedEdges.end());
    std::sort(vertexEdges.begin(), vertexEdges.end());
    i32 result = 0;
    for (u32 i = 1; i < indexCount && !result; ++i) {
        if ((weldedEdges[i] >> 32) == (weldedEdges[i - 1] >> 32))
            result = 1;
    }
    auto find = [](const TArray<u64>& edges, u32 key) -> i32 {
        const u64* at = std::lower_bound(edges.begin(), edges.end(), (u64)key << 32);
        return at != edges.end() && (u32)(*at >> 32) == key ? (i32)(u32)*at : -1;
    };
    for (u32 t = 0; t < triCount; ++t) {
        const u16* tri = indexes + 3 * t;
        for (u32 k = 0; k < 3; ++k) {
            u32 a = tri[k], b = tri[(k + 1) % 3];
            adj->weldedAdj[3 * t + k] = find(weldedEdges, weldedKey(b, a));
            adj->vertexAdj[3 * t + k] = find(vertexEdges, vertexKey(b, a));
        }
    }

    return result;
}
