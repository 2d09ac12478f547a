// The reducer's collapse queue: a binary min-heap of record numbers with their float
// priorities kept beside them; each record's heap position lives in an array the caller keeps
// (MESH_HEAP_NONE while not queued), apart from the records, so that sifting touches only the
// heap and that small array.
//
// Its moves are those of TPriQ with PriQLessBefore, step for step (the same sift rules, the
// same handling of equal priorities, a re-prioritisation as a removal then an addition), so a
// reduction takes its collapses in the same order as one queued on TPriQ would.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr u32 MESH_HEAP_NONE = 0xFFFFFFFF;

class CMeshReduceHeap {
public:
    void Reserve(u32 n) { m_heap.Reserve(n); }
    bool Empty() const { return !m_heap.Count(); }
    u32 Top() const { return m_heap.Ptr()[0].rec; }
    float TopPriority() const { return m_heap.Ptr()[0].prio; }

    // Queues record rec at priority prio.
    void Add(u32 rec, float prio, u32* pos) {
        u32 index = m_heap.Count();
        m_heap.SetCount(index + 1);
        SiftUp(rec, prio, index, pos);
    }
    // Removes the record at a heap position.
    void RemoveAt(u32 index, u32* pos) {
        Entry* heap = m_heap.Ptr();
        pos[heap[index].rec] = MESH_HEAP_NONE;
        u32 last = m_heap.Count() - 1;
        Entry moved = heap[last];
        m_heap.Truncate(last);
        if (index == last)
            return;
        if (index && moved.prio < heap[(index - 1) / 2].prio)
            SiftUp(moved.rec, moved.prio, index, pos);
        else
            SiftDown(moved.rec, moved.prio, index, pos);
    }
    // Gives a queued record a new priority: out of the queue, then back in.
    void SetPriority(u32 rec, float prio, u32* pos) {
        RemoveAt(pos[rec], pos);
        Add(rec, prio, pos);
    }

private:
    struct Entry {
        float prio;
        u32 rec;
    };

    void SiftUp(u32 rec, float prio, u32 index, u32* pos) {
        Entry* heap = m_heap.Ptr();
        while (index) {
            u32 parent = (index - 1) / 2;
            if (!(prio < heap[parent].prio))
                break;
            heap[index] = heap[parent];
            pos[heap[index].rec] = index;
            index = parent;
        }
        heap[index] = {prio, rec};
        pos[rec] = index;
    }
    void SiftDown(u32 rec, float prio, u32 index, u32* pos) {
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
            heap[index] = heap[child];
            pos[heap[index].rec] = index;
            index = child;
        }
        heap[index] = {prio, rec};
        pos[rec] = index;
    }

    TArray<Entry> m_heap;
};
