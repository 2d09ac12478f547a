/*
 * Encodes outgoing messages by their channel's descriptors, enciphers them and hands them to a
 * socket or a sink. Creation acquires the channel and, for a client, sends the public value;
 * messages are dropped silently until MsgConnKeyed switches the mode. After that both send calls
 * write into the connection's buffer, which goes out when it fills, on an explicit flush or when
 * the connection's queue is flushed. Beside this stand a per-context table that finds connections
 * by player id and process-wide counters that measure traffic.
 */
#include "Net/Msg/MsgConn.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Net/Msg/MsgCipher.h"
#include "Net/Msg/MsgConnInternal.h"

namespace {

// ---- Per-context connection table -------------------------------------------------------

void* TableCreate() {
    return new TArray<CMsgConn*>;
}
// Frees only the array; the connections it points to are released through MsgConnDestroy.
void TableDestroy(void* state) {
    delete (TArray<CMsgConn*>*)state;
}
// Registration happens as these constants are initialised. Nothing reads their values afterwards.
[[maybe_unused]] const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_MSG, TableCreate);
[[maybe_unused]] const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_MSG, TableDestroy);

TArray<CMsgConn*>* Table() {
    return (TArray<CMsgConn*>*)PropGet(PROP_SLOT_MSG);
}

// ---- Send side --------------------------------------------------------------------------

[[noreturn]] void DefErr(u32 id) {
    char text[32];
    snprintf(text, sizeof(text), "MsgDefErr: %u", id & 0x7FFF);
    ErrAssert(text, __FILE__, __LINE__);
}

// Appends to the send buffer and keeps sendPos below 1,460 between calls, because a buffer that
// becomes exactly full is flushed at once. A message may therefore be split over several flushes,
// and its first part may leave before the rest is encoded.
void WriteBytes(CMsgConn* mc, const void* data, u32 bytes) {
    if (mc->sendPos + bytes < MSGCONN_SEND_BUFFER_BYTES) {
        memcpy(mc->sendBuffer + mc->sendPos, data, bytes);
        mc->sendPos += bytes;
        return;
    }
    const u8* src = (const u8*)data;
    // With sendPos at 1,400 and 100 bytes to write, 60 fill the buffer and are flushed, and the
    // other 40 start the next one.
    while (bytes) {
        u32 room = MSGCONN_SEND_BUFFER_BYTES - mc->sendPos;
        u32 n = bytes < room ? bytes : room;
        memcpy(mc->sendBuffer + mc->sendPos, src, n);
        mc->sendPos += n;
        src += n;
        bytes -= n;
        if (mc->sendPos == MSGCONN_SEND_BUFFER_BYTES)
            MsgConnFlush(mc);
    }
}

void WriteU16(CMsgConn* mc, u32 value) {
    u8 b[2] = {(u8)value, (u8)(value >> 8)};
    WriteBytes(mc, b, 2);
}

// Writes the low width bytes of the value, least significant first; width must not exceed 4. The
// value 0x1234 with width 2 goes out as 34 12.
void WriteUint(CMsgConn* mc, u32 value, u32 width) {
    u8 b[4];
    StoreLe32(b, value);
    WriteBytes(mc, b, width);
}

// Packed size in memory of the fields [first, end): the descriptor's size rule without the id.
u32 PackedBytes(const u32* first, const u32* end) {
    u32 desc[1 + MSG_MAX_FIELDS];
    u32 n = (u32)(end - first);
    ASSERT(n <= MSG_MAX_FIELDS);
    // A descriptor starts with its id entry, so a zero stands in for it here and the id's 4 bytes
    // are taken off the result.
    desc[0] = 0;
    memcpy(desc + 1, first, n * sizeof(u32));
    return MsgDescMaxBytes(desc, n + 1, 0xFFFFFFFFu) - 4;
}

