#include "Engine/Services/MeshReduce/MeshReduceAdj.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Math.h"

namespace {

constexpr u32 NO_REC = 0xFFFFFFFF;

// A weld record; the records of one key are chained in creation order.
struct WeldRec {
    float pos[3];
    u32 nextOfKey;
};

// A slot of the open-addressed table of weld keys: the key and its first record plus 1 (0 for
// an empty slot).
struct WeldKeySlot {
    i32 key;
    u32 first;
};

// How many vertices ahead the welder fetches the table slots of a vertex's keys.
constexpr u32 MESH_WELD_PREFETCH = 8;

void ReadPosition(const u8* vertices, u32 vertexSize, u32 index, float* out) {
    memcpy(out, vertices + (size_t)index * vertexSize, 3 * sizeof(float));
}

// Directed edges grouped by their first node, each group sorted by second node and then
// triangle: entry ((u64)second << 32) | triangle, group of node n at [first[n], first[n + 1]).
struct DirectedEdges {
    u32 nodeCount = 0;
    u32* first = nullptr;    // nodeCount + 2
    u64* entries = nullptr;  // one per index

    static u32 ScratchWords(u32 nodeCount, u32 indexCount) { return indexCount + (nodeCount + 3) / 2; }

    // nodeOf maps a vertex index to its node (itself, or its weld record). The arrays are cut
    // from scratch.
    template <class NodeOf>
    void Build(u32 nodes, const u16* indexes, u32 indexCount, NodeOf nodeOf, TArray<u64>* scratch) {
        nodeCount = nodes;
        scratch->Truncate(0);
        scratch->SetCount(ScratchWords(nodeCount, indexCount));
        entries = scratch->Ptr();
        first = (u32*)(entries + indexCount);
        u32* count = first;
        memset(count, 0, (nodeCount + 2) * sizeof(u32));
        for (u32 i = 0; i < indexCount; ++i)
            ++count[nodeOf(indexes[i]) + 2];
        for (u32 n = 2; n < nodeCount + 2; ++n)
            count[n] += count[n - 1];
        // count[n + 1] is now the start of node n's group: filled in triangle order.
        u64* out = entries;
        for (u32 t = 0; t < indexCount / 3; ++t) {
            const u16* tri = indexes + 3 * t;
            for (u32 k = 0; k < 3; ++k) {
                u32 a = nodeOf(tri[k]), b = nodeOf(tri[(k + 1) % 3]);
                out[count[a + 1]++] = ((u64)b << 32) | t;
            }
        }
        // count[n] is now the start of node n's group.
        for (u32 n = 0; n < nodeCount; ++n) {
            u64* lo = out + count[n];
            u64* hi = out + count[n + 1];
            if (hi - lo <= 16) {
                for (u64* i = lo + 1; i < hi; ++i) {
                    u64 x = *i;
                    u64* j = i;
                    for (; j > lo && j[-1] > x; --j)
                        *j = j[-1];
                    *j = x;
                }
            } else {
                std::sort(lo, hi);
            }
        }
    }
    // The first triangle with the directed edge (a, b), or -1.
    i32 Find(u32 a, u32 b) const {
        const u64* lo = entries + first[a];
        const u64* hi = entries + first[a + 1];
        const u64* at = hi - lo <= 16 ? lo : std::lower_bound(lo, hi, (u64)b << 32);
        while (at < hi && (u32)(*at >> 32) < b)
            ++at;
        return at < hi && (u32)(*at >> 32) == b ? (i32)(u32)*at : -1;
    }
    // Whether a directed edge occurs twice.
    bool HasRepeat() const {
        const u32* f = first;
        const u64* e = entries;
        for (u32 n = 0; n < nodeCount; ++n) {
            for (u32 i = f[n] + 1; i < f[n + 1]; ++i) {
                if ((e[i] >> 32) == (e[i - 1] >> 32))
                    return true;
            }
        }
        return false;
    }
};

}  // namespace

u32 MeshHashKey(u32 key) {
    key ^= key >> 16;
    key *= 0x85EBCA6Bu;
    key ^= key >> 13;
    key *= 0xC2B2AE35u;
    key ^= key >> 16;
    return key;
}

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

