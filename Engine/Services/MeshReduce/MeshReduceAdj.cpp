#include "Engine/Services/MeshReduce/MeshReduceAdj.h"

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

// A directed edge between two weld records or two vertices; the first triangle found keeps it.
struct EdgeRec {
    u64 key;
    CHashLink hashLink;
    i32 triangle;
};

struct WeldState {
    float weldDistSq;
    float cellSize;
};

void ReadPosition(const u8* vertices, u32 vertexSize, u32 index, float* out) {
    memcpy(out, vertices + (size_t)index * vertexSize, 3 * sizeof(float));
}

u32 EdgeHash(u64 key) {
    return HashU64(&key);
}

}  // namespace

i32 MeshWeldKey(float positionSum, float cellSize) {
    double c = (double)positionSum / (double)cellSize;
    if (std::isnan(c))
        return 0;
    constexpr double LIMIT = 2147483646.0;
    if (c > LIMIT)
        return (i32)LIMIT;
    if (c < -LIMIT)
        return -(i32)LIMIT;
    return (i32)c;  // toward zero
}

i32 MeshReduceAdjBuild(u32 vertexSize, u32 vertexCount, const void* vertexData, u32 indexCount,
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
    const u8* vertices = (const u8*)vertexData;

    // Per call, so that two threads may build adjacencies at once.
    WeldState weld = {weldDistance * weldDistance, 10.0f * weldDistance};

    adj->vertexAdj.SetCount(indexCount);
    adj->weldedAdj.SetCount(indexCount);

    // Welding. The records never move (reserved for one per vertex), so the intrusive hash
    // links stay valid.
    TArray<WeldRec> welds;
    welds.Reserve(vertexCount);
    TArray<u32> weldOf;  // weld record of each vertex
    weldOf.SetCount(vertexCount);
    TArray<u32> nextUse;  // next older use of the same record
    nextUse.SetCount(vertexCount);
    THashTable<WeldRec> weldTable(LINK_OFFSET(WeldRec, hashLink));
    weldTable.SetSlotCount(1u << (MathHighBitPos(vertexCount) + 1));

    for (u32 v = 0; v < vertexCount; ++v) {
        float p[3];
        ReadPosition(vertices, vertexSize, v, p);
        i32 c = MeshWeldKey(p[0] + p[1] + p[2], weld.cellSize);
        WeldRec* found = nullptr;
        for (i32 key = c - 1; key <= c + 1 && !found; ++key) {
            u32 k = (u32)key;
            found = weldTable.Find(HashU32(&k), [&](const WeldRec* rec) {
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
            weldTable.Add(found, HashU32(&k));
        }
        nextUse[v] = found->firstUse;
        found->firstUse = v;
        ++found->useCount;
        weldOf[v] = (u32)(found - welds.Ptr());
    }

    // Directed edges.
    u32 triCount = indexCount / 3;
    TArray<EdgeRec> edges;
    edges.Reserve(2 * indexCount);
    THashTable<EdgeRec> weldedEdges(LINK_OFFSET(EdgeRec, hashLink));
    THashTable<EdgeRec> vertexEdges(LINK_OFFSET(EdgeRec, hashLink));
    u32 slots = 1u << (MathHighBitPos(indexCount) + 1);
    weldedEdges.SetSlotCount(slots);
    vertexEdges.SetSlotCount(slots);
    auto find = [](THashTable<EdgeRec>& table, u64 key) {
        return table.Find(EdgeHash(key), [key](const EdgeRec* e) { return e->key == key; });
    };
    auto add = [&](THashTable<EdgeRec>& table, u64 key, u32 tri) {
        EdgeRec* e = edges.New();
        new (e) EdgeRec{key, {}, (i32)tri};
        ListInitTwoLinks(&e->hashLink);
        table.Add(e, EdgeHash(key));
    };
    auto weldedKey = [&](u32 a, u32 b) { return ((u64)weldOf[a] << 32) | weldOf[b]; };
    auto vertexKey = [](u32 a, u32 b) { return ((u64)a << 16) | b; };

    i32 result = 0;
    for (u32 t = 0; t < triCount; ++t) {
        const u16* tri = indexes + 3 * t;
        for (u32 k = 0; k < 3; ++k) {
            u32 a = tri[k], b = tri[(k + 1) % 3];
            u64 wk = weldedKey(a, b);
            if (find(weldedEdges, wk))
                result = 1;
            else
                add(weldedEdges, wk, t);
            u64 vk = vertexKey(a, b);
            if (!find(vertexEdges, vk))
                add(vertexEdges, vk, t);
        }
    }

    for (u32 t = 0; t < triCount; ++t) {
        const u16* tri = indexes + 3 * t;
        for (u32 k = 0; k < 3; ++k) {
            u32 a = tri[k], b = tri[(k + 1) % 3];
            EdgeRec* w = find(weldedEdges, weldedKey(b, a));
            EdgeRec* v = find(vertexEdges, vertexKey(b, a));
            adj->weldedAdj[3 * t + k] = w ? w->triangle : -1;
            adj->vertexAdj[3 * t + k] = v ? v->triangle : -1;
        }
    }

    for (const WeldRec& rec : welds) {
        if (rec.useCount < 2)
            continue;
        adj->shared.Add((u16)rec.useCount);
        for (u32 v = rec.firstUse; v != NO_USE; v = nextUse[v])
            adj->shared.Add((u16)v);
    }

    weldTable.UnlinkAll();
    weldedEdges.UnlinkAll();
    vertexEdges.UnlinkAll();
    return result;
}
