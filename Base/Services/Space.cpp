#include "Base/Services/Space.h"

#include <new>

#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/PriQ.h"

namespace {

struct SpaceBlock {
    void* data;               // the key of the table of all blocks: first in the record
    TPriority<u32> priority;  // priority = size while kept free
    u32 size;
    CHashLink hashLink;
};

struct SpaceState {
    CCritSect lock;
    TPriQ<SpaceBlock, u32, PriQGreaterBefore> freeQueue{LINK_OFFSET(SpaceBlock, priority)};
    THashTable<SpaceBlock> blocks{LINK_OFFSET(SpaceBlock, hashLink)};
};

// Never destroyed, so that static destructors anywhere may still give blocks back; the
// blocks themselves are released at exit below.
SpaceState& State() {
    alignas(SpaceState) static u8 storage[sizeof(SpaceState)];
    static SpaceState* state = new (storage) SpaceState;
    return *state;
}

u32 KeyHash(void* data) {
    u64 key = (u64)(uintptr_t)data;
    return HashU64(&key);
}

void DestroyBlock(SpaceState& s, SpaceBlock* block) {
    if (block->priority.IsLinked())
        s.freeQueue.Remove(block);
    s.blocks.Unlink(block);
    MemFree(block->data);
    delete block;
}

// At exit every block must have been given back; then all are freed.
struct SpaceRelease {
    ~SpaceRelease() {
        SpaceState& s = State();
        CCritSectScope scope(&s.lock);
        bool spaceReleased = true;
        for (SpaceBlock* b = s.blocks.Head(); b; b = s.blocks.Next(b))
            spaceReleased = spaceReleased && b->priority.IsLinked();
        ASSERT(spaceReleased);
        while (SpaceBlock* b = s.blocks.Head())
            DestroyBlock(s, b);
    }
} s_release;

}  // namespace

void* SpaceAlloc(u32 bytes, bool zeroFill) {
    ASSERT(bytes > 0);
    SpaceState& s = State();
    CCritSectScope scope(&s.lock);
    SpaceBlock* block;
    if (!s.freeQueue.Empty() && bytes <= SPACE_KEEP_BYTES) {
        block = s.freeQueue.Dequeue();
        if (block->size >= bytes) {
            if (zeroFill)
                MemZero(block->data, bytes);
            return block->data;
        }
        // The largest kept block is too small: grow it, in place when the heap allows.
        s.blocks.Unlink(block);
        void* data = MEMREALLOC(block->data, bytes, MEM_FLAG_IN_PLACE);
        if (!data) {
            MemFree(block->data);
            data = MEMALLOC(bytes, 0);
        }
        ASSERTMSG(data, "Ptr() != NULL");
        block->data = data;
    } else {
        block = new SpaceBlock;
        block->data = MEMALLOC(bytes, 0);
    }
    block->size = bytes;
    s.blocks.Add(block, KeyHash(block->data));
    if (zeroFill)
        MemZero(block->data, bytes);
    return block->data;
}

void SpaceFree(void* ptr) {
    SpaceState& s = State();
    CCritSectScope scope(&s.lock);
    u64 key = (u64)(uintptr_t)ptr;
    SpaceBlock* space = s.blocks.FindU64(key);
    ASSERT(space);
    if (space->size <= SPACE_KEEP_BYTES)
        s.freeQueue.Add(space, space->size);
    else
        DestroyBlock(s, space);
}

void SpaceGetCounts(u32* blocks, u32* freeBlocks) {
    SpaceState& s = State();
    CCritSectScope scope(&s.lock);
    *blocks = s.blocks.Count();
    *freeBlocks = s.freeQueue.Count();
}

void MemCopyWords(u32* dst, const u32* src, u32 count) {
    for (u32 i = 0; i < count; ++i)
        dst[i] = src[i];
}
