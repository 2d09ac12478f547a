// The buffer sub-allocator on the recording layer: placement, buffer kinds and sizes, the
// end-of-frame sweep, lock hints and creation fallbacks; a random run against a plain model;
// and the buffers of geoset and dynaset draws.
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "Engine/Gr/Dx9/Dx9Buffer.h"
#include "Engine/Gr/GrPerf.h"
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"

namespace Dx9BufferTests {

using namespace Dx9Test;
using namespace IDx9;

namespace {

// Gives the tests a Direct3D context on the recording layer, so they can compare both the
// allocator's own fields and the exact device calls it makes. Tests take ranges through Alloc or
// the draw builders, move time on with Dx9BufferEndFrame, and then read buffers back through
// Allocator(). Device creation calls may come from any first allocation, so tests that compare
// whole call lists clear the recording just before the step they check.
class Dx9BufferTest : public Dx9Fixture {
protected:
    void SetUp() override {
        // The base fixture has to be up before a context with a device can be made; TearDown
        // undoes the two in reverse order.
        Dx9Fixture::SetUp();
        context = ContextWithDevice(0);
    }
    void TearDown() override {
        DestroyContext(0);
        Dx9Fixture::TearDown();
    }
    // Returns null when the allocator does, which the creation fallback test relies on. The vertex
    // format is filled in here by hand, since bytes and stride are all that the request itself
    // carries; index ranges get none.
    DxBufferAlloc* Alloc(u32 stride, u32 count, bool dynamic, u32 kind = BUFFER_VERTEX) {
        DxBufferAlloc* a = DxBufferAllocate(context, kind, stride, count, dynamic);
        if (a && kind == BUFFER_VERTEX)
            a->fvf = D3DFVF_XYZ;
        return a;
    }
    DxBufferAllocator* Allocator() { return context->bufferAllocator; }
    u32 Buffers() { return Allocator()->byUse.Count(); }
    Dx9Context* context = nullptr;
};

// The first range ends at 4 * 25 = 100. The second needs a multiple of 28, so it starts at 112 and
// the 12 bytes skipped are charged to it: reserved is 12 + 28 = 40 while used stays 28. That makes
// both usedEnd and liveBytes 140, and the first element is 112 / 28 = 4.
TEST_F(Dx9BufferTest, RangesAreStrideAlignedBehindTheUsedEnd) {
    DxBufferAlloc* first = Alloc(4, 25, false);
    DxBufferAlloc* second = Alloc(28, 1, false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->owner, first->owner);
    EXPECT_EQ(second->offset, 112u);
    EXPECT_EQ(second->reserved, 40u);
    EXPECT_EQ(second->used, 28u);
    EXPECT_EQ(first->owner->usedEnd, 140u);
    EXPECT_EQ(first->owner->liveBytes, 140u);
    u32 firstElement = 0, count = 0;
    Dx9BufferAllocGetRange(second, &firstElement, &count);
    EXPECT_EQ(firstElement, 4u);
    EXPECT_EQ(count, 1u);
}

// The limit is two thirds of the shared size: 262144 * 2 / 3 is 174762 in whole numbers. A request
// of 174761 bytes still goes into a shared buffer, while one of 174762 gets a buffer of exactly
// its own size.
TEST_F(Dx9BufferTest, LargeRequestsGetTheirOwnBuffer) {
    struct Case {
        u32 bytes;
        bool dynamic;
        const char* creation;
    };
    const Case cases[] = {
        {174761, false, "CreateVertexBuffer(262144, 0x208, 0x0, 0)"},
        {174762, false, "CreateVertexBuffer(174762, 0x208, 0x0, 0)"},
        {174762, true, "CreateVertexBuffer(174762, 0x208, 0x0, 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        D3d9ClearRecordedCalls(Dx9BindPeek());
        DxBufferAlloc* a = Alloc(1, c.bytes, c.dynamic);
        ASSERT_TRUE(a);
        EXPECT_EQ(Calls(), std::vector<std::string>{c.creation});
        const bool dedicated = c.bytes >= 174762;
        EXPECT_EQ(a->owner->size, dedicated ? c.bytes : 0x40000u);
        // Only static ranges have to be handed back. A dynamic range lasts one frame, so the frame
        // end below releases it without help.
        if (!c.dynamic)
            DxBufferFreeLater(context, a);
        const u32 before = Buffers();
        Dx9BufferEndFrame(context);
        // A dedicated buffer goes together with its single range. The shared one stays in the
        // list, empty, ready for later requests.
        EXPECT_EQ(Buffers(), dedicated ? before - 1 : before);
    }
}

// Ranges share a buffer only when both kind and lifetime agree: still and still2 do, so four
// requests create two vertex buffers and one index buffer. Mixing lifetimes would break static
// data, because a dynamic buffer is emptied at each frame end.
TEST_F(Dx9BufferTest, DynamicAndStaticRangesNeverShareABuffer) {
    DxBufferAlloc* still = Alloc(16, 4, false);
    DxBufferAlloc* moving = Alloc(16, 4, true);
    DxBufferAlloc* still2 = Alloc(16, 4, false);
    DxBufferAlloc* indices = Alloc(2, 6, false, BUFFER_INDEX);
    EXPECT_NE(still->owner, moving->owner);
    EXPECT_EQ(still->owner, still2->owner);
    EXPECT_NE(indices->owner, still->owner);
    EXPECT_TRUE(indices->owner->index && !indices->owner->vertex);
    EXPECT_EQ(CountCalls("CreateVertexBuffer"), 2u);
    EXPECT_EQ(CountCalls("CreateIndexBuffer(262144, 0x208, 101, 0)"), 1u);
}

TEST_F(Dx9BufferTest, IdleBuffersGoAfterSixHundredFrames) {
    DxBufferAlloc* a = Alloc(16, 4, false);
    // Setting the frame number directly stands in for hundreds of frame ends. Binding stores it as
    // the buffer's last use, so at 1600 the age is exactly 600 and the buffer stays; at 1601 it is
    // 601 and the buffer goes.
    Allocator()->frame = 1000;
    Dx9BufferBindVertices(context, a);
    Allocator()->frame = 1600;
    Dx9BufferEndFrame(context);
    EXPECT_EQ(Buffers(), 1u);
    EXPECT_TRUE(a->owner);
    Allocator()->frame = 1601;
    Dx9BufferEndFrame(context);
    EXPECT_EQ(Buffers(), 0u);
    EXPECT_FALSE(a->owner);  // evicted: its holder builds it again
    // The record outlives its buffer. Eviction only clears the owner, and the holder still has to
    // give the record back.
    DxBufferFreeLater(context, a);
}

// A static buffer is emptied when its used end is past three quarters of its size and less than a
// quarter is live. For 262144 bytes those limits are 0x30000 and 0x10000. The used end here is
// 0x30001, just past the first, so the live bytes alone decide: 0xFFFF empties the buffer, 0x10000
// does not.
TEST_F(Dx9BufferTest, FragmentedStaticBuffersAreEmptied) {
    struct Case {
        u32 live;
        bool emptied;
    };
    for (const Case& c : {Case{0xFFFF, true}, Case{0x10000, false}}) {
        SCOPED_TRACE(c.live);
        // Stride 1 leaves no padding, so the two sizes add up to exactly 0x30001. The larger one
        // is 0x20002 bytes, below the limit for a dedicated buffer, which keeps both ranges in one
        // shared buffer.
        DxBufferAlloc* dead = Alloc(1, 0x30001 - c.live, false);
        DxBufferAlloc* kept = Alloc(1, c.live, false);
        ASSERT_EQ(dead->owner, kept->owner);
        ASSERT_EQ(kept->owner->usedEnd, 0x30001u);
        // The buffer is remembered here because kept->owner becomes null when the range is
        // evicted, while the buffer object itself lives on.
        DxBuffer* buffer = kept->owner;
        DxBufferFreeLater(context, dead);
        D3d9ClearRecordedCalls(Dx9BindPeek());
        Dx9BufferEndFrame(context);
        if (c.emptied) {
            EXPECT_FALSE(kept->owner);
            EXPECT_EQ(buffer->usedEnd, 0u);
            EXPECT_EQ(buffer->liveBytes, 0u);
            // Emptying discards the old contents through a lock with D3DLOCK_DISCARD (0x2000), so
            // the device can hand out fresh storage while earlier draws still read the old one.
            EXPECT_EQ(Calls(), (std::vector<std::string>{"VertexBuffer::Lock(0, 0, 0x2000)", "VertexBuffer::Unlock()"}));
        } else {
            EXPECT_EQ(kept->owner, buffer);
            EXPECT_EQ(buffer->liveBytes, 0x10000u);
            EXPECT_TRUE(Calls().empty());
        }
        DxBufferFreeLater(context, kept);
        Dx9BufferEndFrame(context);
    }
}

TEST_F(Dx9BufferTest, TheFrameNumberSkipsZero) {
    Alloc(16, 1, true);
    // One more frame would wrap this to 0; the counter is expected to go on to 1 instead.
    Allocator()->frame = 0xFFFFFFFF;
    Dx9BufferEndFrame(context);
    EXPECT_EQ(Allocator()->frame, 1u);
}

// The first lock of a dynamic buffer in a frame discards (0x2000); later ones promise not to
// overwrite data in use (0x1000), which holds because new ranges go behind the used end. Static
// buffers hold ranges from earlier frames, so even their first lock must not discard. Both hints
// come with D3DLOCK_NOSYSLOCK (0x800), and COMPAT_NO_LOCK_HINTS drops all of them.
TEST_F(Dx9BufferTest, LockHints) {
    struct Case {
        bool dynamic;
        u32 compat;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {true, 0, "VertexBuffer::Lock(0, 64, 0x2800)", "VertexBuffer::Lock(64, 64, 0x1800)"},
        {false, 0, "VertexBuffer::Lock(0, 64, 0x1800)", "VertexBuffer::Lock(64, 64, 0x1800)"},
        {true, COMPAT_NO_LOCK_HINTS, "VertexBuffer::Lock(0, 64, 0x0)", "VertexBuffer::Lock(64, 64, 0x0)"},
    };
    for (const Case& c : cases) {
        context->info.compatFlags = c.compat;
        // Each case needs a new buffer: the expected calls name offsets 0 and 64, and a buffer
        // already locked in this frame would not discard.
        Dx9BufferDestroyAll(context);
        DxBufferAlloc* a = Alloc(16, 4, c.dynamic);
        DxBufferAlloc* b = Alloc(16, 4, c.dynamic);
        D3d9ClearRecordedCalls(Dx9BindPeek());
        ASSERT_TRUE(DxBufferLock(context, a));
        DxBufferUnlock(a);
        ASSERT_TRUE(DxBufferLock(context, b));
        DxBufferUnlock(b);
        EXPECT_EQ(Calls(), (std::vector<std::string>{c.first, "VertexBuffer::Unlock()", c.second,
                                                     "VertexBuffer::Unlock()"}));
    }
    // A new frame discards again.
    context->info.compatFlags = 0;
    // The frame end also empties the dynamic buffer, which is why the next range starts at offset
    // 0 again.
    Dx9BufferEndFrame(context);
    DxBufferAlloc* c = Alloc(16, 4, true);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    DxBufferLock(context, c);
    DxBufferUnlock(c);
    EXPECT_EQ(Calls().front(), "VertexBuffer::Lock(0, 64, 0x2800)");
}

// The steps on failure are: try the default pool (0), evict managed resources and try again, then
// try system memory (2), then return null. One, two and three failures stop the chain at
// successive steps. A driver internal error takes none of these steps; it sets needRefresh and
// gives up at once.
TEST_F(Dx9BufferTest, CreationFallsBackThenGivesUp) {
    struct Case {
        HRESULT result;
        u32 failures;
        std::vector<std::string> calls;
        bool made;
        u32 needRefresh;
    };
    const std::string def = "CreateVertexBuffer(262144, 0x208, 0x0, 0)";
    const std::string sys = "CreateVertexBuffer(262144, 0x208, 0x0, 2)";
    const Case cases[] = {
        {E_FAIL, 1, {def, "EvictManagedResources()", def}, true, 0},
        {D3DERR_OUTOFVIDEOMEMORY, 2, {def, "EvictManagedResources()", def, sys}, true, 0},
        {E_FAIL, 3, {def, "EvictManagedResources()", def, sys}, false, 0},
        {D3DERR_DRIVERINTERNALERROR, 1, {def}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.size());
        // Without an empty allocator the request would fit into the buffer of the previous case,
        // and no creation call would reach the injected fault.
        Dx9BufferDestroyAll(context);
        context->needRefresh = 0;
        D3d9InjectFault(Dx9BindPeek(), {"CreateVertexBuffer", c.result, 0, c.failures});
        D3d9ClearRecordedCalls(Dx9BindPeek());
        DxBufferAlloc* a = Alloc(16, 4, false);
        EXPECT_EQ(a != nullptr, c.made);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(context->needRefresh, c.needRefresh);
        D3d9ClearFaults(Dx9BindPeek());
    }
    context->needRefresh = 0;
    // Software vertex processing adds D3DUSAGE_SOFTWAREPROCESSING (0x10) to the usage, which turns
    // 0x208 into 0x218.
    context->softwareVp = 1;
    Dx9BufferDestroyAll(context);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    Alloc(2, 3, true, BUFFER_INDEX);
    EXPECT_EQ(Calls(), std::vector<std::string>{"CreateIndexBuffer(262144, 0x218, 101, 0)"});
}

// Either failure returns null, but only the driver internal error asks for a device refresh. A
// plain E_FAIL leaves needRefresh alone.
TEST_F(Dx9BufferTest, LockFailuresYieldNothing) {
    DxBufferAlloc* a = Alloc(16, 4, true);
    D3d9InjectFault(Dx9BindPeek(), {"Lock", D3DERR_DRIVERINTERNALERROR, 0, 1});
    EXPECT_EQ(DxBufferLock(context, a), nullptr);
    EXPECT_EQ(context->needRefresh, 1u);
    context->needRefresh = 0;
    D3d9InjectFault(Dx9BindPeek(), {"Lock", E_FAIL, 0, 1});
    EXPECT_EQ(DxBufferLock(context, a), nullptr);
    EXPECT_EQ(context->needRefresh, 0u);
    // The failed locks were no first lock of the frame.
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_NE(DxBufferLock(context, a), nullptr);
    DxBufferUnlock(a);
    EXPECT_EQ(Calls().front(), "VertexBuffer::Lock(0, 64, 0x2800)");
}

using Dx9BufferDeathTest = Dx9BufferTest;
// Contrast with D3DERR_OUTOFVIDEOMEMORY, which falls back to system memory: E_OUTOFMEMORY ends the
// process. The alias keeps the same fixture but gives the suite a name ending in DeathTest, which
// googletest runs before other suites.
TEST_F(Dx9BufferDeathTest, RunningOutOfMemoryIsFatal) {
    // In this style the child process runs the test again from its start, so the fixture and the
    // injected fault are set up anew there before the allocation dies.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    D3d9InjectFault(Dx9BindPeek(), {"CreateVertexBuffer", E_OUTOFMEMORY, 0, 0});
    EXPECT_DEATH(Alloc(16, 4, false), "");
    D3d9ClearFaults(Dx9BindPeek());
}

// All three vertex ranges lie in one static buffer. Going from a to b changes neither buffer nor
// stride and costs no call, although b starts 64 bytes later; c has stride 32 and needs the second
// SetStreamSource. Draws therefore have to reach their range by its first element, not by a stream
// offset.
TEST_F(Dx9BufferTest, BindingSetsOnlyWhatChanged) {
    DxBufferAlloc* a = Alloc(16, 4, false);
    DxBufferAlloc* b = Alloc(16, 4, false);
    DxBufferAlloc* c = Alloc(32, 4, false);
    DxBufferAlloc* i = Alloc(2, 6, false, BUFFER_INDEX);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    Dx9BufferBindVertices(context, a);
    Dx9BufferBindVertices(context, b);
    Dx9BufferBindVertices(context, c);
    Dx9BufferBindIndices(context, i);
    Dx9BufferBindIndices(context, i);
    EXPECT_EQ(CountCalls("SetStreamSource(0, "), 2u);
    EXPECT_EQ(CountCalls("SetIndices("), 1u);
    // Binding moves a buffer to the tail of byUse, so the list runs from least to most recently
    // used.
    EXPECT_EQ(Allocator()->byUse.Tail(), i->owner);
    // A reset drops the selection with the buffers.
    Dx9BufferDestroyAll(context);
    EXPECT_EQ(context->selected.vertexBuffer, nullptr);
    EXPECT_EQ(context->selected.indexBuffer, nullptr);
    EXPECT_EQ(context->selected.stride, 0u);
}

// A random run of allocations, releases, frame ends, geoset-style slot drops and evictions,
// checked after every step against a model that knows only the placement rule: a range goes
// behind its buffer's used end, stride-aligned; frame ends empty dynamic buffers.
TEST_F(Dx9BufferTest, RandomOperationsKeepTheModel) {
    // A fixed seed gives the same run every time, so a reported step number can be reproduced.
    std::mt19937 rng(47);
    struct Held {
        DxBufferAlloc* alloc;
        bool dynamic;
    };
    std::vector<Held> held;                  // static ranges the test owns
    std::map<const DxBuffer*, u32> usedEnd;  // the model's used end per buffer
    std::map<const DxBuffer*, u32> live;     // the model's live bytes per buffer
    std::map<const DxBufferAlloc*, const DxBuffer*> where;
    std::set<const DxBufferAlloc*> pending;  // released at the frame end
    constexpr u32 strides[] = {2, 12, 20, 28, 32, 36, 44};
    auto check = [&] {
        DxBufferAllocator* a = Allocator();
        for (DxBuffer* b = a->byUse.Head(); b; b = a->byUse.Next(b)) {
            // This has to come before the lookups below, since operator[] would add a missing
            // buffer with a zero end. The assertion leaves only the lambda; the HasFailure test
            // after check() stops the run.
            ASSERT_TRUE(usedEnd.count(b));
            EXPECT_EQ(b->usedEnd, usedEnd[b]);
            EXPECT_EQ(b->liveBytes, live[b]);
            std::vector<std::pair<u32, u32>> ranges;
            for (DxBufferAlloc* r = b->allocs.Head(); r; r = b->allocs.Next(r)) {
                EXPECT_EQ(r->owner, b);
                EXPECT_EQ(r->guardValue, BUFFER_GUARD_VALUE);
                EXPECT_EQ(r->offset % r->stride, 0u);
                EXPECT_LE(r->offset + r->used, b->usedEnd);
                ranges.push_back({r->offset, r->offset + r->used});
            }
            // Once the ranges are sorted by start, comparing each with its neighbour is enough to
            // show that no two overlap. Gaps are allowed, both from padding and from released
            // ranges.
            std::sort(ranges.begin(), ranges.end());
            for (size_t k = 1; k < ranges.size(); ++k)
                EXPECT_LE(ranges[k - 1].second, ranges[k].first);
        }
    };
    // A fresh allocator holding one dynamic index range.
    auto fresh = [&] {
        // One index of 2 bytes. The range is dynamic, so it counts as pending from the start and
        // the next frame end takes it.
        DxBufferAlloc* r = DxBufferAllocate(context, BUFFER_INDEX, 2, 1, true);
        usedEnd[r->owner] = live[r->owner] = 2;
        pending.insert(r);
    };
    fresh();
    for (u32 step = 0; step < 10000; ++step) {
        // Of 100 values, 55 allocate, 20 release, 22 end the frame and 3 evict everything. A
        // release with nothing held falls through to the frame end.
        const u32 op = rng() % 100;
        if (op < 55) {
            const bool dynamic = rng() % 2;
            const u32 kind = rng() % 2;
            const u32 stride = kind == BUFFER_INDEX ? 2 : strides[rng() % 7];
            // One request in sixteen is close to 200000 bytes, above the 174762 limit, so it gets
            // a dedicated buffer. The others take at most about 3000 bytes and share.
            const u32 count = rng() % 16 == 0 ? 200000 / stride : 1 + rng() % 3000 / stride;
            DxBufferAlloc* r = DxBufferAllocate(context, kind, stride, count, dynamic);
            ASSERT_TRUE(r);
            if (kind == BUFFER_VERTEX)
                r->fvf = D3DFVF_XYZ;
            const DxBuffer* b = r->owner;
            // The model does not predict which buffer is chosen, only where the range lands in it.
            // A buffer it does not know must be new, so the range has to start at 0.
            if (usedEnd.count(b)) {
                const u32 expect = (usedEnd[b] + stride - 1) / stride * stride;
                EXPECT_EQ(r->offset, expect);
                // This uses the old used end and must run before the next line moves it. With an
                // old end of 100, stride 28 and one element, the range ends at 140 and live grows
                // by 40, padding included.
                live[b] += r->offset + r->used - usedEnd[b];
                usedEnd[b] = r->offset + r->used;
            } else {
                EXPECT_EQ(r->offset, 0u);
                EXPECT_EQ(b->dynamic, (u32)dynamic);
                usedEnd[b] = live[b] = r->used;
            }
            where[r] = b;
            if (dynamic)
                pending.insert(r);
            else
                held.push_back({r, false});
            // Binding renews the buffer's last use. Leaving most ranges unbound lets some buffers
            // grow old enough for the idle rule.
            if (rng() % 3 == 0) {
                if (kind == BUFFER_VERTEX)
                    Dx9BufferBindVertices(context, r);
                else
                    Dx9BufferBindIndices(context, r);
            }
        } else if (op < 75 && !held.empty()) {
            const size_t k = rng() % held.size();
            DxBufferFreeLater(context, held[k].alloc);
            // A released range still occupies its buffer until the frame ends, so live stays as it
            // is here and the record moves to pending.
            pending.insert(held[k].alloc);
            held.erase(held.begin() + (ptrdiff_t)k);
        } else if (op < 97) {
            // Frame end: pending ranges go, then the sweep.
            DxBufferAllocator* a = Allocator();
            // The outcome is worked out before the call, because the frame end may free the
            // records and buffers that the model has to read.
            std::set<const DxBuffer*> alive;
            for (DxBuffer* b = a->byUse.Head(); b; b = a->byUse.Next(b))
                alive.insert(b);
            for (const DxBufferAlloc* r : pending) {
                const DxBuffer* b = r->owner;
                // Ranges evicted earlier have no buffer left, so giving their record back changes
                // no live count.
                if (!b)
                    continue;
                // A range that reserves the whole buffer has a dedicated one, and the buffer goes
                // with it. Otherwise the reserved bytes are taken off, padding included, to mirror
                // what the allocation added.
                if (b->size == r->reserved)
                    alive.erase(b);
                else
                    live[b] -= r->reserved;
            }
            std::map<const DxBuffer*, u32> expectEnd;
            for (const DxBuffer* b : alive) {
                // Same strict limit as in the idle test, read with the frame number from before
                // the frame end moves it on.
                if (a->frame - b->lastBound > 600)
                    continue;
                // The fragmentation rule uses the live count after this frame's releases, so the
                // loop over pending has to come first.
                if (b->dynamic || (usedEnd[b] > b->size * 3 / 4 && live[b] < b->size / 4))
                    expectEnd[b] = 0;
                else
                    expectEnd[b] = usedEnd[b];
            }
            Dx9BufferEndFrame(context);
            pending.clear();
            std::map<const DxBuffer*, u32> nextLive;
            for (auto& [b, end] : expectEnd)
                nextLive[b] = end ? live[b] : 0;
            // Replacing the maps drops buffers that are gone. A later buffer may be created at the
            // same address, and a stale entry would make it look known.
            usedEnd = expectEnd;
            live = nextLive;
            // Ranges whose buffer went or was emptied are evicted; their holders let go.
            for (size_t k = 0; k < held.size();) {
                // The index does not move after an erase, since the next element has slid into
                // place k. The records go to pending after it was cleared, so they belong to the
                // coming frame end.
                if (!held[k].alloc->owner) {
                    DxBufferFreeLater(context, held[k].alloc);
                    pending.insert(held[k].alloc);
                    held.erase(held.begin() + (ptrdiff_t)k);
                } else {
                    ++k;
                }
            }
            // Full evictions come after some seven frame ends on average, far too soon for a
            // buffer to age past 600 frames. These jumps let the idle rule take part.
            if (rng() % 50 == 0)
                a->frame += 300;
        } else {
            // Eviction of everything, as a reset does.
            Dx9BufferDestroyAll(context);
            // Unlike ranges evicted by a frame end, these are dropped without DxBufferFreeLater:
            // the test keeps no record across a full eviction.
            held.clear();
            pending.clear();
            usedEnd.clear();
            live.clear();
            fresh();
        }
        check();
        // Stop at the first bad step; once model and allocator differ, later mismatches only
        // repeat the same cause.
        if (HasFailure())
            FAIL() << "at step " << step;
    }
}

// ---- Geosets and dynasets ------------------------------------------------------------------

class Dx9GeosetTest : public Dx9BufferTest {
protected:
    // The item is not initialized before the call. The failure tests read null from it afterwards,
    // so the builder has to write vertices and indices even when it refuses a draw.
    DxBufferItem Draw(u32 id, u32 drawFlags = 0, u32 shaderFlags = 0) {
        DxBufferItem item;
        const Rec r = DrawRecord(DDI_CMD_DRAW_GEOSET, id, drawFlags);
        Dx9BufferBuildGeoset(context, shaderFlags, AsCommand(r), &item);
        return item;
    }
};

TEST_F(Dx9GeosetTest, ACachedGeosetIsBuiltOnce) {
    Data().geosets[5] = MakeGeoset(GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), 30);
    DxBufferItem first{};
    for (u32 frame = 0; frame < 20; ++frame) {
        const DxBufferItem item = Draw(5);
        ASSERT_TRUE(item.vertices && item.indices);
        if (!frame)
            first = item;
        EXPECT_EQ(item.vertices, first.vertices);
        EXPECT_EQ(item.indices, first.indices);
        EXPECT_EQ(item.vertexCount, 30u);
        EXPECT_EQ(item.fvfKey, (u32)(D3DFVF_XYZ | D3DFVF_TEX1));
        Dx9BufferBindVertices(context, item.vertices);
        Dx9BufferBindIndices(context, item.indices);
        Dx9BufferEndFrame(context);
    }
    // Twenty draws cause one lock of each kind and one request for vertex data; the rest come from
    // the cache. The vertex counter still rises with each draw, to 20 * 30 = 600.
    EXPECT_EQ(CountCalls("VertexBuffer::Lock"), 1u);
    EXPECT_EQ(CountCalls("IndexBuffer::Lock"), 1u);
    EXPECT_EQ(Data().vertexCalls, 1u);
    // The single mark carries 4 and 5, the same pair that the destroy record below uses to name
    // the geoset.
    EXPECT_EQ(Data().marks, (std::vector<std::vector<u32>>{{0, 4, 5}}));
    EXPECT_EQ(Core().counters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM], 20u * 30);
    // Destroying the geoset drops its ranges at the frame end; the next draw builds again.
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_DESTROY_ID).W(4).W(5)), DDI_OK);
    Dx9BufferEndFrame(context);
    EXPECT_EQ(Allocator()->geosetVb[5].vertex, nullptr);
    Draw(5);
    EXPECT_EQ(Data().vertexCalls, 2u);
}

