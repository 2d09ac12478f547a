/*
 * Stores posted events in blocks that move between three places: m_filled holds unread events, a
 * reader's cursor holds what it has detached, and m_free holds drained blocks for reuse. A read
 * runs BeginRead, then Next until null or until the reader stops, then EndRead; PutBack may undo
 * the latest Next. The mutex covers the queue's own lists, while a cursor's blocks belong to its
 * reader alone. Once EVENT_QUIT is queued, further posts are refused.
 */
#include "Engine/Event/EvtQueue.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtRecord.h"

namespace {

constexpr u32 ALLOC_ROUND = 1024;

inline u32 Round4(u32 n) {
    return (n + 3) & ~3u;
}

// The data area follows the block header in the same allocation. A total of 9000 is rounded up to
// 9216, while anything up to 8192 gets a standard block.
EvtQueueBlock* NewBlock(u32 total) {
    const u32 dataSize =
        total <= EVT_QUEUE_BLOCK_BYTES ? EVT_QUEUE_BLOCK_BYTES : (total + ALLOC_ROUND - 1) & ~(ALLOC_ROUND - 1);
    void* mem = MEMALLOC(sizeof(EvtQueueBlock) + dataSize, 0);
    EvtQueueBlock* block = new (mem) EvtQueueBlock;
    block->dataSize = dataSize;
    block->curr = block->term = block->Data();
    return block;
}

void FreeBlock(EvtQueueBlock* block) {
    block->~EvtQueueBlock();
    MemFree(block);
}

u32 Room(EvtQueueBlock* block) {
    return (u32)(block->Data() + block->dataSize - block->term);
}

}  // namespace

CEvtQueue::CEvtQueue() = default;

CEvtQueue::~CEvtQueue() {
    std::lock_guard<std::mutex> lock(m_lock);
    // A cursor still reading loses its queue pointer, which tells Next and EndRead to free its
    // blocks instead of recycling them.
    while (EvtQueueCursor* cursor = m_readers.Head()) {
        cursor->queue = nullptr;
        m_readers.Unlink(cursor);
    }
    while (EvtQueueBlock* block = m_filled.Head())
        FreeBlock(block);
    while (EvtQueueBlock* block = m_free.Head())
        FreeBlock(block);
}

// Looks at the tail block alone, since filling room in an earlier block would break event order.
// Next comes the first spare that is large enough, emptied for reuse, and then a new block.
EvtQueueBlock* CEvtQueue::Reserve(u32 total) {
    EvtQueueBlock* last = m_filled.Tail();
    if (last && Room(last) >= total)
        return last;
    EvtQueueBlock* block = m_free.Head();
    while (block && block->dataSize < total)
        block = m_free.Next(block);
    if (block) {
        m_free.Unlink(block);
        block->curr = block->term = block->Data();
    } else {
        block = NewBlock(total);
    }
    ASSERTMSG(block->dataSize >= total, "ptr->dataSize >= totalBytes");
    m_filled.LinkTail(block);
    return block;
}

// Leaves term where it is; the caller advances it after copying the payload. The size is cut to 16
// bits, so callers check it against EVT_MAX_PAYLOAD first.
u8* CEvtQueue::WriteHdr(EvtQueueBlock* block, u32 id, u32 bytes, bool source) {
    const u16 hdr[2] = {(u16)(source ? id | EVT_QUEUE_SOURCE : id), (u16)bytes};
    std::memcpy(block->term, hdr, sizeof(hdr));
    return block->term + EVT_QUEUE_HDR_BYTES;
}

bool CEvtQueue::PostLocked(u32 id, u32 bytes, const void* data, u32 bytes2, const void* data2, bool source) {
    if (m_flags & FLAG_CLOSED)
        return false;
    if ((u64)bytes + bytes2 > EVT_MAX_PAYLOAD) {
        LogMsg(2, "Event %u of %llu bytes is too large to queue", id, (unsigned long long)bytes + bytes2);
        return false;
    }
    // Set after the closed and size tests, so the quit event itself is still written and a refused
    // one closes nothing.
    if (id == EVENT_QUIT)
        m_flags |= FLAG_CLOSED;
    const u32 total = EVT_QUEUE_HDR_BYTES + bytes + bytes2;
    EvtQueueBlock* block = Reserve(total);
    u8* out = WriteHdr(block, id, bytes + bytes2, source);
    if (bytes)
        std::memcpy(out, data, bytes);
    if (bytes2)
        std::memcpy(out + bytes, data2, bytes2);
    // Reserve checked the unrounded total, yet the padding fits too: data sizes and offsets are
    // multiples of 4, so room for 7 bytes is room for 8.
    block->term += Round4(total);
    return true;
}