// Length of a terminated wide string in memory, at most max units looked at.
u32 WideLen(const u8* src, u32 maxUnits) {
    u32 len = 0;
    while (len < maxUnits && LoadLe16(src + 2 * len))
        ++len;
    return len;
}

// The length prefix counts 16-bit units, not bytes, and the terminator isn't written: "abc" takes
// 2 + 6 bytes.
void WriteWide(CMsgConn* mc, const u8* units, u32 len) {
    WriteU16(mc, len);
    WriteBytes(mc, units, len * 2);
}

u32 WireId(const CMsgConn* mc, u32 id) {
    return mc->server ? id : (id | MSG_ID_SEND_BIT);
}

// Moves the connection to the tail of its queue, so the one sent to least recently is flushed
// first. Without a queue, the bytes wait for a full buffer or an explicit MsgConnFlush.
void Enqueue(CMsgConn* mc) {
    if (!mc->queue)
        return;
    if (mc->queueLink.IsLinked())
        mc->queue->conns.Unlink(mc);
    mc->queue->conns.LinkTail(mc);
}

}  // namespace

// ---- Creation ---------------------------------------------------------------------------

CMsgConn* MsgConnCreateRole(ExeSocket* socket, i32 channelKey, const void* owner, bool server,
                            MsgConnCallback callback) {
    u32 maxMsgBytes = 0;
    // The connection holds the channel from here until MsgConnDestroy releases it. A failed
    // acquire returns before anything else has been allocated.
    CMsgChannel* channel = MsgChannelAcquire(channelKey, owner, &maxMsgBytes);
    if (!channel)
        return nullptr;
    CMsgConn* mc = new CMsgConn;
    mc->socket = socket;
    mc->channelKey = channelKey;
    mc->channel = channel;
    mc->server = server;
    mc->callback = callback;
    // The buffer is never smaller than 4 bytes, even if the channel reports a smaller maximum.
    mc->msgBuffer = (u8*)MEMALLOC(maxMsgBytes < 4 ? 4 : maxMsgBytes, 2);
    mc->msgBufferBytes = maxMsgBytes < 4 ? 4 : maxMsgBytes;
    return mc;
}

CMsgConn* MsgConnCreate(ExeSocket* socket, i32 channelKey, MsgConnCallback callback, u32 paramBytes,
                        const void* params, u32 seedBytes, const void* seed) {
    CMsgConn* mc = MsgConnCreateRole(socket, channelKey, nullptr, false, callback);
    if (mc)
        MsgConnStartKeyExchange(mc, paramBytes, params, seedBytes, seed);
    return mc;
}

void MsgConnStartKeyExchange(CMsgConn* mc, u32 paramBytes, const void* params, u32 seedBytes, const void* seed) {
    // The key material starts as the seed and ends as the shared value's first 20 bytes.
    if (seedBytes) {
        // A longer seed is cut to 20 bytes. A shorter one leaves the tail of keyMaterial as it
        // was, which is zero on a new connection, and all 20 bytes are then used as the seed.
        u32 n = seedBytes < MSG_KEY_BYTES ? seedBytes : MSG_KEY_BYTES;
        memcpy(mc->keyMaterial, seed, n);
    } else {
        EntropyPoolGet(MSG_KEY_BYTES, mc->keyMaterial);
    }
    TArray<u8> shared, pub;
    MsgDhCompute(paramBytes, params, MSG_KEY_BYTES, mc->keyMaterial, &shared, &pub);
    // Cleared first, so that a shared value shorter than 20 bytes is followed by zeros and not by
    // leftover seed bytes.
    memset(mc->keyMaterial, 0, MSG_KEY_BYTES);
    memcpy(mc->keyMaterial, shared.Ptr(), shared.Count() < MSG_KEY_BYTES ? shared.Count() : MSG_KEY_BYTES);
    ASSERT(pub.Count() <= MSG_DH_VALUE_BYTES);
    u8 record[2 + MSG_DH_VALUE_BYTES];
    record[0] = MSG_HS_PUBLIC;
    // The length byte counts the two header bytes as well: a 64-byte public value gives 66. The
    // assertion above keeps the value within the record array.
    record[1] = (u8)(2 + pub.Count());
    memcpy(record + 2, pub.Ptr(), pub.Count());
    MsgConnRaw(mc, record, 2 + pub.Count());
}