TEST_F(Dx9GeosetTest, SortedDrawsTakeNewIndicesEveryTime) {
    Data().geosets[2] = MakeGeoset(GR_FVF_POSITION, 12);
    // With this plane the depth of a vertex is simply its z.
    Data().planes = {0, 0, 1, 0};
    const DxBufferItem plain = Draw(2);
    const DxBufferItem sortedA = Draw(2, 0x80000);
    const DxBufferItem sortedB = Draw(2, 0x20000);
    const DxBufferItem plainAgain = Draw(2);
    // Sorting reorders triangles, not vertices, so sorted draws go on using the cached vertex
    // range. Their index order depends on the view, which is why each takes its own dynamic range.
    EXPECT_EQ(sortedA.vertices, plain.vertices);
    EXPECT_NE(sortedA.indices, plain.indices);
    EXPECT_NE(sortedB.indices, sortedA.indices);
    EXPECT_TRUE(sortedA.indices->owner->dynamic && sortedB.indices->owner->dynamic);
    // The sorted draw dropped the cached list: the next plain draw builds and keeps a new one.
    EXPECT_FALSE(plainAgain.indices->owner->dynamic);
    const DxBufferItem plainThird = Draw(2);
    EXPECT_EQ(plainThird.indices, plainAgain.indices);
    // The sorted list is farthest first: vertex depth grows with its index.
    void* data = nullptr;
    // Reads back what the draw wrote. Twelve vertices make four triangles, and the last one, 9 10
    // 11, is the farthest and must come first.
    ASSERT_EQ(sortedA.indices->owner->index->Lock(sortedA.indices->offset, sortedA.indices->used, &data, 0), D3D_OK);
    const u16* idx = static_cast<const u16*>(data);
    EXPECT_EQ(std::vector<u16>(idx, idx + 3), (std::vector<u16>{9, 10, 11}));
    sortedA.indices->owner->index->Unlock();
}