bool CEvtQueue::Post(u32 id, u32 bytes, const void* data, u32 bytes2, const void* data2, bool source) {
    ASSERTMSG(!bytes || data, "!bytes || data");
    ASSERTMSG(!bytes2 || data2, "!bytes2 || data2");
    ASSERTMSG(id < EVT_QUEUE_SOURCE, "hdr.id < SOURCE_FLAG");
    std::lock_guard<std::mutex> lock(m_lock);
    return PostLocked(id, bytes, data, bytes2, data2, source);
}

bool CEvtQueue::PostMessage(u64 token, u32 kind, u32 pieces, const u32* sizes, const void* const* data) {
    u64 pieceBytes = 0;
    for (u32 i = 0; i < pieces; ++i) {
        ASSERTMSG(!sizes[i] || data[i], "!bytes || data");
        pieceBytes += sizes[i];
    }
    const u64 payload = sizeof(EvtAppMessage) + pieceBytes;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_flags & FLAG_CLOSED)
        return false;
    if (payload > EVT_MAX_PAYLOAD) {
        LogMsg(2, "Application message of kind %u with %llu bytes is too large to queue", kind,
               (unsigned long long)pieceBytes);
        return false;
    }
    const u32 total = EVT_QUEUE_HDR_BYTES + (u32)payload;
    EvtQueueBlock* block = Reserve(total);
    u8* out = WriteHdr(block, EVENT_APP_MESSAGE, (u32)payload, DefaultSource());
    // The token is split low word first: 0x100000002 is stored as 2, then 1.
    const EvtAppMessage head = {(u32)token, (u32)(token >> 32), kind, (u32)pieceBytes};
    std::memcpy(out, &head, sizeof(head));
    out += sizeof(head);
    for (u32 i = 0; i < pieces; ++i) {
        if (sizes[i])
            std::memcpy(out, data[i], sizes[i]);
        out += sizes[i];
    }
    block->term += Round4(total);
    return true;
}

// Holds the lock throughout, so posts from other threads cannot land between the stream's events.
// pos moves on after a successful post, which keeps a refused or incomplete event out of count; an
// incomplete one ends the loop without counting as a failure.
bool CEvtQueue::PostStream(const void* bytes, u32* count) {
    const u8* pos = static_cast<const u8*>(bytes);
    const u8* const end = pos + *count;
    bool ok = true;
    std::lock_guard<std::mutex> lock(m_lock);
    while (pos < end) {
        const u8* at = pos;
        u32 id, size;
        bool source;
        const u8* payload = EvtStreamRead(&at, end, &id, &size, &source);
        if (!payload)
            break;
        if (!PostLocked(id, size, payload, 0, nullptr, source)) {
            ok = false;
            break;
        }
        pos = at;
    }
    *count = (u32)(pos - static_cast<const u8*>(bytes));
    return ok;
}

// Events detached by a running read do not count.
bool CEvtQueue::IsEmpty() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_filled.Empty();
}

// Includes headers and padding: a 5-byte payload counts as 12.
u32 CEvtQueue::PendingBytes() {
    std::lock_guard<std::mutex> lock(m_lock);
    u32 total = 0;
    for (EvtQueueBlock* block = m_filled.Head(); block; block = m_filled.Next(block))
        total += (u32)(block->term - block->curr);
    return total;
}

bool CEvtQueue::IsClosed() {
    std::lock_guard<std::mutex> lock(m_lock);
    return (m_flags & FLAG_CLOSED) != 0;
}

void CEvtQueue::SetDefaultSource(bool source) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_flags = source ? m_flags | FLAG_SOURCE : m_flags & ~FLAG_SOURCE;
}

