#include "Engine/Services/MeshReduce/MeshReduceAdj.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr u32 NO_REC = 0xFFFFFFFF;

// A weld record's position, kept with the other records of its key.
struct WeldSlot {
    float pos[3];
    u32 rec;  // the record's number (creation order)
};

// The records of one key: slots [start, start + fill), in creation order. Every key's room
// holds as many slots as the key has vertices.
struct WeldKeyRoom {
    u32 start;
    u32 fill;
};

// An entry of the open-addressed table of keys (fill 0 and start NO_REC: empty).
struct WeldKeyEntry {
    i32 key;
    WeldKeyRoom room;
};

// How many vertices ahead the welder fetches the rooms of a vertex's keys; the slots of the
// rooms are fetched half as far ahead.
constexpr u32 MESH_WELD_PREFETCH = 16;

// A vertex's position, coordinate by coordinate (so that it stays in registers).
struct WeldPos {
    float x, y, z;
};

WeldPos ReadPosition(const u8* vertices, u32 vertexSize, u32 index) {
    const u8* at = vertices + (size_t)index * vertexSize;
    WeldPos p;
    memcpy(&p.x, at, sizeof(float));
    memcpy(&p.y, at + 4, sizeof(float));
    memcpy(&p.z, at + 8, sizeof(float));
    return p;
}

// Directed edges grouped by their first node, each group sorted by second node and then
// position: entry ((u64)second << 32) | (3 t + k) for edge k of triangle t, group of node n at
// [first[n], first[n + 1]).
struct DirectedEdges {
    u32 nodeCount = 0;
    u32* first = nullptr;    // nodeCount + 2
    u64* entries = nullptr;  // one per index

    static u32 ScratchWords(u32 nodeCount, u32 indexCount) { return indexCount + (nodeCount + 3) / 2; }

