/*
 * Keeps one locked table of handle records, carved from chunks of 256, and the reference counting
 * of the objects behind them. Creating a handle takes a reference and a free record; closing it
 * drops the reference and returns the record. Two free lists share the work: one is drawn from
 * while the other collects closed records, and they swap roles when the first is empty. The lock
 * covers the lists, chunks and counts, but object destructors and close or duplicate procedures
 * run outside it. Closing the last handle frees every chunk.
 */
#include "Base/Rtl/Handle.h"

#include <cstdio>
#include <new>

#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Mem.h"

namespace {

constexpr u32 HANDLE_CHUNK_RECORDS = 256;

struct HandleChunk {
    HandleRec rec[HANDLE_CHUNK_RECORDS];
    TLink link;
};

// The table's state. It lives in storage that is never destroyed, so that handles may be
// created by static initialisers and closed by static destructors in any order.
struct HandleTable {
    CCritSect lock;
    TList<HandleChunk> chunks{LINK_OFFSET(HandleChunk, link)};
    // Both lists are empty only when no chunk exists or all records are in use; HandleCreate
    // relies on this before it adds a chunk.
    HandleRec* freeList[2] = {nullptr, nullptr};
    u32 freeToggle = 0;  // closed records go onto freeList[freeToggle]
    u32 allocCount = 0;  // records in use
    u32 chunkCount = 0;  // chunks allocated
};

HandleTable& Table() {
    // Placement new into a plain byte array registers no destructor, and the function-local static
    // builds the table on first use, even from another file's static initialiser.
    alignas(HandleTable) static u8 storage[sizeof(HandleTable)];
    static HandleTable* table = new (storage) HandleTable;
    return *table;
}

// Makes sure the table exists before main (and before any thread).
[[maybe_unused]] HandleTable& s_table = Table();

HandleRec* RecOf(const void* handle) {
    return const_cast<HandleRec*>(static_cast<const HandleRec*>(handle));
}

}  // namespace

CHandleObject::~CHandleObject() {
    ASSERTMSG(!m_refCount.load(std::memory_order_relaxed), "!m_refCount");
}

void CHandleObject::DecRef() {
    // fetch_sub returns the count before the drop, so 1 means this was the last reference.
    // Acquire-release order makes the other threads' earlier writes to the object visible to the
    // thread that deletes it.
    i32 prevCount = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete this;
}

// The record keeps the typeName pointer itself, so the text must outlive the handle and its
// duplicates.
HandleRec* HandleCreate(CHandleObject* object, const char* typeName, u32 accessKey, HandleCloseProc closeProc,
                        HandleDupProc dupProc) {
    ASSERT(object);
    object->IncRef();

    HandleTable& t = Table();
    HandleRec* rec;
    {
        CCritSectScope scope(&t.lock);
        u32 side = t.freeToggle ^ 1;
        if (!t.freeList[side]) {
            // After the swap, creation draws from the list that was collecting closed records, and
            // new closes go onto the one just emptied.
            t.freeToggle ^= 1;
            side = t.freeToggle ^ 1;
        }
        if (t.freeList[side]) {
            rec = t.freeList[side];
            t.freeList[side] = rec->nextFree;
        } else {
            u32& s_allocCount = t.allocCount;
            u32& s_chunkCount = t.chunkCount;
            ASSERTMSG(s_allocCount == s_chunkCount * HANDLE_CHUNK_RECORDS,
                      "s_allocCount == s_chunkCount * marrsize(HandleChunk, rec)");
            ++s_chunkCount;
            HandleChunk* chunk = new (MEMALLOC(sizeof(HandleChunk), 0)) HandleChunk;
            t.chunks.LinkTail(chunk);
            // Counting down leaves rec[1] at the head of the list, so a new chunk hands out its
            // records in address order, starting with rec[0] below.
            for (u32 i = HANDLE_CHUNK_RECORDS - 1; i >= 1; --i) {
                HandleRec* r = &chunk->rec[i];
                r->object = nullptr;
                r->accessKey = HANDLE_KEY_FREE;
                r->nextFree = t.freeList[side];
                t.freeList[side] = r;
            }
            rec = &chunk->rec[0];
        }
        u32& s_allocCount = t.allocCount;
        ++s_allocCount;
        ASSERT(s_allocCount);
    }

    rec->object = object;
    rec->typeName = typeName;
    rec->accessKey = accessKey;
    rec->closeProc = closeProc;
    rec->dupProc = dupProc;
    return rec;
}

CHandleObject* HandleLookup(const void* handle, u32 accessKey) {
    if (!handle)
        return nullptr;
    const HandleRec* rec = RecOf(handle);
    ASSERT(rec->object);
    // A record made with key 0 accepts any key. The returned pointer carries no reference of its
    // own, so it is good only while something else, such as the handle, keeps the object alive.
    if (rec->accessKey && rec->accessKey != accessKey) {
        // Room for the whole text with a 64-bit address.
        char text[128];
        std::snprintf(text, sizeof(text), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%llx)",
                      accessKey, rec->accessKey, (unsigned long long)(uintptr_t)rec->object);
        ErrAssert(text, __FILE__, __LINE__);
    }
    return rec->object;
}

void HandleClose(const void* handle) {
    ASSERT(handle);
    HandleRec* rec = RecOf(handle);
    ASSERT(rec->object);

    // This may run the object's destructor, which may close other handles. This record is still
    // counted in allocCount, so such a nested close cannot reach zero and free the chunk under it.
    rec->object->DecRef();
    rec->object = nullptr;
    rec->accessKey = HANDLE_KEY_FREE;
    // The close procedure sees a null object and the free key, but typeName is still intact:
    // nextFree, which shares its storage, is written only afterwards.
    if (rec->closeProc)
        rec->closeProc(rec);

    HandleTable& t = Table();
    CCritSectScope scope(&t.lock);
    // Onto the list that creation takes from last: a closed handle is not handed out again
    // until the other list has run dry.
    rec->nextFree = t.freeList[t.freeToggle];
    t.freeList[t.freeToggle] = rec;
    u32& s_allocCount = t.allocCount;
    ASSERT(s_allocCount);
    if (--s_allocCount)
        return;
    // No handle is left, so the chunks go back to the heap. The free lists point into them and
    // must be cleared before the lock is released.
    while (HandleChunk* chunk = t.chunks.Head()) {
        t.chunks.Unlink(chunk);
        chunk->~HandleChunk();
        MemFree(chunk);
    }
    t.chunkCount = 0;
    t.freeList[0] = t.freeList[1] = nullptr;
}

void HandleCloseSafe(const void* handle) {
    if (handle)
        HandleClose(handle);
}

HandleRec* HandleDuplicate(const void* handle) {
    ASSERT(handle);
    HandleRec* rec = RecOf(handle);
    ASSERT(rec->object);
    HandleRec* dup = HandleCreate(rec->object, rec->typeName, rec->accessKey, rec->closeProc, rec->dupProc);
    // Runs once the new record is complete and holds its own reference, so the procedure can use
    // both records.
    if (rec->dupProc)
        rec->dupProc(rec, dup);
    return dup;
}

void HandleGetCounts(u32* allocCount, u32* chunkCount) {
    HandleTable& t = Table();
    CCritSectScope scope(&t.lock);
    *allocCount = t.allocCount;
    *chunkCount = t.chunkCount;
}