// The socket takes precedence over the sink. With neither, the bytes are discarded.
void MsgConnRaw(CMsgConn* mc, const void* data, u32 bytes) {
    if (mc->socket)
        ExeSocketSend(mc->socket, data, bytes);
    else if (mc->sink)
        mc->sink(mc->sinkContext, data, bytes);
}

// Must run before the first message is sent, since MsgConnSend and MsgConnSendFields return
// without an error in any other mode. The two cipher states start equal and then advance
// separately, one for each direction.
void MsgConnKeyed(CMsgConn* mc, const u8 sessionKey[MSG_KEY_BYTES]) {
    mc->mode = MSGCONN_MODE_ENCRYPTED;
    MsgCipherInit(&mc->recvCipher, MSG_KEY_BYTES, sessionKey);
    mc->sendCipher = mc->recvCipher;
}

// Bytes still in the send buffer are not flushed, so call MsgConnFlush first if they matter.
// Without closeSocket the socket stays open for its owner, and playerId 0 means that the
// connection has no table entry to clear.
void MsgConnDestroy(CMsgConn* mc, u32 closeSocket, u32 playerId) {
    ASSERT(mc);
    MsgChannelRelease(mc->channel);
    if (closeSocket && mc->socket)
        ExeSocketClose(mc->socket);
    if (playerId) {
        TArray<CMsgConn*>* table = Table();
        ASSERTMSG(table && playerId < table->Count() && (*table)[playerId] == mc,
                  "prop->msgConns[playerId] == msgConn");
        (*table)[playerId] = nullptr;
    }
    // The queue's list points into the connection, so the link must go before the memory does.
    if (mc->queue && mc->queueLink.IsLinked())
        mc->queue->conns.Unlink(mc);
    MemFree(mc->msgBuffer);
    memset(mc->keyMaterial, 0, sizeof(mc->keyMaterial));
    delete mc;
}

// Replaces any earlier entry without destroying it; a null conn clears the entry.
void MsgConnTableSet(u32 playerId, CMsgConn* conn) {
    TArray<CMsgConn*>* table = Table();
    ASSERT(table);
    if (playerId >= table->Count()) {
        u32 old = table->Count();
        table->SetCount(playerId + 1);
        // Ids that the growth skips must read as null in MsgConnTableGet. Setting id 5 in a table
        // of 3 clears entries 3 to 5 and then stores the connection in the last.
        for (u32 i = old; i <= playerId; ++i)
            (*table)[i] = nullptr;
    }
    (*table)[playerId] = conn;
}

CMsgConn* MsgConnTableGet(u32 playerId) {
    TArray<CMsgConn*>* table = Table();
    return table && playerId < table->Count() ? (*table)[playerId] : nullptr;
}

// ---- Sending ----------------------------------------------------------------------------

void MsgConnFlush(CMsgConn* mc) {
    if (!mc->sendPos)
        return;
    // Holds because the send calls put nothing in the buffer before the connection is keyed.
    ASSERTMSG(mc->mode == MSGCONN_MODE_ENCRYPTED, "mc->mode == MSGCONN_MODE_ENCRYPTED");
    u8 temp[MSGCONN_SEND_BUFFER_BYTES];
    u32 bytes = mc->sendPos;
    MsgCipherApply(&mc->sendCipher, bytes, mc->sendBuffer, temp);
    MsgConnRaw(mc, temp, bytes);
    mc->sendPos = 0;
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_SEND, bytes + 52);
}

