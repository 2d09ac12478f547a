/*
 * Stores ids in a power-of-two array of slots: the low bits of an id pick its first slot, and a
 * collision moves on to the next, wrapping at the end. Adding checks HasRoomFor, then goes either
 * to Insert or to Rebuild, which gathers the ids, resizes and inserts them again. Single ids are
 * not removed, so a lookup may stop at the first empty slot.
 */
#include "Base/Services/IdCache.h"

#include "Base/Rtl/Assert.h"

namespace {

// For n = 5 the target is 10 and the result 16; n = 0 gives one slot.
u32 SlotsFor(u32 n) {
    u64 want = 2 * (u64)n;
    u64 slots = 1;
    while (slots < want)
        slots <<= 1;
    ASSERT(slots <= 0x80000000u);
    return (u32)slots;
}

void Resize(IdCache* set, u32 slots) {
    set->m_slots.SetAlloc(slots, slots);
    MemZero(set->m_slots.Ptr(), (size_t)slots * sizeof(u32));
    set->m_mask = slots - 1;
    set->m_count = 0;
}

// Adds into a set that has room.
bool Insert(IdCache* set, u32 id) {
    u32* slots = set->m_slots.Ptr();
    const u32 start = id & set->m_mask;
    u32 index = start;
    for (;;) {
        if (slots[index] == id)
            return false;
        if (!slots[index]) {
            slots[index] = id;
            ++set->m_count;
            return true;
        }
        index = (index + 1) & set->m_mask;
        ASSERT(index != start);
    }
}

// Rebuilds the set for its ids and n more.
void Rebuild(IdCache* set, u32 n, const u32* ids) {
    // The ids are copied out first because Resize clears the slots. Duplicates count towards the
    // new size, but Insert drops them.
    TArray<u32> all;
    all.Reserve(set->m_count + n);
    for (u32 slot : set->m_slots) {
        if (slot)
            all.Add(slot);
    }
    for (u32 i = 0; i < n; ++i) {
        if (ids[i])
            all.Add(ids[i]);
    }
    Resize(set, SlotsFor(all.Count()));
    for (u32 id : all)
        Insert(set, id);
}

bool HasRoomFor(const IdCache* set, u32 n) {
    // With 8 slots, 5 ids pass (15 < 16) and 6 do not (18). A set without slots fails too, so its
    // first add goes to Rebuild.
    return ((u64)set->m_count + n) * 3 < (u64)set->m_slots.Count() * 2;
}

}  // namespace

void IdCacheReserve(IdCache* set, u32 n) {
    if (set->m_count)
        return;
    Resize(set, SlotsFor(n));
}

bool IdCacheAdd(IdCache* set, u32 id) {
    if (!id)
        return false;
    if (!HasRoomFor(set, 1)) {
        // A duplicate must not make the set grow.
        if (IdCacheContains(set, id))
            return false;
        Rebuild(set, 1, &id);
        return true;
    }
    return Insert(set, id);
}

bool IdCacheContains(const IdCache* set, u32 id) {
    // The count test also covers a set whose slots were never allocated.
    if (!set->m_count || !id)
        return false;
    const u32* slots = set->m_slots.Ptr();
    const u32 start = id & set->m_mask;
    u32 index = start;
    do {
        if (slots[index] == id)
            return true;
        if (!slots[index])
            return false;
        index = (index + 1) & set->m_mask;
    } while (index != start);
    return false;
}

void IdCacheAddMany(IdCache* set, u32 n, const u32* ids) {
    if (HasRoomFor(set, n)) {
        for (u32 i = 0; i < n; ++i) {
            if (ids[i])
                Insert(set, ids[i]);
        }
        return;
    }
    Rebuild(set, n, ids);
}

void IdCacheClear(IdCache* set) {
    if (set->m_slots.Count())
        MemZero(set->m_slots.Ptr(), (size_t)set->m_slots.Count() * sizeof(u32));
    set->m_count = 0;
}
