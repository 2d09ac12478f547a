// The event queue: variable-sized events that any thread posts while the event thread reads.
//
// Events are copied once into blocks (8 KB data areas, larger ones rounded up to 1 KB); each
// is a QueueHdr {u16 id | EVT_QUEUE_SOURCE, u16 bytes} and its payload, the next event at the
// next 4-byte boundary. A reader detaches every filled block into its cursor under the lock
// and reads without it, so posting threads never wait for handlers; unread events go back to
// the front of the queue at the end of the read.
#pragma once

#include <mutex>

#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"

constexpr u32 EVT_QUEUE_SOURCE = 0x8000;  // source mark in the id field
constexpr u32 EVT_QUEUE_BLOCK_BYTES = 8192;
constexpr u32 EVT_QUEUE_HDR_BYTES = 4;
constexpr u32 EVT_QUEUE_SPARE_BLOCKS = 4;  // standard blocks a busy queue keeps for reuse

struct EvtQueueBlock {
    TLink link;
    u8* curr;  // read position
    u8* term;  // write end
    u32 dataSize;
    u8* Data() { return reinterpret_cast<u8*>(this + 1); }
};
static_assert(sizeof(EvtQueueBlock) % 8 == 0, "block data must stay 8-aligned");

class CEvtQueue;

struct EvtQueueCursor {
    CEvtQueue* queue = nullptr;
    TList<EvtQueueBlock> blocks{LINK_OFFSET(EvtQueueBlock, link)};
    TLink link;
};

class CEvtQueue {
public:
    CEvtQueue();
    ~CEvtQueue();
    CEvtQueue(const CEvtQueue&) = delete;
    CEvtQueue& operator=(const CEvtQueue&) = delete;

    // Appends one event whose payload is data followed by data2. 0 when the queue is closed or
    // the payload passes EVT_MAX_PAYLOAD (logged). Posting EVENT_QUIT closes the queue after it.
    bool Post(u32 id, u32 bytes, const void* data, u32 bytes2, const void* data2, bool source);
    bool Post(u32 id, u32 bytes, const void* data, u32 bytes2 = 0, const void* data2 = nullptr) {
        return Post(id, bytes, data, bytes2, data2, DefaultSource());
    }
    // EVENT_APP_MESSAGE {token, kind, total} followed by the pieces, whole in one block.
    bool PostMessage(u64 token, u32 kind, u32 pieces, const u32* sizes, const void* const* data);
    // Posts the whole, valid recorded events of a record stream (no stream header) with their
    // recorded source marks; count becomes the bytes consumed. False when a post failed.
    bool PostStream(const void* bytes, u32* count);

    bool IsEmpty();
    u32 PendingBytes();
    bool IsClosed();
    void SetDefaultSource(bool source);
    bool DefaultSource() const { return (m_flags & FLAG_SOURCE) != 0; }

    void BeginRead(EvtQueueCursor* cursor);
    // The next event's payload, or null at the end.
    const void* Next(EvtQueueCursor* cursor, u32* id, u32* bytes, bool* source);
    // Steps back over the event just read.
    void PutBack(EvtQueueCursor* cursor, u32 id, u32 bytes, bool source);
    void EndRead(EvtQueueCursor* cursor);
    // Reads and drops everything queued.
    void Discard();

private:
    enum : u32 { FLAG_CLOSED = 0x1, FLAG_SOURCE = 0x2 };
    // Under the lock: a block whose free room takes `total` more bytes, at the tail.
    EvtQueueBlock* Reserve(u32 total);
    u8* WriteHdr(EvtQueueBlock* block, u32 id, u32 bytes, bool source);
    void Recycle(EvtQueueBlock* block);
    bool PostLocked(u32 id, u32 bytes, const void* data, u32 bytes2, const void* data2, bool source);

    u32 m_flags = 0;
    TList<EvtQueueCursor> m_readers{LINK_OFFSET(EvtQueueCursor, link)};
    TList<EvtQueueBlock> m_filled{LINK_OFFSET(EvtQueueBlock, link)};
    TList<EvtQueueBlock> m_free{LINK_OFFSET(EvtQueueBlock, link)};
    std::mutex m_lock;  // held only to link blocks and copy an event's bytes
};