void CEvtQueue::BeginRead(EvtQueueCursor* cursor) {
    std::lock_guard<std::mutex> lock(m_lock);
    // An idle queue keeps its blocks; one that has new events gives back its spares beyond
    // the few that a steady stream of posts cycles through.
    if (!m_filled.Empty()) {
        u32 kept = 0;
        for (EvtQueueBlock* block = m_free.Head(); block;) {
            // Fetched first, because FreeBlock may destroy the block and its link.
            EvtQueueBlock* next = m_free.Next(block);
            if (++kept > EVT_QUEUE_SPARE_BLOCKS || block->dataSize != EVT_QUEUE_BLOCK_BYTES)
                FreeBlock(block);
            block = next;
        }
    }
    cursor->queue = this;
    m_readers.LinkTail(cursor);
    // This leaves m_filled empty, so the next post has to take another block and no poster writes
    // into those being read without the lock.
    ListSplice(&cursor->blocks, &m_filled, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
}

void CEvtQueue::Recycle(EvtQueueBlock* block) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_free.LinkTail(block);
}

// A drained block is given up by the following call, not when its last event is returned. The
// payload therefore stays valid until the next Next or EndRead, and PutBack still finds its block
// at the head.
const void* CEvtQueue::Next(EvtQueueCursor* cursor, u32* id, u32* bytes, bool* source) {
    for (;;) {
        EvtQueueBlock* block = cursor->blocks.Head();
        if (!block)
            return nullptr;
        ASSERTMSG(block->curr != nullptr, "node->curr != NULL");
        if (block->curr < block->term) {
            u16 hdr[2];
            std::memcpy(hdr, block->curr, sizeof(hdr));
            const u8* payload = block->curr + EVT_QUEUE_HDR_BYTES;
            ASSERTMSG(payload + hdr[1] <= block->term, "data");
            block->curr += Round4(EVT_QUEUE_HDR_BYTES + hdr[1]);
            *id = hdr[0] & ~EVT_QUEUE_SOURCE;
            *bytes = hdr[1];
            *source = (hdr[0] & EVT_QUEUE_SOURCE) != 0;
            return payload;
        }
        cursor->blocks.Unlink(block);
        if (cursor->queue)
            cursor->queue->Recycle(block);
        else
            FreeBlock(block);
    }
}

// Needs the same byte count that Next returned, as the step back is computed from it; 5 bytes step
// back 12.
void CEvtQueue::PutBack(EvtQueueCursor* cursor, u32 id, u32 bytes, bool source) {
    EvtQueueBlock* block = cursor->blocks.Head();
    ASSERTMSG(block, "node");
    const u32 step = Round4(EVT_QUEUE_HDR_BYTES + bytes);
    ASSERTMSG((int)step <= block->curr - block->Data(), "(int)(bytes + sizeof(QueueHdr)) <= node->curr - node->data");
    block->curr -= step;
    u16 hdr[2];
    std::memcpy(hdr, block->curr, sizeof(hdr));
    ASSERTMSG(hdr[0] == (source ? id | EVT_QUEUE_SOURCE : id), "((QueueHdr *)node->curr)->id == id");
}

void CEvtQueue::EndRead(EvtQueueCursor* cursor) {
    EvtQueueBlock* first = cursor->blocks.Head();
    // No block but the first can be drained here, since Next drops such blocks before moving on.
    // This must come before the lock below: Recycle takes the same mutex, which is not recursive.
    if (first && first->curr >= first->term) {
        cursor->blocks.Unlink(first);
        if (cursor->queue)
            Recycle(first);
        else
            FreeBlock(first);
    }
    if (!cursor->queue) {
        while (EvtQueueBlock* block = cursor->blocks.Head())
            FreeBlock(block);
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    ListSplice(&m_filled, &cursor->blocks, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    m_readers.Unlink(cursor);
    cursor->queue = nullptr;
}

// Events posted by other threads after BeginRead stay queued, and a closed queue stays closed.
void CEvtQueue::Discard() {
    EvtQueueCursor cursor;
    BeginRead(&cursor);
    u32 id, bytes;
    bool source;
    while (Next(&cursor, &id, &bytes, &source)) {
    }
    EndRead(&cursor);
}