// Writes the fields [cmd, cmdEnd), none of them a struct array, from their packed form in
// [src, end); gives the position after them. Input that runs out is fatal.
static const u8* EncodePacked(CMsgConn* mc, u32 id, const u32* cmd, const u32* cmdEnd, const u8* src, const u8* end) {
    // Set by an array count and used by the variable block that follows it. Both start at zero on
    // each call, so a count doesn't carry over from one struct item to the next.
    u32 varBytes = 0, maxVarBytes = 0;
    for (; cmd < cmdEnd; ++cmd) {
        if (src >= end)
            DefErr(id);
        u32 count = MSG_FIELD_COUNT_GET(*cmd);
        u32 type = MSG_FIELD_TYPE_GET(*cmd);
        // Memory size of the field, then its wire bytes.
        u32 memBytes = type == MSG_FIELD_DWORD2                                      ? 8
                       : type == MSG_FIELD_DWORD3                                    ? 12
                       : type == MSG_FIELD_BLOCK || type == MSG_FIELD_BLOCK_ALT       ? count
                       : type == MSG_FIELD_VARBLOCK || type == MSG_FIELD_VARBLOCK_ALT ? maxVarBytes
                       : type == MSG_FIELD_WSTRING                                   ? count * 2
                                                                                     : 4;
        if ((u64)(end - src) < memBytes)
            DefErr(id);
        switch (type) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_FLOAT:
            case MSG_FIELD_DWORD2:
            case MSG_FIELD_DWORD3:
            case MSG_FIELD_BLOCK:
            case MSG_FIELD_BLOCK_ALT:
                WriteBytes(mc, src, memBytes);
                break;
            case MSG_FIELD_UINT:
            case MSG_FIELD_UINT_ALT:
                // The value is little-endian in memory, so its first count bytes are the low ones.
                WriteBytes(mc, src, count);
                break;
            case MSG_FIELD_ARRAY_COUNT: {
                u32 k = LoadLe32(src);
                // The index bits hold the element size as a shift. With a maximum of 16, a shift
                // of 2 and k = 3, the block takes 64 bytes in memory but sends 12, after a
                // two-byte count.
                maxVarBytes = count << MSG_FIELD_INDEX_GET(*cmd);
                varBytes = (u32)((u64)k << MSG_FIELD_INDEX_GET(*cmd));
                ASSERTMSG(k <= count && varBytes <= maxVarBytes, "varBytes <= maxVarBytes");
                WriteU16(mc, k);
                break;
            }
            case MSG_FIELD_VARBLOCK:
            case MSG_FIELD_VARBLOCK_ALT:
                WriteBytes(mc, src, varBytes);
                break;
            case MSG_FIELD_WSTRING: {
                u32 strLen = WideLen(src, count);
                // Strictly less, so the terminator always has room within the field's count units.
                ASSERTMSG(strLen < count, "strLen < MSG_FIELD_COUNT_GET(*cmd)");
                WriteWide(mc, src, strLen);
                break;
            }
            default:
                ErrAssert("No valid case for switch variable 'MsgField'", __FILE__, __LINE__);
        }
        src += memBytes;
    }
    return src;
}