TEST_F(Dx9GeosetTest, SkinningOnTheProcessorFromMaxBones) {
    context->maxBones = 20;
    // Group 20 needs a matrix of its own, hence 21 transforms.
    Data().transforms.assign(21, CGrMatrix{});
    struct Case {
        u32 lastGroup;
        u32 compat;
        bool software;
    };
    // Hardware takes groups 0 to 19 when maxBones is 20, so a last group of 20 goes to the
    // processor and 19 does not. The compat flag sends even a last group of 3 there.
    const Case cases[] = {{20, 0, true}, {19, 0, false}, {3, COMPAT_NO_HARDWARE_SKINNING, true}};
    u32 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastGroup);
        context->info.compatFlags = c.compat;
        Core().counters[14] = Core().counters[15] = 0;
        Data().geosets[id] = MakeGeoset(GR_FVF_POSITION | GR_FVF_GROUP, 9, c.lastGroup);
        const DxBufferItem item = Draw(id);
        ASSERT_TRUE(item.vertices);
        EXPECT_EQ(item.skinned, (u32)c.software);
        EXPECT_EQ(item.vertices->owner->dynamic, (u32)c.software);
        EXPECT_EQ(item.fvfKey, c.software ? (u32)D3DFVF_XYZ : (u32)(D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR));
        // Skinned on the processor, a vertex is only a position, 12 bytes. For the hardware it
        // also carries its bone index packed in a D3DCOLOR, 4 bytes more.
        EXPECT_EQ(item.vertices->stride, c.software ? 12u : 16u);
        EXPECT_EQ(Core().counters[15], c.software ? 9u : 0u);
        EXPECT_EQ(Core().counters[14], c.software ? 0u : 9u);
        // Processor results depend on the current transforms, so they go into a dynamic range and
        // are not cached. The hardware form holds no transformed data and can be kept.
        EXPECT_EQ(Allocator()->geosetVb[id].vertex != nullptr, !c.software);
        ++id;
    }
}

