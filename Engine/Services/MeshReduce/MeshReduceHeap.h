// The reducer's collapse queue: a binary min-heap of record numbers with their float
// priorities kept beside them, each record holding its heap position.
//
// Its moves are those of TPriQ with PriQLessBefore, step for step (the same sift rules, the
// same handling of equal priorities, a re-prioritisation as a removal then an addition), so a
// reduction takes its collapses in the same order as one queued on TPriQ would. Records are
// any type with a float `prio` and a u32 `heapPos` (MESH_HEAP_NONE while not queued).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr u32 MESH_HEAP_NONE = 0xFFFFFFFF;

class CMeshReduceHeap {
public:
    void Reserve(u32 n) { m_heap.Reserve(n); }
    bool Empty() const { return !m_heap.Count(); }
    u32 Top() const { return m_heap.Ptr()[0].rec; }

    // Queues record rec at the priority it holds.
    template <class R>
    void Add(u32 rec, R* recs) {
        u32 index = m_heap.Count();
        m_heap.SetCount(index + 1);
        SiftUp(rec, recs[rec].prio, index, recs);
    }
    // Removes the record at a heap position.
    template <class R>
    void RemoveAt(u32 index, R* recs) {
        Entry* heap = m_heap.Ptr();
        recs[heap[index].rec].heapPos = MESH_HEAP_NONE;
        u32 last = m_heap.Count() - 1;
        Entry moved = heap[last];
        m_heap.Truncate(last);
        if (index == last)
            return;
        if (index && moved.prio < heap[(index - 1) / 2].prio)
            SiftUp(moved.rec, moved.prio, index, recs);
        else
            SiftDown(moved.rec, moved.prio, index, recs);
    }
    // Gives a queued record a new priority: out of the queue, then back in.
    template <class R>
    void SetPriority(u32 rec, float prio, R* recs) {
        RemoveAt(recs[rec].heapPos, recs);
        recs[rec].prio = prio;
        Add(rec, recs);
    }

private:
    struct Entry {
        float prio;
        u32 rec;
    };

    template <class R>
    void Place(u32 rec, float prio, u32 index, R* recs) {
        m_heap.Ptr()[index] = {prio, rec};
        recs[rec].heapPos = index;
    }
    template <class R>
    void SiftUp(u32 rec, float prio, u32 index, R* recs) {
        Entry* heap = m_heap.Ptr();
        while (index) {
            u32 parent = (index - 1) / 2;
            if (!(prio < heap[parent].prio))
                break;
            Place(heap[parent].rec, heap[parent].prio, index, recs);
            index = parent;
        }
        Place(rec, prio, index, recs);
    }
    template <class R>
    void SiftDown(u32 rec, float prio, u32 index, R* recs) {
        Entry* heap = m_heap.Ptr();
        const u32 count = m_heap.Count();
        for (;;) {
            u32 child = 2 * index + 1;
            if (child >= count)
                break;
            if (child + 1 < count && heap[child + 1].prio < heap[child].prio)
                ++child;
            if (prio < heap[child].prio)
                break;
            Place(heap[child].rec, heap[child].prio, index, recs);
            index = child;
        }
        Place(rec, prio, index, recs);
    }

    TArray<Entry> m_heap;
};