    // nodeOf maps a vertex index to its node (its weld record). The arrays are cut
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
        for (u32 at = 0; at < indexCount; at += 3) {
            u32 n0 = nodeOf(indexes[at]), n1 = nodeOf(indexes[at + 1]), n2 = nodeOf(indexes[at + 2]);
            out[count[n0 + 1]++] = ((u64)n1 << 32) | at;
            out[count[n1 + 1]++] = ((u64)n2 << 32) | (at + 1);
            out[count[n2 + 1]++] = ((u64)n0 << 32) | (at + 2);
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
    // The edges (a, b) in position order: [*at, end).
    void Find(u32 a, u32 b, const u64** at, const u64** end) const {
        const u64* lo = entries + first[a];
        const u64* hi = entries + first[a + 1];
        const u64* i = hi - lo <= 16 ? lo : std::lower_bound(lo, hi, (u64)b << 32);
        while (i < hi && (u32)(*i >> 32) < b)
            ++i;
        const u64* j = i;
        while (j < hi && (u32)(*j >> 32) == b)
            ++j;
        *at = i;
        *end = j;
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

double MeshWeldRatio(float positionSum, float cellSize, double perCell) {
    double ratio = (double)positionSum * perCell;
    if (!(std::fabs(ratio) < 1e9))
        return (double)positionSum / (double)cellSize;
    // The product is off by a few units in the last place (below 1e-6 here): only close to a
    // whole number can it truncate otherwise than the quotient.
    double part = std::fabs(ratio - (double)(i32)ratio);
    return part < 1e-6 || part > 1 - 1e-6 ? (double)positionSum / (double)cellSize : ratio;
}

namespace {

// Which neighbouring keys a vertex must search besides its own.
constexpr u8 WELD_SEARCH_BELOW = 0x1;
constexpr u8 WELD_SEARCH_ABOVE = 0x2;
// Set on a record's number once the record has two uses (the flags of a vertex are spent by
// then: a record's number is never above the vertex that welds to it).
constexpr u8 WELD_SHARED = 0x4;

u32 WeldTableCount(u32 vertexCount) {
    // Room for 1.25 keys per vertex or more (there are at most as many keys as vertices).
    return 1u << (MathHighBitPos((vertexCount + vertexCount / 4) | 1) + 1);
}

// An array of rooms serves key spans up to this many per vertex.
constexpr u32 WELD_DIRECT_KEYS_PER_VERTEX = 4;

// The words of either table of rooms (or of the two key arrays of the sorted slots, one word
// more than the array of rooms: two u32 per key and a last start).
u32 WeldRoomWords(u32 vertexCount) {
    static_assert(sizeof(WeldKeyRoom) == sizeof(u64) && sizeof(WeldSlot) == 2 * sizeof(u64));
    u32 hashWords = (u32)(((u64)WeldTableCount(vertexCount) * sizeof(WeldKeyEntry) + 7) / 8);
    u32 directWords = WELD_DIRECT_KEYS_PER_VERTEX * vertexCount + 4;
    return hashWords > directWords ? hashWords : directWords;
}

// Readable slots past the last, for the search's four at a time.
constexpr u32 WELD_SLOT_PAD = 4;

u32 WeldScratchWords(u32 vertexCount) {
    return WeldRoomWords(vertexCount) + 2 * (vertexCount + WELD_SLOT_PAD) + vertexCount + (vertexCount + 7) / 8;
}

// Sorted slots serve keys holding at most this many vertices each (a vertex scans every slot of
// its keys, taken or not).
constexpr u32 WELD_SORTED_MAX_PER_KEY = 32;

// The rooms of the keys in an open-addressed table.
struct WeldHashRooms {
    WeldKeyEntry* entries;
    u32 mask;

    static constexpr bool SIDE_BY_SIDE = false;

    // The key's room; an empty room for a key no vertex has.
    WeldKeyRoom* Find(i32 key) const {
        u32 at = MeshHashKey((u32)key) & mask;
        while (entries[at].room.start != NO_REC && entries[at].key != key)
            at = (at + 1) & mask;
        return &entries[at].room;
    }
    void Count(i32 key) const {
        WeldKeyRoom* room = Find(key);
        if (room->start == NO_REC)
            *room = {0, 0};
        ((WeldKeyEntry*)((u8*)room - offsetof(WeldKeyEntry, room)))->key = key;
        ++room->fill;
    }
    template <class Fn>
    void ForEach(Fn fn) const {
        for (u32 at = 0; at <= mask; ++at)
            if (entries[at].room.start != NO_REC)
                fn(&entries[at].room);
    }
    void PrefetchKeys(i32 c) const {
        for (i32 step = -1; step <= 1; ++step)
            __builtin_prefetch(&entries[MeshHashKey((u32)(c + step)) & mask]);
    }
};

// The rooms of the keys from base - 1 on in an array (keys that lie close together, the usual
// case): the rooms of keys c - 1 to c + 1 and their slots lie side by side.
struct WeldDirectRooms {
    WeldKeyRoom* rooms;  // rooms[key - base + 1]
    i32 base;
    u32 count;

    // The rooms lie in key order, so the slots of keys c - 1 to c + 1 are one run; the slots
    // that no record took hold a position that matches nothing.
    static constexpr bool SIDE_BY_SIDE = true;

    WeldKeyRoom* Find(i32 key) const { return rooms + ((i64)key - base + 1); }
    void Count(i32 key) const { ++Find(key)->fill; }
    template <class Fn>
    void ForEach(Fn fn) const {
        for (u32 at = 0; at < count; ++at)
            fn(&rooms[at]);
    }
    void PrefetchKeys(i32 c) const { __builtin_prefetch(Find(c)); }
};

// Gives every key its room: as many slots as the key has vertices.
template <class Rooms>
void WeldMakeRooms(const Rooms& rooms, const u32* keys, u32 vertexCount) {
    for (u32 v = 0; v < vertexCount; ++v)
        rooms.Count((i32)keys[v]);
    u32 start = 0;
    rooms.ForEach([&](WeldKeyRoom* room) {
        u32 count = room->fill;
        *room = {start, 0};
        start += count;
    });
}

// The first record of slots [at, end) within the weld distance of p, or NO_REC. The slots
// array is followed by WELD_SLOT_PAD readable slots: four slots are tested at a time, the
// squared distance summed in the same order as one at a time, and those past end dropped
// (runs are short, so this spares a branch on every slot).
inline u32 WeldSearch(const WeldSlot* slots, u32 at, u32 end, const WeldPos& p, float weldDistSq) {
#if defined(__SSE2__)
    const __m128 px = _mm_set1_ps(p.x), py = _mm_set1_ps(p.y), pz = _mm_set1_ps(p.z);
    const __m128 limit = _mm_set1_ps(weldDistSq);
    u32 left = end - at;
    for (;;) {
        const float* s = slots[at].pos;
        __m128 x = _mm_loadu_ps(s), y = _mm_loadu_ps(s + 4), z = _mm_loadu_ps(s + 8), rec = _mm_loadu_ps(s + 12);
        _MM_TRANSPOSE4_PS(x, y, z, rec);
        __m128 dx = _mm_sub_ps(x, px), dy = _mm_sub_ps(y, py), dz = _mm_sub_ps(z, pz);
        __m128 sq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        u32 hits = (u32)_mm_movemask_ps(_mm_cmple_ps(sq, limit)) & (left >= 4 ? 0xFu : (1u << left) - 1);
        if (hits)
            return slots[at + (u32)__builtin_ctz(hits)].rec;
        if (left <= 4)
            return NO_REC;
        at += 4;
        left -= 4;
    }
#else
    for (; at < end; ++at) {
        const WeldSlot& slot = slots[at];
        float dx = slot.pos[0] - p.x, dy = slot.pos[1] - p.y, dz = slot.pos[2] - p.z;
        if (dx * dx + dy * dy + dz * dz <= weldDistSq)
            return slot.rec;
    }
    return NO_REC;
#endif
}

// Vertex v (at p) takes record `found`, or a new record in the slot that newSlot gives when
// found is NO_REC; returns the record. Counts the words of the shared lists.
template <class NewSlot>
inline u32 WeldTake(u32 v, u32 found, const WeldPos& p, NewSlot newSlot, u32* recCount, u8* searchFlags,
                    u32* firstUse, u32* nextUse, u32* words) {
    if (found == NO_REC) {
        found = (*recCount)++;
        *newSlot() = {{p.x, p.y, p.z}, found};
        nextUse[v] = NO_REC;
    } else {
        u32 previous = firstUse[found];
        if (nextUse[previous] == NO_REC) {  // a list of 2: 3 words, each further use 1 more
            searchFlags[found] |= WELD_SHARED;
            *words += 3;
        } else {
            *words += 1;
        }
        nextUse[v] = previous;
    }
    firstUse[found] = v;
    return found;
}

// The slots sorted by key: a key's slots in vertex order, the keys in order, so that the slots
// of keys c - 1 to c + 1 are one run. start[j] is the first slot of key minKey - 1 + j
// (start[keySpan] ends the last key) and next[j] the slot of that key's next vertex.
struct WeldSortedKeys {
    i32 minKey;
    const u32* start;
    u32* next;

    u32 IndexOf(u32 key) const { return (u32)((i64)(i32)key - minKey + 1); }
};

// The welding pass over the sorted slots. A vertex's slot holds its record when it makes one;
// an empty slot holds a position that matches nothing. So the records of a run lie in the
// search order, and the run is known ahead from the keys alone.
u32 WeldSortedVertices(const u8* vertices, u32 vertexSize, u32 vertexCount, float weldDistSq, u8* searchFlags,
                       const WeldSortedKeys& keys, WeldSlot* slots, u32* firstUse, u32* nextUse, u32* keyThenRec,
                       u32* sharedWords) {
    u32 recCount = 0;
    u32 words = 0;
    for (u32 v = 0; v < vertexCount; ++v) {
        if (v + MESH_WELD_PREFETCH < vertexCount)
            __builtin_prefetch(slots + keys.start[keys.IndexOf(keyThenRec[v + MESH_WELD_PREFETCH]) - 1]);
        const WeldPos p = ReadPosition(vertices, vertexSize, v);
        u32 j = keys.IndexOf(keyThenRec[v]);
        u32 flags = searchFlags[v];
        u32 slot = keys.next[j]++;
        // The slots of key c past the vertex's own belong to later vertices: empty.
        u32 at = keys.start[flags & WELD_SEARCH_BELOW ? j - 1 : j];
        u32 end = flags & WELD_SEARCH_ABOVE ? keys.start[j + 2] : slot;
        u32 found = WeldSearch(slots, at, end, p, weldDistSq);
        keyThenRec[v] = WeldTake(v, found, p, [&] { return slots + slot; }, &recCount, searchFlags, firstUse,
                                 nextUse, &words);
    }
    *sharedWords = words;
    return recCount;
}

// The welding pass proper: every vertex in index order takes the first record, over the keys
// c - 1, c and c + 1 in that order and within a key in creation order, that lies within the
// weld distance; or it makes a new record under c.
template <class Rooms>
u32 WeldVertices(const u8* vertices, u32 vertexSize, u32 vertexCount, float weldDistSq, u8* searchFlags,
                 const Rooms& rooms, WeldSlot* slots, u32* firstUse, u32* nextUse, u32* keyThenRec,
                 u32* sharedWords) {
    u32 recCount = 0;
    u32 words = 0;
    for (u32 v = 0; v < vertexCount; ++v) {
        if (v + MESH_WELD_PREFETCH < vertexCount)
            rooms.PrefetchKeys((i32)keyThenRec[v + MESH_WELD_PREFETCH]);
        if (Rooms::SIDE_BY_SIDE && v + MESH_WELD_PREFETCH / 2 < vertexCount) {
            u32 ahead = v + MESH_WELD_PREFETCH / 2;
            i32 key = (i32)keyThenRec[ahead] - (searchFlags[ahead] & WELD_SEARCH_BELOW ? 1 : 0);
            __builtin_prefetch(slots + rooms.Find(key)->start);
        }
        const WeldPos p = ReadPosition(vertices, vertexSize, v);
        i32 c = (i32)keyThenRec[v];
        auto search = [&](u32 at, u32 end) { return WeldSearch(slots, at, end, p, weldDistSq); };
        u32 flags = searchFlags[v];
        u32 found = NO_REC;
        WeldKeyRoom* roomOfC = rooms.Find(c);
        if constexpr (Rooms::SIDE_BY_SIDE) {
            const WeldKeyRoom* below = roomOfC - 1;
            const WeldKeyRoom* above = roomOfC + 1;
            u32 at = flags & WELD_SEARCH_BELOW ? below->start : roomOfC->start;
            u32 end = flags & WELD_SEARCH_ABOVE ? above->start + above->fill : roomOfC->start + roomOfC->fill;
            found = search(at, end);
        } else {
            auto searchRoom = [&](const WeldKeyRoom* room) {
                return room->fill ? search(room->start, room->start + room->fill) : NO_REC;
            };
            if (flags & WELD_SEARCH_BELOW)
                found = searchRoom(rooms.Find(c - 1));
            if (found == NO_REC)
                found = searchRoom(roomOfC);
            if (found == NO_REC && (flags & WELD_SEARCH_ABOVE))
                found = searchRoom(rooms.Find(c + 1));
        }
        keyThenRec[v] = WeldTake(v, found, p, [&] { return slots + roomOfC->start + roomOfC->fill++; }, &recCount,
                                 searchFlags, firstUse, nextUse, &words);
    }
    *sharedWords = words;
    return recCount;
}

// The keys and search flags of vertices v to v + 3 as the welder computes them one at a time
// (the same float and double operations in the same order), when each is a plain product
// away from a whole number and the margins are narrow; otherwise false, nothing written.
bool WeldKeys4(const u8* vertices, u32 vertexSize, u32 v, double reach, double perCell, u32* keys, u8* flags) {
#if defined(__SSE2__)
    float xs[4], ys[4], zs[4];
    for (u32 k = 0; k < 4; ++k) {
        const WeldPos p = ReadPosition(vertices, vertexSize, v + k);
        xs[k] = p.x;
        ys[k] = p.y;
        zs[k] = p.z;
    }
    const __m128 x = _mm_loadu_ps(xs), y = _mm_loadu_ps(ys), z = _mm_loadu_ps(zs);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 sum = _mm_add_ps(_mm_add_ps(x, y), z);
    const __m128 size =
        _mm_add_ps(_mm_add_ps(_mm_and_ps(x, absMask), _mm_and_ps(y, absMask)), _mm_and_ps(z, absMask));
    const __m128d absMaskD = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m128d perCellD = _mm_set1_pd(perCell), reachD = _mm_set1_pd(reach);
    const __m128d limit = _mm_set1_pd(1e9);
    u32 key[4];
    u8 flag[4];
    for (u32 half = 0; half < 2; ++half) {
        __m128d sumD = _mm_cvtps_pd(half ? _mm_movehl_ps(sum, sum) : sum);
        __m128d sizeD = _mm_cvtps_pd(half ? _mm_movehl_ps(size, size) : size);
        __m128d ratio = _mm_mul_pd(sumD, perCellD);
        __m128i c = _mm_cvttpd_epi32(ratio);
        __m128d part = _mm_and_pd(_mm_sub_pd(ratio, _mm_cvtepi32_pd(c)), absMaskD);
        __m128d spread = _mm_mul_pd(_mm_add_pd(reachD, _mm_mul_pd(_mm_set1_pd(5e-7), sizeD)), perCellD);
        __m128d plain = _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(ratio, absMaskD), limit), _mm_cmplt_pd(spread, limit));
        plain = _mm_and_pd(plain, _mm_and_pd(_mm_cmpge_pd(part, _mm_set1_pd(1e-6)),
                                             _mm_cmple_pd(part, _mm_set1_pd(1 - 1e-6))));
        if (_mm_movemask_pd(plain) != 3)
            return false;
        __m128i below = _mm_cmplt_epi32(_mm_cvttpd_epi32(_mm_sub_pd(ratio, spread)), c);
        __m128i above = _mm_cmpgt_epi32(_mm_cvttpd_epi32(_mm_add_pd(ratio, spread)), c);
        u32 belowBits = (u32)_mm_movemask_ps(_mm_castsi128_ps(below));
        u32 aboveBits = (u32)_mm_movemask_ps(_mm_castsi128_ps(above));
        u32 lanes[4];
        _mm_storeu_si128((__m128i*)lanes, c);
        for (u32 k = 0; k < 2; ++k) {
            key[2 * half + k] = lanes[k];
            flag[2 * half + k] = (u8)(((belowBits >> k) & 1 ? WELD_SEARCH_BELOW : 0) |
                                      ((aboveBits >> k) & 1 ? WELD_SEARCH_ABOVE : 0));
        }
    }
    memcpy(keys, key, sizeof(key));
    memcpy(flags, flag, sizeof(flag));
    return true;
#else
    (void)vertices, (void)vertexSize, (void)v, (void)reach, (void)perCell, (void)keys, (void)flags;
    return false;
#endif
}

// Sorts the slots by key (keys minKey - 1 to minKey + keySpan - 2) into words, which holds
// 2 keySpan + 1 u32. False when a key holds more than WELD_SORTED_MAX_PER_KEY vertices.
bool WeldSortSlots(const u32* keys, u32 vertexCount, i32 minKey, u32 keySpan, u32* words, WeldSortedKeys* sorted) {
    u32* start = words;
    u32* next = words + keySpan + 1;
    *sorted = {minKey, start, next};
    memset(next, 0, (size_t)keySpan * sizeof(u32));
    for (u32 v = 0; v < vertexCount; ++v)
        ++next[sorted->IndexOf(keys[v])];
    u32 at = 0;
    for (u32 j = 0; j < keySpan; ++j) {
        u32 count = next[j];
        if (count > WELD_SORTED_MAX_PER_KEY)
            return false;
        start[j] = next[j] = at;
        at += count;
    }
    start[keySpan] = at;
    return true;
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

    scratch->Truncate(0);
    scratch->SetCount(WeldScratchWords(vertexCount));
    u64* roomWords = scratch->Ptr();
    WeldSlot* slots = (WeldSlot*)(roomWords + WeldRoomWords(vertexCount));
    u32* firstUse = (u32*)(slots + vertexCount + WELD_SLOT_PAD);  // per record: its most recent use
    u32* nextUse = firstUse + vertexCount;        // per vertex: the next older use of its record
    u8* searchFlags = (u8*)(nextUse + vertexCount);

    // The weld keys first: weldOf holds each vertex's key until the vertex is welded. A vertex
    // searches the key below (above) its own only when a position within the weld distance
    // can have a sum in it. A matching position's sum lies within sqrt(3) N (1 + 4u) of the
    // vertex's (u = 2^-24: the float distance test lets through at most N (1 + 4u)), and each
    // float sum is off by at most 2.0001 u times the sum of the absolute coordinates. Margins
    // far above those errors keep the decision exact; where they cannot be stated (a weld
    // distance that is not a plain positive number, or whose square is no longer precise, a
    // position that is not finite) both neighbours are searched.
    u32* keyThenRec = weldOf->Ptr();
    const bool narrowed = weldDistance >= 1e-10f && weldDistance <= 1e10f;
    const double reach = 1.75 * (double)weldDistance + 5e-7 * (double)weldDistance;
    const double perCell = 1.0 / (double)cellSize;
    i32 minKey = 0x7FFFFFFF, maxKey = -0x7FFFFFFF;
    for (u32 v = 0; v < vertexCount; ++v) {
        if (narrowed && v % 4 == 0 && v + 4 <= vertexCount &&
            WeldKeys4(vertices, vertexSize, v, reach, perCell, keyThenRec + v, searchFlags + v)) {
            for (u32 k = 0; k < 4; ++k) {
                i32 c = (i32)keyThenRec[v + k];
                minKey = c < minKey ? c : minKey;
                maxKey = c > maxKey ? c : maxKey;
            }
            v += 3;
            continue;
        }
        const WeldPos p = ReadPosition(vertices, vertexSize, v);
        float sum = p.x + p.y + p.z;
        double ratio = MeshWeldRatio(sum, cellSize, perCell);
        // The absolute sum in float: its own error lies far inside the margin.
        float size = std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
        double spread = (reach + 5e-7 * (double)size) * perCell;
        i32 c;
        u8 flags;
        if (narrowed && std::fabs(ratio) < 1e9 && spread < 1e9) {
            // Plain numbers far inside the key range (the comparisons fail for NaN).
            c = (i32)ratio;
            flags = ((i32)(ratio - spread) < c ? WELD_SEARCH_BELOW : 0) |
                    ((i32)(ratio + spread) > c ? WELD_SEARCH_ABOVE : 0);
        } else {
            c = MeshWeldKey(sum, cellSize);
            flags = WELD_SEARCH_BELOW | WELD_SEARCH_ABOVE;
        }
        keyThenRec[v] = (u32)c;
        minKey = c < minKey ? c : minKey;
        maxKey = c > maxKey ? c : maxKey;
        searchFlags[v] = flags;
    }

    // Every slot, the padding too, starts empty: a position that matches nothing (every
    // comparison with NaN fails).
    for (u32 at = 0; at < vertexCount + WELD_SLOT_PAD; ++at)
        slots[at] = {{NAN, NAN, NAN}, NO_REC};
    u32 sharedWords = 0;
    u32 recCount;
    // Keys from minKey - 1 to maxKey + 1 go in an array when they lie close enough together.
    u64 keySpan = (u64)((i64)maxKey - minKey + 3);
    const bool direct = keySpan <= WELD_DIRECT_KEYS_PER_VERTEX * (u64)vertexCount + 3;
    WeldSortedKeys sorted;
    if (direct && WeldSortSlots(keyThenRec, vertexCount, minKey, (u32)keySpan, (u32*)roomWords, &sorted)) {
        recCount = WeldSortedVertices(vertices, vertexSize, vertexCount, weldDistSq, searchFlags, sorted, slots,
                                      firstUse, nextUse, keyThenRec, &sharedWords);
    } else if (direct) {
        WeldDirectRooms rooms{(WeldKeyRoom*)roomWords, minKey, (u32)keySpan};
        memset(rooms.rooms, 0, (size_t)keySpan * sizeof(WeldKeyRoom));
        WeldMakeRooms(rooms, keyThenRec, vertexCount);
        recCount = WeldVertices(vertices, vertexSize, vertexCount, weldDistSq, searchFlags, rooms, slots, firstUse,
                                nextUse, keyThenRec, &sharedWords);
    } else {
        u32 tableCount = WeldTableCount(vertexCount);
        WeldHashRooms rooms{(WeldKeyEntry*)roomWords, tableCount - 1};
        for (u32 at = 0; at < tableCount; ++at)
            rooms.entries[at] = {0, {NO_REC, 0}};
        WeldMakeRooms(rooms, keyThenRec, vertexCount);
        recCount = WeldVertices(vertices, vertexSize, vertexCount, weldDistSq, searchFlags, rooms, slots, firstUse,
                                nextUse, keyThenRec, &sharedWords);
    }

    shared->SetCount(sharedWords);
    u16* out = shared->Ptr();
    for (u32 r = 0; r < recCount; ++r) {
        if (!(searchFlags[r] & WELD_SHARED))
            continue;
        u16* count = out++;
        for (u32 v = firstUse[r]; v != NO_REC; v = nextUse[v])
            *out++ = (u16)v;
        *count = (u16)(out - count - 1);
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

    // For edge k of a triangle, the first triangle (in order) that runs the same two weld
    // records the other way; among those edges, the first that runs the same two vertices the
    // other way gives the vertex adjacency.
    u32 triCount = indexCount / 3;
    DirectedEdges edges;
    edges.Build(
        vertexCount, indexes, indexCount, [weldOf](u32 v) { return weldOf[v]; }, &scratch);
    i32* vertexAdj = adj->vertexAdj.Ptr();
    i32* weldedAdj = adj->weldedAdj.Ptr();
    for (u32 t = 0; t < triCount; ++t) {
        const u16* tri = indexes + 3 * t;
        for (u32 k = 0; k < 3; ++k) {
            u32 a = tri[k], b = tri[k == 2 ? 0 : k + 1];
            const u64 *at, *end;
            edges.Find(weldOf[b], weldOf[a], &at, &end);
            weldedAdj[3 * t + k] = at < end ? (i32)((u32)*at / 3) : -1;
            i32 across = -1;
            for (; at < end; ++at) {
                u32 pos = (u32)*at;
                u32 corner = pos % 3;
                if (indexes[pos] == b && indexes[pos - corner + (corner == 2 ? 0 : corner + 1)] == a) {
                    across = (i32)(pos / 3);
                    break;
                }
            }
            vertexAdj[3 * t + k] = across;
        }
    }
    return edges.HasRepeat() ? 1 : 0;
}
