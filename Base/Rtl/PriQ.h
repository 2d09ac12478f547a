// Priority queues: binary heaps of records that carry their own heap position, so that any
// record can be removed or re-prioritised in logarithmic time.
//
// Each queued record embeds a TPriority at the queue's link offset. The ordering is a policy:
// the default keeps the smallest priority on top and compares 32-bit priorities by the sign
// of their difference, so that millisecond times that wrap around 2^32 keep their order
// within half the range.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"

// Priority a goes before b: 32-bit values by the sign of their difference.
struct PriQWrapBefore {
    bool operator()(u32 a, u32 b) const { return (i32)(a - b) < 0; }
};
// Smallest value on top (plain comparison, e.g. for float costs).
struct PriQLessBefore {
    template <class P>
    bool operator()(P a, P b) const {
        return a < b;
    }
};
// Largest value on top.
struct PriQGreaterBefore {
    template <class P>
    bool operator()(P a, P b) const {
        return a > b;
    }
};

class CPriQBase {
public:
    virtual void RemoveAt(u32 index) = 0;

protected:
    ~CPriQBase() = default;
};

template <class P>
struct TPriority {
    CPriQBase* m_queue = nullptr;  // null while not queued
    u32 m_index = 0;               // heap index while queued
    P m_priority{};

    TPriority() = default;
    // A copied record is not queued.
    TPriority(const TPriority& other) : m_priority(other.m_priority) {}
    TPriority& operator=(const TPriority& other) {
        m_priority = other.m_priority;
        return *this;
    }
    // A destroyed record leaves its queue.
    ~TPriority() {
        if (m_queue)
            m_queue->RemoveAt(m_index);
    }
    bool IsLinked() const { return m_queue != nullptr; }
};

template <class T, class P = u32, class Before = PriQWrapBefore>
class TPriQ : public CPriQBase {
public:
    using Priority = TPriority<P>;

    TPriQ() = default;
    explicit TPriQ(u32 linkOffset) : m_linkOffset(linkOffset) {}
    ~TPriQ() { Clear(); }
    TPriQ(const TPriQ&) = delete;
    TPriQ& operator=(const TPriQ&) = delete;

    void SetLinkOffset(u32 linkOffset) {
        ASSERT(m_linkOffset == LINK_OFFSET_UNINIT);
        m_linkOffset = linkOffset;
    }
    Priority* LinkOf(const T* rec) const {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        return (Priority*)((u8*)rec + m_linkOffset);
    }

    u32 Count() const { return m_array.Count(); }
    bool Empty() const { return !m_array.Count(); }
    // The record at heap index 0, or null.
    T* Top() const { return m_array.Count() ? m_array.m_data[0] : nullptr; }
    T* At(u32 index) const { return m_array[index]; }
    P PriorityOf(const T* rec) const { return LinkOf(rec)->m_priority; }

    // Queues rec at the priority its link holds.
    void Add(T* rec) {
        Priority* priority = LinkOf(rec);
        ASSERT(!priority->IsLinked());
        u32 index = m_array.Add(rec);
        SiftUp(rec, index);
    }
    void Add(T* rec, P priority) {
        LinkOf(rec)->m_priority = priority;
        Add(rec);
    }
    // Removes the record at a heap index.
    void RemoveAt(u32 index) override {
        T* removed = m_array[index];
        PriQClearLink(removed);
        T* last = m_array.Pop();
        if (last == removed)
            return;
        m_array.m_data[index] = last;
        if (index && Before()(LinkOf(last)->m_priority, LinkOf(m_array.m_data[(index - 1) / 2])->m_priority))
            SiftUp(last, index);
        else
            SiftDown(last, index);
    }
    void Remove(T* rec) {
        Priority* priority = LinkOf(rec);
        ASSERT(priority->m_queue == this);
        RemoveAt(priority->m_index);
    }
    // Takes the top record off, or gives null.
    T* Dequeue() {
        T* top = Top();
        if (top)
            RemoveAt(0);
        return top;
    }
    // Changes the priority of a record, queued here or not queued (then it is added).
    void SetPriority(T* rec, P value) {
        Priority* priority = LinkOf(rec);
        if (priority->m_queue == this)
            RemoveAt(priority->m_index);
        Add(rec, value);
    }
    // Unlinks every record and frees the array.
    void Clear() {
        for (T* rec : m_array)
            PriQClearLink(rec);
        m_array.Clear();
    }

private:
    void PriQSetIndex(T* rec, u32 index) {
        m_array.m_data[index] = rec;
        Priority* priority = LinkOf(rec);
        priority->m_queue = this;
        priority->m_index = index;
    }
    void PriQClearLink(T* rec) {
        Priority* priority = LinkOf(rec);
        priority->m_queue = nullptr;
        priority->m_index = 0;
    }
    void SiftUp(T* rec, u32 index) {
        const P p = LinkOf(rec)->m_priority;
        while (index) {
            u32 parent = (index - 1) / 2;
            T* up = m_array.m_data[parent];
            if (!Before()(p, LinkOf(up)->m_priority))
                break;
            PriQSetIndex(up, index);
            index = parent;
        }
        PriQSetIndex(rec, index);
    }
    void SiftDown(T* rec, u32 index) {
        const P p = LinkOf(rec)->m_priority;
        const u32 count = m_array.Count();
        for (;;) {
            u32 child = 2 * index + 1;
            if (child >= count)
                break;
            if (child + 1 < count && Before()(LinkOf(m_array.m_data[child + 1])->m_priority,
                                              LinkOf(m_array.m_data[child])->m_priority))
                ++child;
            T* down = m_array.m_data[child];
            if (Before()(p, LinkOf(down)->m_priority))
                break;
            PriQSetIndex(down, index);
            index = child;
        }
        PriQSetIndex(rec, index);
    }

    u32 m_linkOffset = LINK_OFFSET_UNINIT;
    TArray<T*> m_array{64};
};

// Removes the record at a heap index of a queue.
template <class Q>
void PriQRemoveAt(Q* queue, u32 index) {
    queue->RemoveAt(index);
}