TEST_F(Dx9GeosetTest, ShaderFlagsShapeTheVertices) {
    constexpr u32 P = GR_FVF_POSITION, N = GR_FVF_NORMAL, D = GR_FVF_DIFFUSE, T = GR_FVF_TANGENT,
                  B = GR_FVF_BITANGENT, TF = GR_FVF_TANGENT_FRAME, T1 = GR_FVF_TEXCOORDS(1);
    struct Case {
        u32 f;
        u32 shaderFlags;
        u32 stride;
        u32 fvf;
    };
    // Strides add up from 12 for a position or a full vector, 4 for diffuse and 8 for one texture
    // coordinate pair. The first flag, 0x80000, adds a normal unless the geoset has diffuse
    // colours (32 against 24); 0x100000 adds it even then (36). The packed tangent frame takes 12
    // bytes in place of up to three full vectors, so 56 shrinks to 32.
    const Case cases[] = {
        {P | T1, 0, 20, D3DFVF_XYZ | D3DFVF_TEX1},
        {P | T1, 0x80000, 32, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1},
        {P | D | T1, 0x80000, 24, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1},
        {P | D | T1, 0x100000, 36, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1},
        {P | N | T | B | T1, 0x200000, 32, D3DFVF_XYZ | D3DFVF_TANGENT_FRAME | D3DFVF_TEX1},
        {P | N | T1, 0x200000, 32, D3DFVF_XYZ | D3DFVF_TANGENT_FRAME | D3DFVF_TEX1},
        {P | TF | T1, 0x200000, 32, D3DFVF_XYZ | D3DFVF_TANGENT_FRAME | D3DFVF_TEX1},
        // The packed frame holds the normal that lit or normal-needing shaders ask for.
        {P | TF | T1, 0x80000 | 0x200000, 32, D3DFVF_XYZ | D3DFVF_TANGENT_FRAME | D3DFVF_TEX1},
        {P | TF | T1, 0x80000, 32, D3DFVF_XYZ | D3DFVF_TANGENT_FRAME | D3DFVF_TEX1},
        {P | TF | T1, 0x100000, 32, D3DFVF_XYZ | D3DFVF_TANGENT_FRAME | D3DFVF_TEX1},
        {P | N | T | B | T1, 0, 56, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT | D3DFVF_TEX1},
    };
    // Each row gets its own id, as a second draw of the same geoset could be served from the cache
    // with the previous row's format.
    u32 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        Data().geosets[id] = MakeGeoset(c.f, 4);
        const DxBufferItem item = Draw(id, 0, c.shaderFlags);
        ASSERT_TRUE(item.vertices);
        EXPECT_EQ(item.vertices->stride, c.stride);
        EXPECT_EQ(item.fvfKey, c.fvf);
        ++id;
    }
    // A format that cannot be drawn (no position) is refused, not asserted.
    Data().geosets[id] = MakeGeoset(N | T1, 4);
    EXPECT_EQ(Draw(id, 0, 0x80000).vertices, nullptr);
}

