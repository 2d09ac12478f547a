// Id manager: a growable table of object pointers indexed by small ids.
//
// Slot 0 is reserved, so ids start at 1 and id 0 means "no object" (Get answers null for it).
// Freed ids are reused last-in first-out. A table made with deferred reuse keeps every id
// released since the last Recycle out of circulation: its slot holds all ones until Recycle
// hands it to the free list (the frame table works this way, so that an id stays unused for
// the rest of an update). A table without it reuses a released id at once (graphics ids).
//
// There is no lock inside; a table shared between threads is locked by its owner.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

class IdMgr {
public:
    explicit IdMgr(bool deferReuse = false);

    // Stores the object (asserted non-null) under a free id, or a new one at the end.
    u32 Add(void* object);
    // The object of a live id; null for id 0. Asserts the id is in the table and live.
    void* Get(u32 id) const;
    // Releases a live id (asserted).
    void Remove(u32 id);
    // Whether the id names a live object; never asserts.
    bool IsValid(u32 id) const;
    // With deferred reuse: the ids released since the last call become free (oldest first, so
    // the most recently released comes out first). Without it, nothing to do.
    void Recycle();

    // Table size, including slot 0 and free slots.
    u32 Count() const { return m_refArray.Count(); }
    // Ids waiting for Recycle.
    u32 PendingCount() const { return m_pending.Count(); }
    // Empties the table: every id becomes free; only slot 0 remains.
    void Clear();

private:
    static void* Released() { return reinterpret_cast<void*>(~uintptr_t(0)); }

    TArray<void*> m_refArray{64};
    TArray<u32> m_free{64};
    TArray<u32> m_pending{64};
    bool m_deferReuse;
};