// Encodes one packed record in a single pass: id, plain fields, then an optional struct array. The
// record must match the descriptor to the byte, because leftover or missing input is fatal.
// MsgConnCanSend tells beforehand whether the channel has a row for the id.
void MsgConnSend(CMsgConn* mc, u32 bytes, const void* record) {
    ASSERTMSG(mc, "mc");
    ASSERTMSG(record, "msg");
    ASSERTMSG(bytes >= sizeof(u32), "bytes >= sizeof(dword)");
    if (mc->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    const u8* src = (const u8*)record;
    const u8* end = src + bytes;
    u32 id = LoadLe32(src);
    src += 4;
    const MsgSendRow* row = MsgChannelGetSendRow(mc->channel, id);
    WriteU16(mc, WireId(mc, id));
    const u32* cmd = row->desc + 1;
    const u32* cmdEnd = row->desc + row->count;
    // A struct array comes last: every descriptor entry after it describes a field of one item.
    // The scan finds where the plain fields stop.
    const u32* structCmd = cmd;
    while (structCmd < cmdEnd && MSG_FIELD_TYPE_GET(*structCmd) != MSG_FIELD_STRUCT_ARRAY)
        ++structCmd;
    src = EncodePacked(mc, id, cmd, structCmd, src, end);
    if (structCmd < cmdEnd) {
        if ((u64)(end - src) < 4)
            DefErr(id);
        u32 count = MSG_FIELD_COUNT_GET(*structCmd);
        u32 structCount = LoadLe32(src);
        src += 4;
        ASSERTMSG(structCount <= count, "structCount <= MSG_FIELD_COUNT_GET(*cmd)");
        // The item count takes one byte on the wire, unlike the two bytes of an array count.
        u8 n = (u8)structCount;
        WriteBytes(mc, &n, 1);
        const u32* item = structCmd + 1;
        u32 itemBytes = PackedBytes(item, cmdEnd);
        for (u32 k = 0; k < structCount; ++k)
            src = EncodePacked(mc, id, item, cmdEnd, src, end);
        // The record reserves room for every item it may hold.
        u64 skip = (u64)(count - structCount) * itemBytes;
        if ((u64)(end - src) < skip)
            DefErr(id);
        src += skip;
    }
    if (src != end)
        DefErr(id);
    Enqueue(mc);
}

// Produces the same wire form as MsgConnSend, but from pointer-sized slots, so variable data is
// read from where it lies and no padding has to be skipped. The pointers are used only during the
// call.
void MsgConnSendFields(CMsgConn* mc, const uintptr_t* slots, u32 slotCount) {
    ASSERTMSG(mc, "mc");
    ASSERTMSG(slots, "data");
    ASSERTMSG(slotCount, "count");
    if (mc->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    const uintptr_t* msg = slots;
    const uintptr_t* end = slots + slotCount;
    u32 id = (u32)*msg++;
    const MsgSendRow* row = MsgChannelGetSendRow(mc->channel, id);
    WriteU16(mc, WireId(mc, id));
    const u32* cmdEnd = row->desc + row->count;
    const u32* itemStart = nullptr;
    u32 structLeft = 0;
    u32 varBytes = 0;
    const u32* cmd = row->desc + 1;
    for (;;) {
        // The end of the descriptor is also the end of an item. While items remain, encoding goes
        // back to the first item field; otherwise the message is complete.
        if (cmd == cmdEnd) {
            if (!structLeft)
                break;
            --structLeft;
            cmd = itemStart;
        }
        if (msg >= end)
            DefErr(id);
        u32 count = MSG_FIELD_COUNT_GET(*cmd);
        switch (MSG_FIELD_TYPE_GET(*cmd)) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_FLOAT:
                WriteUint(mc, (u32)*msg++, 4);
                break;
            case MSG_FIELD_DWORD2:
            case MSG_FIELD_DWORD3: {
                // The type code itself serves as the word count, which requires the two constants
                // to be 2 and 3. Each word has its own slot.
                u32 words = MSG_FIELD_TYPE_GET(*cmd);
                if ((u64)(end - msg) < words)
                    DefErr(id);
                for (u32 k = 0; k < words; ++k)
                    WriteUint(mc, (u32)*msg++, 4);
                break;
            }
            case MSG_FIELD_UINT:
            case MSG_FIELD_UINT_ALT:
                WriteUint(mc, (u32)*msg++, count);
                break;
            case MSG_FIELD_BLOCK:
            case MSG_FIELD_BLOCK_ALT:
                WriteBytes(mc, (const void*)*msg++, count);
                break;
            case MSG_FIELD_ARRAY_COUNT:
                ASSERTMSG(*msg <= count, "*msg <= MSG_FIELD_COUNT_GET(*cmd)");
                // Kept for the variable block that follows, whose slot holds only a pointer and no
                // length.
                varBytes = (u32)*msg << MSG_FIELD_INDEX_GET(*cmd);
                WriteU16(mc, (u32)*msg++);
                break;
            case MSG_FIELD_VARBLOCK:
            case MSG_FIELD_VARBLOCK_ALT:
                WriteBytes(mc, (const void*)*msg++, varBytes);
                break;
            case MSG_FIELD_WSTRING: {
                const char16_t* text = (const char16_t*)*msg++;
                u32 strLen = (u16)StrLen(text);
                ASSERTMSG(strLen < count, "strLen < MSG_FIELD_COUNT_GET(*cmd)");
                WriteU16(mc, strLen);
                for (u32 k = 0; k < strLen; ++k)
                    WriteU16(mc, text[k]);
                break;
            }
            case MSG_FIELD_STRUCT_ARRAY: {
                u32 structCount = (u32)*msg++;
                ASSERTMSG(structCount <= count, "structCount <= MSG_FIELD_COUNT_GET(*cmd)");
                u8 n = (u8)structCount;
                WriteBytes(mc, &n, 1);
                itemStart = cmd + 1;
                // With no items, jumping to cmdEnd passes over the item fields, and the continue
                // avoids the increment below, which would step beyond the end.
                if (!structCount) {
                    cmd = cmdEnd;
                    continue;
                }
                // The first item is encoded by simply going on, so 3 items leave 2 returns to
                // itemStart.
                structLeft = structCount - 1;
                break;
            }
            default:
                ErrAssert("No valid case for switch variable 'MsgField'", __FILE__, __LINE__);
        }
        ++cmd;
    }
    if (msg != end)
        DefErr(id);
    Enqueue(mc);
}

void MsgConnSetNagle(CMsgConn* mc, u32 enable) {
    if (mc->socket)
        ExeSocketSetNagle(mc->socket, enable);
}

// Leaves the old queue but doesn't link into the new one; the next message sent does that. Bytes
// already buffered stay in the buffer. A null queue turns queueing off.
void MsgConnSetQueue(CMsgConn* mc, CMsgQueue* queue) {
    if (mc->queue && mc->queueLink.IsLinked())
        mc->queue->conns.Unlink(mc);
    mc->queue = queue;
}

void MsgConnSetSink(CMsgConn* mc, MsgConnSink sink, void* context) {
    mc->sink = sink;
    mc->sinkContext = context;
}

u32 MsgConnGetMode(const CMsgConn* mc) {
    return mc->mode;
}

// A row whose count is zero is an empty place in the channel's table, so an id below the table's
// size isn't enough.
bool MsgConnCanSend(const CMsgConn* mc, u32 id) {
    return mc->mode == MSGCONN_MODE_ENCRYPTED && mc->channel && id < mc->channel->m_sendMsgs.Count() &&
           mc->channel->m_sendMsgs[id].count;
}
u32 MsgConnGetLastError(const CMsgConn* mc) {
    return mc->lastError;
}
u32 MsgConnGetLastId(const CMsgConn* mc) {
    return mc->lastId;
}
u32 MsgConnBufferedBytes(const CMsgConn* mc) {
    return mc->sendPos;
}

// ---- Send queue -------------------------------------------------------------------------

CMsgQueue* MsgQueueCreate(u32 intervalMs) {
    CMsgQueue* queue = new CMsgQueue;
    queue->intervalMs = intervalMs;
    // Makes a new queue overdue by 1 ms, so the first message doesn't wait for a whole interval.
    queue->lastFlush = TimeGetMs() - intervalMs - 1;
    return queue;
}

// Connections still linked are detached, neither flushed nor deleted.
void MsgQueueDestroy(CMsgQueue* queue) {
    while (CMsgConn* mc = queue->conns.Head()) {
        queue->conns.Unlink(mc);
        mc->queue = nullptr;
    }
    delete queue;
}

void MsgQueueSetInterval(CMsgQueue* queue, u32 ms) {
    queue->intervalMs = ms;
}

float MsgQueueGetTimeout(const CMsgQueue* queue) {
    if (queue->conns.Empty())
        return std::numeric_limits<float>::infinity();
    // The unsigned sum may wrap with the clock; the cast to i32 restores the sign. With interval
    // 100 and last flush 1000, time 1030 gives 0.07 and time 1150 gives -0.05.
    return (float)(i32)(queue->intervalMs + queue->lastFlush - TimeGetMs()) * 0.001f;
}

// Doesn't check the interval: the caller decides when to flush, guided by MsgQueueGetTimeout. An
// empty queue keeps its old lastFlush, so the first message after a long pause is due at once.
void MsgQueueFlush(CMsgQueue* queue) {
    if (queue->conns.Empty())
        return;
    queue->lastFlush = TimeGetMs();
    while (CMsgConn* mc = queue->conns.Head()) {
        // The buffer may already be empty if the last message filled it exactly or the connection
        // was flushed directly.
        if (mc->sendPos)
            MsgConnFlush(mc);
        queue->conns.Unlink(mc);
    }
}

// ---- Rate counters ----------------------------------------------------------------------

namespace {

// One 512 ms step of a counter. The total is cumulative, carried over from the step before, so the
// difference between two slots gives the bytes added between them.
struct PerfSlot {
    std::atomic<u32> bucket;
    std::atomic<u32> total;
};
// A ring of 8 steps; index names the current one, and the slot after it is the next to be
// overwritten.
struct PerfTable {
    std::atomic<u32> index;
    PerfSlot slots[8];
};
PerfTable s_tables[2];

CCritSect& RateLock() {
    // Allocated on first use and never freed, so it stays valid while the program shuts down. Both
    // counters share it.
    static CCritSect* s_lock = new CCritSect;
    return *s_lock;
}

}  // namespace

void MsgPerfAdd(u32 counter, u32 bytes) {
    ASSERTMSG(counter < 2, "counter < arrsize(s_tables)");
    PerfTable& table = s_tables[counter];
    // Rounds the time down to a multiple of 512: 1300 becomes 1024.
    u32 bucket = TimeGetMs() & ~0x1FFu;
    if (table.slots[table.index.load()].bucket.load() != bucket) {
        CCritSectScope lock(&RateLock());
        u32 index = table.index.load();
        // Checked again under the lock, because another thread may have moved to the new step in
        // the meantime.
        if (table.slots[index].bucket.load() != bucket) {
            u32 next = (index + 1) & 7;
            if (table.slots[next].bucket.load() != bucket) {
                table.slots[next].bucket.store(bucket);
                table.slots[next].total.exchange(table.slots[index].total.load());
            }
            // Published last, so a thread that sees the new index finds its bucket and starting
            // total already in place.
            table.index.store(next);
        }
    }
    table.slots[table.index.load()].total.fetch_add(bytes);
}

u32 MsgPerfGetRate(u32 counter) {
    ASSERTMSG(counter < 2, "counter < arrsize(s_tables)");
    PerfTable& table = s_tables[counter];
    CCritSectScope lock(&RateLock());
    u32 current = table.index.load();
    u32 nowBucket = TimeGetMs() & ~0x1FFu;
    // Starts with the oldest slot and takes the first one that is at most 4,096 ms old. An
    // increase of 8,192 bytes over 2,048 ms gives 8192 * 1000 / 2048 = 4000. When all seven are
    // older, the result is 0.
    for (u32 k = 1; k < 8; ++k) {
        u32 index = (current + k) & 7;
        u32 distance = nowBucket - table.slots[index].bucket.load();
        if (distance <= 4096) {
            if (!distance)
                return 0;
            return (table.slots[current].total.load() - table.slots[index].total.load()) * 1000u / distance;
        }
    }
    return 0;
}