TEST_F(Dx9GeosetTest, FailuresSkipTheDrawAndCacheNothing) {
    Data().geosets[3] = MakeGeoset(GR_FVF_POSITION, 6);
    struct Case {
        D3d9Fault fault;
    };
    // The third field skips that many matching calls, so the first two rows show that vertices are
    // locked before indices. Three creation failures are needed to use up the default pool, the
    // retry and system memory.
    const Case cases[] = {
        {{"Lock", E_FAIL, 0, 1}},                 // the vertex lock
        {{"Lock", E_FAIL, 1, 1}},                 // the index lock
        {{"CreateIndexBuffer", E_FAIL, 0, 3}},    // no index range at all
        {{"CreateVertexBuffer", E_FAIL, 0, 3}},   // no vertex range at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.call + std::to_string(c.fault.skip));
        // Cached ranges would satisfy the draw without a lock, and existing buffers without a
        // creation, so neither fault would fire.
        Dx9BufferDestroyAll(context);
        D3d9InjectFault(Dx9BindPeek(), c.fault);
        const DxBufferItem item = Draw(3);
        D3d9ClearFaults(Dx9BindPeek());
        EXPECT_EQ(item.vertices, nullptr);
        EXPECT_EQ(item.indices, nullptr);
        EXPECT_EQ(Allocator()->geosetVb[3].vertex, nullptr);
        EXPECT_EQ(Allocator()->geosetIb[3].index, nullptr);
        Dx9BufferEndFrame(context);
        // Ranges taken before the failure must be given back too: a failed index lock leaves a
        // finished vertex range that nobody else would release.
        EXPECT_EQ(Allocator()->records.Count(), 0u);
        const DxBufferItem again = Draw(3);
        EXPECT_TRUE(again.vertices && again.indices);
    }
    // A geoset drawn from a cached list whose vertices now fail lets go of the list too.
    Dx9BufferDestroyAll(context);
    Draw(3);
    // Puts the vertex range by hand into the state an eviction leaves, linked to no buffer and
    // without an owner, while the cached index list stays whole. The draw then has to rebuild only
    // the vertices, and the fault hits that lock.
    Allocator()->geosetVb[3].vertex->owner->allocs.UnlinkAll();
    Allocator()->geosetVb[3].vertex->owner = nullptr;
    D3d9InjectFault(Dx9BindPeek(), {"Lock", E_FAIL, 0, 1});
    EXPECT_EQ(Draw(3).vertices, nullptr);
    EXPECT_EQ(Allocator()->geosetIb[3].index, nullptr);
}

