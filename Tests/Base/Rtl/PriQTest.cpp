/*
 * Exercises a binary heap whose records carry their own link, holding the priority, the index in
 * the heap and the owning queue. A long random run is compared with a std::multiset while
 * priorities pass the 2^32 wrap, and the heap's structure is checked at intervals. Other tests
 * cover float priorities in both directions, records destroyed while queued, and misuse, which
 * runs in a child process because a failed assertion ends it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "Base/Rtl/PriQ.h"
#include "Tests/Support/TestSupport.h"

namespace {

// The queue finds prio inside the record through LINK_OFFSET. The id tells records with equal
// priorities apart in the model of the random test.
struct QueuedRec {
    u32 id = 0;
    TPriority<u32> prio;
};

struct FloatRec {
    TPriority<float> prio;
};

using Queue = TPriQ<QueuedRec>;

// Every record knows its place and no child goes before its parent.
template <class Q, class Before>
void CheckHeap(const Q& q, Before before) {
    for (u32 i = 0; i < q.Count(); ++i) {
        auto* link = q.LinkOf(q.At(i));
        ASSERT_EQ(link->m_queue, &q);
        ASSERT_EQ(link->m_index, i);
        // The root has no parent, and i - 1 would wrap at 0. For the others the parent is (i - 1)
        // / 2, so index 5 is compared with index 2. Equal priorities pass, since neither goes
        // before the other.
        if (i) {
            ASSERT_FALSE(before(link->m_priority, q.LinkOf(q.At((i - 1) / 2))->m_priority));
        }
    }
}

}  // namespace

TEST(PriQ, WrappingPrioritiesKeepTheirOrder) {
    Queue q(LINK_OFFSET(QueuedRec, prio));
    QueuedRec a, b;
    q.Add(&b, 0x00000010);
    q.Add(&a, 0xFFFFFFF0);
    EXPECT_EQ(q.Dequeue(), &a);  // 0xFFFFFFF0 - 0x10 is negative
    EXPECT_EQ(q.Dequeue(), &b);
    EXPECT_EQ(q.Dequeue(), nullptr);
    EXPECT_FALSE(a.prio.IsLinked());
}

TEST(PriQ, RandomOperationsMatchStdMultiset) {
    constexpr u32 POOL = 4000;
    std::vector<QueuedRec> recs(POOL);
    for (u32 i = 0; i < POOL; ++i)
        recs[i].id = i;
    Queue q(LINK_OFFSET(QueuedRec, prio));
    // Times around a moving base that crosses the 2^32 wrap.
    const u32 ORIGIN = 0xFFFF0000u;
    u32 base = ORIGIN;
    // Model ordered by the distance from the start, which never wraps within this test.
    std::multiset<std::pair<u32, u32>> model;  // (priority - ORIGIN, id)
    std::mt19937 rng(5);
    for (int op = 0; op < 100000; ++op) {
        QueuedRec* r = &recs[rng() % POOL];
        switch (rng() % 5) {
            case 0:
            case 1: {
                // New priorities lie less than 100000 above base, and base never passes a queued
                // one, so the queued values stay close enough together for a signed difference to
                // order them.
                u32 p = base + rng() % 100000;
                if (r->prio.IsLinked()) {
                    // The model entry is looked up by the old priority, so it has to go before
                    // SetPriority overwrites that value.
                    model.erase({r->prio.m_priority - ORIGIN, r->id});
                    q.SetPriority(r, p);
                } else {
                    q.Add(r, p);
                }
                model.insert({p - ORIGIN, r->id});
                break;
            }
            case 2:
                if (r->prio.IsLinked()) {
                    model.erase({r->prio.m_priority - ORIGIN, r->id});
                    q.Remove(r);
                }
                break;
            case 3:
                if (q.Count()) {
                    u32 index = rng() % q.Count();
                    QueuedRec* at = q.At(index);
                    model.erase({at->prio.m_priority - ORIGIN, at->id});
                    PriQRemoveAt(&q, index);
                    EXPECT_FALSE(at->prio.IsLinked());
                }
                break;
            default: {
                QueuedRec* top = q.Dequeue();
                if (model.empty()) {
                    ASSERT_EQ(top, nullptr);
                    break;
                }
                ASSERT_NE(top, nullptr);
                // Ties may come in any order: the priority must be the smallest.
                ASSERT_EQ(top->prio.m_priority - ORIGIN, model.begin()->first);
                // Erases the record that really came out, by its id, because with a tie it need
                // not be the first entry of the model.
                model.erase({top->prio.m_priority - ORIGIN, top->id});
                // The clock moves on, never past the oldest queued time.
                base += std::min<u32>(top->prio.m_priority - base, 500);
                break;
            }
        }
        ASSERT_EQ(q.Count(), model.size());
        // The full check visits each queued record, so it runs only once in 1000 operations; the
        // count is compared after each one.
        if (op % 1000 == 0)
            CheckHeap(q, PriQWrapBefore());
    }
    q.Clear();
    for (const QueuedRec& r : recs)
        EXPECT_FALSE(r.prio.IsLinked());
}

TEST(PriQ, FloatPoliciesAndDestroyedRecords) {
    std::mt19937 rng(3);
    TPriQ<FloatRec, float, PriQGreaterBefore> maxQ(LINK_OFFSET(FloatRec, prio));
    TPriQ<FloatRec, float, PriQLessBefore> minQ(LINK_OFFSET(FloatRec, prio));
    std::vector<FloatRec> a(300), b(300);
    std::vector<float> values;
    for (u32 i = 0; i < 300; ++i) {
        // Multiples of 1/8 are exact in a float, so the results can be compared with EXPECT_EQ.
        // Duplicates are allowed.
        float v = (float)(rng() % 1000) / 8.0f;
        values.push_back(v);
        maxQ.Add(&a[i], v);
        minQ.Add(&b[i], v);
    }
    CheckHeap(maxQ, PriQGreaterBefore());
    CheckHeap(minQ, PriQLessBefore());
    std::sort(values.begin(), values.end());
    for (u32 i = 0; i < 300; ++i) {
        // The priority is read after the record has left the queue, so Dequeue must leave the
        // value in the link.
        EXPECT_EQ(minQ.PriorityOf(minQ.Dequeue()), values[i]);
        EXPECT_EQ(maxQ.PriorityOf(maxQ.Dequeue()), values[299 - i]);
    }

    // A record destroyed while queued takes itself out.
    TPriQ<QueuedRec> q(LINK_OFFSET(QueuedRec, prio));
    QueuedRec keep;
    q.Add(&keep, 5);
    {
        // With priority 1 this record stands before keep, so its destruction has to remove the top
        // and move keep back there.
        QueuedRec gone;
        q.Add(&gone, 1);
        EXPECT_EQ(q.Count(), 2u);
    }
    EXPECT_EQ(q.Count(), 1u);
    EXPECT_EQ(q.Top(), &keep);
}

TEST(PriQ, MisuseIsFatal) {
    struct Case {
        const char* text;
        void (*body)();
    };
    const Case cases[] = {
        {"!priority->IsLinked()",
         [] {
             Queue q(LINK_OFFSET(QueuedRec, prio));
             QueuedRec r;
             q.Add(&r, 1);
             q.Add(&r, 2);
         }},
        {"m_linkOffset != LINK_OFFSET_UNINIT",
         [] {
             Queue q;
             QueuedRec r;
             q.Add(&r, 1);
         }},
        {"m_linkOffset == LINK_OFFSET_UNINIT",
         [] {
             Queue q(LINK_OFFSET(QueuedRec, prio));
             // The constructor has already set the offset, and a second setting is refused.
             q.SetLinkOffset(0);
         }},
        {"index < m_count",
         [] {
             Queue q(LINK_OFFSET(QueuedRec, prio));
             QueuedRec r;
             q.Add(&r, 1);
             // One record is queued, so index 1 is the first that is out of range.
             q.RemoveAt(1);
         }},
    };
    for (const Case& c : cases) {
        // The child must exit with code 1 and print the failed condition, which shows that the
        // expected assertion stopped it and not another failure.
        auto r = TestSupport::RunChild(c.body);
        EXPECT_EQ(r.exitCode, 1) << c.text;
        EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
    }
}
