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

// The head of a key's chain of records: the first record plus 1 (0 for an empty key), with
// WELD_HEAD_MORE set when more records follow, and a copy of the first record's position, so
// that a key of one record is searched without reading the record.
struct WeldHead {
    u32 first;
    float pos[3];
};

constexpr u32 WELD_HEAD_MORE = 0x80000000;

// A slot of the open-addressed table of weld keys (the head of an empty slot is 0).
struct WeldKeySlot {
    i32 key;
    WeldHead head;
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

// The key of a position sum over the cell size, as MeshWeldKey computes it.
i32 WeldKeyOfRatio(double c) {
    if (std::isnan(c))
        return 0;
    constexpr double LIMIT = 2147483646.0;
    if (c > LIMIT)
        return (i32)LIMIT;
    if (c < -LIMIT)
        return -(i32)LIMIT;
    return (i32)c;  // toward zero
}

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
    return WeldKeyOfRatio((double)positionSum / (double)cellSize);
}

namespace {

// Which neighbouring keys a vertex must search besides its own.
constexpr u8 WELD_SEARCH_BELOW = 0x1;
constexpr u8 WELD_SEARCH_ABOVE = 0x2;

u32 WeldSlotCount(u32 vertexCount) {
    // Room for 1.25 keys per vertex or more (there are at most as many keys as vertices).
    return 1u << (MathHighBitPos((vertexCount + vertexCount / 4) | 1) + 1);
}

// The direct table of heads serves key spans up to this many per vertex.
constexpr u32 WELD_DIRECT_KEYS_PER_VERTEX = 4;

// The words of either table of heads.
u32 WeldHeadWords(u32 vertexCount) {
    static_assert(sizeof(WeldHead) == 2 * sizeof(u64) && sizeof(WeldRec) == 2 * sizeof(u64));
    u32 hashWords = (u32)(((u64)WeldSlotCount(vertexCount) * sizeof(WeldKeySlot) + 7) / 8);
    u32 directWords = 2 * (WELD_DIRECT_KEYS_PER_VERTEX * vertexCount + 3);
    return hashWords > directWords ? hashWords : directWords;
}

u32 WeldScratchWords(u32 vertexCount) {
    return WeldHeadWords(vertexCount) + 2 * vertexCount + (3 * vertexCount + 1) / 2 + (vertexCount + 7) / 8;
}

// The heads in an open-addressed table of keys.
struct WeldHashHeads {
    WeldKeySlot* slots;
    u32 mask;

    WeldHead* Find(i32 key) const {
        u32 slot = MeshHashKey((u32)key) & mask;
        while (slots[slot].head.first && slots[slot].key != key)
            slot = (slot + 1) & mask;
        return &slots[slot].head;
    }
    // head came from Find(key) and is empty.
    void Claim(WeldHead* head, i32 key) const {
        ((WeldKeySlot*)((u8*)head - offsetof(WeldKeySlot, head)))->key = key;
    }
    void PrefetchKeys(i32 c) const {
        for (i32 step = -1; step <= 1; ++step)
            __builtin_prefetch(&slots[MeshHashKey((u32)(c + step)) & mask]);
    }
};

// The heads in an array over the keys from base - 1 on (keys that lie close together, the
// usual case).
struct WeldDirectHeads {
    WeldHead* heads;  // heads[key - base + 1]
    i32 base;