TEST_F(Dx9GeosetTest, DynasetsWriteIntoFrameRanges) {
    Data().dynasets[7] = {GR_FVF_POSITION | GR_FVF_DIFFUSE, 10, 12, 1};
    Data().dynasets[8] = {GR_FVF_POSITION, 4, 0, 0};
    const Rec r7 = DrawRecord(DDI_CMD_DRAW_DYNASET, 7, 0x100);
    const Rec r8 = DrawRecord(DDI_CMD_DRAW_DYNASET, 8, 0);
    DxBufferItem item;
    Dx9BufferBuildDynaset(context, AsCommand(r7), &item);
    ASSERT_TRUE(item.vertices && item.indices);
    EXPECT_EQ(item.vertexCount, 10u);
    EXPECT_EQ(item.skinned, 1u);
    EXPECT_EQ(item.fvfKey, (u32)(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    EXPECT_EQ(Data().fillFlags, 0x100u);
    EXPECT_TRUE(item.vertices->owner->dynamic && item.indices->owner->dynamic);
    // The same item is used again on purpose: it still holds index data from dynaset 7, and a
    // dynaset without indices has to overwrite that with null.
    Dx9BufferBuildDynaset(context, AsCommand(r8), &item);
    ASSERT_TRUE(item.vertices);
    EXPECT_EQ(item.indices, nullptr);
    EXPECT_EQ(Data().fills, 2u);
    // A failed lock of either range skips the draw and the fill.
    for (u32 skip : {0u, 1u}) {
        D3d9InjectFault(Dx9BindPeek(), {"Lock", E_FAIL, skip, 1});
        Dx9BufferBuildDynaset(context, AsCommand(r7), &item);
        D3d9ClearFaults(Dx9BindPeek());
        EXPECT_EQ(item.vertices, nullptr);
        EXPECT_EQ(item.indices, nullptr);
    }
    EXPECT_EQ(Data().fills, 2u);
    Dx9BufferEndFrame(context);
    EXPECT_EQ(Allocator()->records.Count(), 0u);
}

// The order of a reference sort written apart: keys by plain loops, a stable insertion sort on
// (key descending, indices ascending).
std::vector<u16> ReferenceSort(const std::vector<u16>& in, const std::vector<float>& depth, u32 flags) {
    // Below six indices there are fewer than two whole triangles and nothing to reorder.
    if (in.size() < 6)
        return in;
    struct Tri {
        float key;
        u16 i[3];
    };
    std::vector<Tri> tris;
    for (size_t t = 0; t + 2 < in.size(); t += 3) {
        const float d[3] = {depth[in[t]], depth[in[t + 1]], depth[in[t + 2]]};
        // The key is the smallest depth for 0x20000, the sum for 0x40000 and the largest
        // otherwise; with both bits set the smallest wins. Depths 1, 2 and 4 give 1, 7 or 4. A sum
        // orders triangles just as an average would, without the division.
        float key = d[0];
        for (float x : d) {
            if (flags & 0x20000)
                key = x < key ? x : key;
            else if (!(flags & 0x40000))
                key = x > key ? x : key;
        }
        if (!(flags & 0x20000) && (flags & 0x40000))
            key = d[0] + d[1] + d[2];
        tris.push_back({key, {in[t], in[t + 1], in[t + 2]}});
    }
    for (size_t a = 1; a < tris.size(); ++a)
        for (size_t b = a; b > 0; --b) {
            const Tri& x = tris[b - 1];
            const Tri& y = tris[b];
            // Larger keys move forward, and equal keys fall back to comparing the indices in
            // order. Full duplicates do not swap, which also ends the inner loop.
            const bool swap = y.key > x.key ||
                              (y.key == x.key && std::tie(y.i[0], y.i[1], y.i[2]) < std::tie(x.i[0], x.i[1], x.i[2]));
            if (!swap)
                break;
            std::swap(tris[b - 1], tris[b]);
        }
    std::vector<u16> out;
    for (const Tri& t : tris)
        out.insert(out.end(), {t.i[0], t.i[1], t.i[2]});
    // One or two indices left over after the last whole triangle stay at the end, in their order.
    for (size_t k = tris.size() * 3; k < in.size(); ++k)
        out.push_back(in[k]);
    return out;
}

TEST(Dx9TriangleSort, MatchesAReferenceSort) {
    std::mt19937 rng(11);
    for (u32 round = 0; round < 300; ++round) {
        const u32 vertices = 1 + rng() % 12;
        // From 0 to 39 indices, so short lists and counts that are no multiple of three come up as
        // well.
        const u32 indexCount = rng() % 40;
        std::vector<float> depth(vertices);
        // Small whole numbers also keep the sums exact, so equal keys are truly equal in both
        // sorts.
        for (float& d : depth)
            d = (float)(rng() % 5);  // many ties
        std::vector<u16> in(indexCount);
        for (u16& i : in)
            i = (u16)(rng() % vertices);
        // The last two values combine bits to check which one wins: 0x60000 must sort by the
        // smallest depth and 0xC0000 by the sum.
        static constexpr u32 FLAGS[] = {0x20000, 0x40000, 0x80000, 0x60000, 0xC0000};
        const u32 flags = FLAGS[rng() % 5];
        std::vector<u16> ours = in;
        Dx9BufferSortTriangles(ours.data(), indexCount, depth.data(), vertices, flags);
        ASSERT_EQ(ours, ReferenceSort(in, depth, flags)) << "round " << round;
    }
    // Fewer than six indices stay as they are.
    std::vector<u16> five = {4, 3, 2, 1, 0};
    const std::vector<float> depth = {5, 4, 3, 2, 1};
    Dx9BufferSortTriangles(five.data(), 5, depth.data(), 5, 0x80000);
    EXPECT_EQ(five, (std::vector<u16>{4, 3, 2, 1, 0}));
}

}  // namespace

}  // namespace Dx9BufferTests
