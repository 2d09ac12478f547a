// A set of non-zero 32-bit ids: open addressing with linear probing, kept at most two-thirds
// full. Id 0 marks an empty slot and cannot be stored. No lock: the owner serialises access.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct IdCache {
    u32 m_count = 0;  // ids held
    u32 m_mask = 0;   // slot count - 1
    TArray<u32> m_slots;
};

// Sizes an empty set for n ids: 2n slots when that is a power of two, else the next power of
// two above 2n; all slots cleared. A set that holds ids is left as it is.
void IdCacheReserve(IdCache* set, u32 n);
// True when the id was new. The set grows before it would pass two-thirds full. Id 0 is
// refused (false).
bool IdCacheAdd(IdCache* set, u32 id);
bool IdCacheContains(const IdCache* set, u32 id);
// Adds n ids; rebuilds the set for its ids and the new ones when they would pass two-thirds.
void IdCacheAddMany(IdCache* set, u32 n, const u32* ids);
// Empties the set; the slot count stays.
void IdCacheClear(IdCache* set);