    WeldHead* Find(i32 key) const { return heads + ((i64)key - base + 1); }
    void Claim(WeldHead*, i32) const {}
    void PrefetchKeys(i32 c) const {
        __builtin_prefetch(Find(c - 1));
        __builtin_prefetch(Find(c + 1));
    }
};

// The welding pass proper: every vertex in index order takes the first record, over the keys
// c - 1, c and c + 1 in that order and within a key in creation order, that lies within the
// weld distance; or it makes a new record under c.
template <class Heads>
u32 WeldVertices(const u8* vertices, u32 vertexSize, u32 vertexCount, float weldDistSq, const u8* searchFlags,
                 const Heads& heads, WeldRec* recs, u32* firstUse, u32* useCount, u32* nextUse, u32* keyThenRec,
                 u32* sharedWords) {
    u32 recCount = 0;
    u32 words = 0;
    for (u32 v = 0; v < vertexCount; ++v) {
        if (v + MESH_WELD_PREFETCH < vertexCount)
            heads.PrefetchKeys((i32)keyThenRec[v + MESH_WELD_PREFETCH]);
        float p[3];
        ReadPosition(vertices, vertexSize, v, p);
        i32 c = (i32)keyThenRec[v];
        auto within = [&](const float* q) {
            float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
            return dx * dx + dy * dy + dz * dz <= weldDistSq;
        };
        // The first record of a key within the weld distance, or NO_REC with *last the key's
        // last record (NO_REC for an empty key).
        auto search = [&](const WeldHead* head, u32* last) {
            u32 first = head->first;
            *last = NO_REC;
            if (!first)
                return NO_REC;
            u32 r = (first & ~WELD_HEAD_MORE) - 1;
            if (within(head->pos))
                return r;
            *last = r;
            if (!(first & WELD_HEAD_MORE))
                return NO_REC;
            for (r = recs[r].nextOfKey; r != NO_REC; r = recs[r].nextOfKey) {
                if (within(recs[r].pos))
                    return r;
                *last = r;
            }
            return NO_REC;
        };
        u32 flags = searchFlags[v];
        u32 lastOfC = NO_REC, ignored;
        u32 found = NO_REC;
        if (flags & WELD_SEARCH_BELOW)
            found = search(heads.Find(c - 1), &ignored);
        WeldHead* headOfC = nullptr;
        if (found == NO_REC) {
            headOfC = heads.Find(c);
            found = search(headOfC, &lastOfC);
        }
        if (found == NO_REC && (flags & WELD_SEARCH_ABOVE))
            found = search(heads.Find(c + 1), &ignored);
        if (found == NO_REC) {
            found = recCount++;
            recs[found] = {{p[0], p[1], p[2]}, NO_REC};
            if (lastOfC == NO_REC) {
                *headOfC = {found + 1, {p[0], p[1], p[2]}};
                heads.Claim(headOfC, c);
            } else {
                headOfC->first |= WELD_HEAD_MORE;
                recs[lastOfC].nextOfKey = found;
            }
            firstUse[found] = NO_REC;
            useCount[found] = 0;
        }
        nextUse[v] = firstUse[found];
        firstUse[found] = v;
        u32 uses = ++useCount[found];
        words += uses > 2 ? 1 : uses == 2 ? 3 : 0;
        keyThenRec[v] = found;
    }
    *sharedWords = words;
    return recCount;
}

// MeshWeld with its working arrays cut from scratch.
void WeldWith(u32 vertexSize, u32 vertexCount, const void* vertexData, float weldDistance,
              TArray<u32>* weldOf, TArray<u16>* shared, TArray<u64>* scratch) {
    ASSERTMSG(vertexSize >= 12 && vertexCount <= 0x10000 && (vertexData || !vertexCount),
              "readable vertices");
    const u8* vertices = (const u8*)vertexData;
    shared->Truncate(0);
    weldOf->SetCount(vertexCount);
    if (!vertexCount)
        return;
    // Per call, so that two threads may weld at once.
    const float weldDistSq = weldDistance * weldDistance;
    const float cellSize = 10.0f * weldDistance;

    u32 slotCount = WeldSlotCount(vertexCount);
    u32 directCount = WELD_DIRECT_KEYS_PER_VERTEX * vertexCount + 3;
    scratch->Truncate(0);
    scratch->SetCount(WeldScratchWords(vertexCount));
    u64* headWords = scratch->Ptr();
    WeldRec* recs = (WeldRec*)(headWords + WeldHeadWords(vertexCount));
    u32* firstUse = (u32*)(recs + vertexCount);  // per record: its most recent use
    u32* useCount = firstUse + vertexCount;
    u32* nextUse = useCount + vertexCount;  // per vertex: the next older use of its record
    u8* searchFlags = (u8*)(nextUse + vertexCount);

    // The weld keys first: weldOf holds each vertex's key until the vertex is welded. A vertex
    // searches the key below (above) its own only when a position within the weld distance
    // can have a sum in it. A matching position lies within sqrt(3) N of the vertex's sum;
    // the float sums add at most 2.0001 u times the absolute sum each (u = 2^-24), and the
    // float distance test lets through at most N (1 + 4u). Margins far above those errors
    // keep the decision exact; where they cannot be stated (a weld distance that is not a
    // plain positive number, or whose square is no longer precise, a position that is not
    // finite) both neighbours are searched.
    u32* keyThenRec = weldOf->Ptr();
    const bool narrowed = weldDistance >= 1e-10f && weldDistance <= 1e10f;
    const double reach = 1.75 * (double)weldDistance + 5e-7 * (double)weldDistance;
    const double perCell = 1.0 / (double)cellSize;
    i32 minKey = 0x7FFFFFFF, maxKey = -0x7FFFFFFF;
    for (u32 v = 0; v < vertexCount; ++v) {
        float p[3];
        ReadPosition(vertices, vertexSize, v, p);
        double ratio = (double)(p[0] + p[1] + p[2]) / (double)cellSize;
        i32 c = WeldKeyOfRatio(ratio);
        keyThenRec[v] = (u32)c;
        minKey = c < minKey ? c : minKey;
        maxKey = c > maxKey ? c : maxKey;
        u8 flags = WELD_SEARCH_BELOW | WELD_SEARCH_ABOVE;
        if (narrowed && std::isfinite(ratio)) {
            double spread =
                (reach + 5e-7 * ((double)std::fabs(p[0]) + (double)std::fabs(p[1]) + (double)std::fabs(p[2]))) *
                perCell;
            if (std::isfinite(spread)) {
                flags = (WeldKeyOfRatio(ratio - spread) < c ? WELD_SEARCH_BELOW : 0) |
                        (WeldKeyOfRatio(ratio + spread) > c ? WELD_SEARCH_ABOVE : 0);
            }
        }
        searchFlags[v] = flags;
    }

    u32 sharedWords = 0;
    u32 recCount;
    // Keys from minKey - 1 to maxKey + 1 fit in the table's words as an array when they lie
    // no wider apart than twice the slot count.
    // Keys from minKey - 1 to maxKey + 1 go in an array when they lie close enough together.
    u64 keySpan = (u64)((i64)maxKey - minKey + 3);
    if (keySpan <= directCount) {
        WeldHead* heads = (WeldHead*)headWords;
        memset(heads, 0, (size_t)keySpan * sizeof(WeldHead));
        recCount = WeldVertices(vertices, vertexSize, vertexCount, weldDistSq, searchFlags,
                                WeldDirectHeads{heads, minKey}, recs, firstUse, useCount, nextUse, keyThenRec,
                                &sharedWords);
    } else {
        WeldKeySlot* slots = (WeldKeySlot*)headWords;
        memset(slots, 0, (size_t)slotCount * sizeof(WeldKeySlot));
        recCount = WeldVertices(vertices, vertexSize, vertexCount, weldDistSq, searchFlags,
                                WeldHashHeads{slots, slotCount - 1}, recs, firstUse, useCount, nextUse,
                                keyThenRec, &sharedWords);
    }

    shared->SetCount(sharedWords);
    u16* out = shared->Ptr();
    for (u32 r = 0; r < recCount; ++r) {
        if (useCount[r] < 2)
            continue;
        *out++ = (u16)useCount[r];
        for (u32 v = firstUse[r]; v != NO_REC; v = nextUse[v])
            *out++ = (u16)v;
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
