/*
 * Hands out small ids for object pointers, taking a free id before growing the array. Slot 0 is
 * filled at construction so that real ids start at 1.
 */
#include "Base/Rtl/IdMgr.h"

#include "Base/Rtl/Assert.h"

IdMgr::IdMgr(bool deferReuse) : m_deferReuse(deferReuse) {
    m_refArray.Add(nullptr);
}

u32 IdMgr::Add(void* object) {
    ASSERT(object);
    if (m_free.Count()) {
        u32 id = m_free.Pop();
        m_refArray[id] = object;
        return id;
    }
    return m_refArray.Add(object);
}

void* IdMgr::Get(u32 index) const {
    ASSERT(index < m_refArray.Count());
    void* object = m_refArray[index];
    ASSERT(!index || (object && object != Released()));
    return object;
}

void IdMgr::Remove(u32 index) {
    ASSERT(index < m_refArray.Count());
    ASSERT(index && m_refArray[index] && m_refArray[index] != Released());
    if (m_deferReuse) {
        // The marker makes Get assert and IsValid answer false, while the id stays off the free
        // list until Recycle.
        m_refArray[index] = Released();
        m_pending.Add(index);
    } else {
        m_refArray[index] = nullptr;
        m_free.Add(index);
    }
}

bool IdMgr::IsValid(u32 id) const {
    if (id >= m_refArray.Count())
        return false;
    void* object = m_refArray[id];
    return object && object != Released();
}

void IdMgr::Recycle() {
    for (u32 i = 0; i < m_pending.Count(); ++i) {
        u32 id = m_pending[i];
        m_refArray[id] = nullptr;
        m_free.Add(id);
    }
    m_pending.SetCount(0);
}

void IdMgr::Clear() {
    m_refArray.SetCount(1);
    m_refArray[0] = nullptr;
    // Both lists may hold ids beyond the shortened array; a leftover one would make Add write
    // outside it.
    m_free.SetCount(0);
    m_pending.SetCount(0);
}