namespace {

u32 WeldSlotCount(u32 vertexCount) {
    // Room for 1.25 keys per vertex or more (there are at most as many keys as vertices).
    return 1u << (MathHighBitPos((vertexCount + vertexCount / 4) | 1) + 1);
}

u32 WeldScratchWords(u32 vertexCount) {
    static_assert(sizeof(WeldKeySlot) == sizeof(u64) && sizeof(WeldRec) == 2 * sizeof(u64));
    return WeldSlotCount(vertexCount) + 2 * vertexCount + (3 * vertexCount + 1) / 2;
}

// MeshWeld with its working arrays cut from scratch.
void WeldWith(u32 vertexSize, u32 vertexCount, const void* vertexData, float weldDistance,
              TArray<u32>* weldOf, TArray<u16>* shared, TArray<u64>* scratch) {
    ASSERTMSG(vertexSize >= 12 && vertexCount <= 0x10000 && (vertexData || !vertexCount),
              "readable vertices");
    const u8* vertices = (const u8*)vertexData;
    shared->Truncate(0);
    // Per call, so that two threads may weld at once.
    const float weldDistSq = weldDistance * weldDistance;
    const float cellSize = 10.0f * weldDistance;

    u32 slotCount = WeldSlotCount(vertexCount);
    u32 slotMask = slotCount - 1;
    scratch->Truncate(0);
    scratch->SetCount(WeldScratchWords(vertexCount));
    WeldKeySlot* slots = (WeldKeySlot*)scratch->Ptr();
    memset(slots, 0, (size_t)slotCount * sizeof(WeldKeySlot));
    WeldRec* recs = (WeldRec*)(slots + slotCount);
    u32* firstUse = (u32*)(recs + vertexCount);  // per record: its most recent use
    u32* useCount = firstUse + vertexCount;
    u32* nextUse = useCount + vertexCount;  // per vertex: the next older use of its record
    u32 recCount = 0;
    weldOf->SetCount(vertexCount);
    // The weld keys first: weldOf holds each vertex's key until the vertex is welded.
    u32* keyThenRec = weldOf->Ptr();
    for (u32 v = 0; v < vertexCount; ++v) {
        float p[3];
        ReadPosition(vertices, vertexSize, v, p);
        keyThenRec[v] = (u32)MeshWeldKey(p[0] + p[1] + p[2], cellSize);
    }
    auto slotOf = [&](i32 key) {
        u32 slot = MeshHashKey((u32)key) & slotMask;
        while (slots[slot].first && slots[slot].key != key)
            slot = (slot + 1) & slotMask;
        return slot;
    };

    for (u32 v = 0; v < vertexCount; ++v) {
        if (v + MESH_WELD_PREFETCH < vertexCount) {
            u32 ahead = keyThenRec[v + MESH_WELD_PREFETCH];
            for (u32 step = 0; step < 3; ++step)
                __builtin_prefetch(&slots[MeshHashKey(ahead + step - 1) & slotMask]);
        }
        float p[3];
        ReadPosition(vertices, vertexSize, v, p);
        i32 c = (i32)keyThenRec[v];
        // Keys c - 1, c and c + 1 in that order (c is kept one inside the i32 range), and
        // within a key the records in creation order.
        u32 found = NO_REC;
        u32 lastOfKey = NO_REC;  // of key c, once searched
        u32 slotOfC = 0;
        for (i32 step = -1; step <= 1 && found == NO_REC; ++step) {
            u32 slot = slotOf(c + step);
            if (!step)
                slotOfC = slot;
            for (u32 r = slots[slot].first - 1; r != NO_REC; r = recs[r].nextOfKey) {
                const WeldRec& rec = recs[r];
                float dx = rec.pos[0] - p[0], dy = rec.pos[1] - p[1], dz = rec.pos[2] - p[2];
                if (dx * dx + dy * dy + dz * dz <= weldDistSq) {
                    found = r;
                    break;
                }
                if (!step)
                    lastOfKey = r;
            }
        }
        if (found == NO_REC) {
            found = recCount++;
            recs[found] = {{p[0], p[1], p[2]}, NO_REC};
            if (lastOfKey == NO_REC)
                slots[slotOfC] = {c, found + 1};
            else
                recs[lastOfKey].nextOfKey = found;
            firstUse[found] = NO_REC;
            useCount[found] = 0;
        }
        nextUse[v] = firstUse[found];
        firstUse[found] = v;
        ++useCount[found];
        keyThenRec[v] = found;
    }

    for (u32 r = 0; r < recCount; ++r) {
        if (useCount[r] < 2)
            continue;
        shared->Add((u16)useCount[r]);
        for (u32 v = firstUse[r]; v != NO_REC; v = nextUse[v])
            shared->Add((u16)v);
    }
}

}  // namespace

void MeshWeld(u32 vertexSize, u32 vertexCount, const void* vertexData, float weldDistance,
              TArray<u32>* weldOf, TArray<u16>* shared) {
    TArray<u64> scratch;
    WeldWith(vertexSize, vertexCount, vertexData, weldDistance, weldOf, shared, &scratch);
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
    adj->vertexAdj.SetCount(indexCount);
    adj->weldedAdj.SetCount(indexCount);
    // One working block serves the welder and then the edge groups.
    TArray<u64> scratch;
    u32 weldWords = WeldScratchWords(vertexCount),
        edgeWords = DirectedEdges::ScratchWords(vertexCount, indexCount);
    scratch.Reserve(weldWords > edgeWords ? weldWords : edgeWords);
    TArray<u32> weldOfArray;
    WeldWith(vertexSize, vertexCount, vertexData, weldDistance, &weldOfArray, &adj->shared, &scratch);
    const u32* weldOf = weldOfArray.Ptr();

    // For edge k of a triangle, the first triangle (in order) that runs the same two vertices
    // (or weld records) the other way.
    u32 triCount = indexCount / 3;
    DirectedEdges edges;
    edges.Build(
        vertexCount, indexes, indexCount, [](u32 v) { return v; }, &scratch);
    i32* vertexAdj = adj->vertexAdj.Ptr();
    for (u32 t = 0; t < triCount; ++t) {
        const u16* tri = indexes + 3 * t;
        for (u32 k = 0; k < 3; ++k)
            vertexAdj[3 * t + k] = edges.Find(tri[(k + 1) % 3], tri[k]);
    }
    edges.Build(
        vertexCount, indexes, indexCount, [weldOf](u32 v) { return weldOf[v]; }, &scratch);
    i32* weldedAdj = adj->weldedAdj.Ptr();
    for (u32 t = 0; t < triCount; ++t) {
        const u16* tri = indexes + 3 * t;
        for (u32 k = 0; k < 3; ++k)
            weldedAdj[3 * t + k] = edges.Find(weldOf[tri[(k + 1) % 3]], weldOf[tri[k]]);
    }
    return edges.HasRepeat() ? 1 : 0;
}
