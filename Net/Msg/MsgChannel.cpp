/*
 * Keeps a process-wide list of message channels, each found by its key and owner together.
 * Registration checks the message descriptors and files the rows in tables indexed by message id;
 * a user then acquires the channel, looks rows up by id and releases it. One lock guards the list
 * and the reference counts, while row lookups take no lock and rely on the tables staying fixed
 * once a channel is acquired. All rows of a channel must therefore be registered before its first
 * acquire. Rows are copied but their descriptor arrays are not, so those must outlive the channel.
 */
#include "Net/Msg/MsgChannel.h"

#include <cstdlib>

#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Assert.h"

namespace {

// The registry and its lock, made on first use: registrations come from static
// initialisers of other files, in any order.
struct Registry {
    CCritSect lock;
    TList<CMsgChannel> channels{LINK_OFFSET(CMsgChannel, m_link)};
    Registry() { std::atexit(MsgChannelShutdown); }
};

// The registry is allocated and never deleted, so its lock and list still exist when the exit
// handler runs MsgChannelShutdown.
Registry& Reg() {
    static Registry* s_registry = new Registry;
    return *s_registry;
}

// The caller must hold the registry lock. The same key under another owner is a different channel.
CMsgChannel* FindLocked(i32 key, const void* owner) {
    for (CMsgChannel* channel = Reg().channels.Head(); channel; channel = Reg().channels.Next(channel))
        if (channel->m_key == key && channel->m_owner == owner)
            return channel;
    return nullptr;
}

u32 RowCount(const MsgSendRow& row) {
    return row.count;
}
u32 RowCount(const MsgRecvRow& row) {
    return row.count;
}

// Grows the table to the highest id plus one and leaves blank rows in the gaps: ids 3 and 7 in an
// empty table give 8 rows, 6 of them blank. A count of 0 means blank, which is why a real row must
// have a count.
template <class Row>
void EnterRows(CMsgChannel* channel, TArray<Row>* table, const Row* rows, u32 count, u32 limit, bool recv) {
    u32 maxId = 0;
    for (u32 i = 0; i < count; ++i) {
        ASSERTMSG(RowCount(rows[i]), "msgs[i].count");
        if (rows[i].desc[0] > maxId)
            maxId = rows[i].desc[0];
    }
    u32 old = table->Count();
    if (maxId + 1 > old) {
        table->SetCount(maxId + 1);
        for (u32 i = old; i <= maxId; ++i)
            (*table)[i] = Row{};
    }
    for (u32 i = 0; i < count; ++i) {
        const Row* src = &rows[i];
        // Tells the row types apart by size, so they must differ in size. For send rows the branch
        // is discarded, as they have no handler to test.
        if constexpr (sizeof(Row) == sizeof(MsgRecvRow))
            ASSERTMSG(src->handler, "src->dispatch");
        Row* dst = table->At(src->desc[0]);
        // An id may be entered once per table, also across separate registrations.
        ASSERTMSG(!dst->count, "!dst->count");
        *dst = *src;
        u32 bytes = MsgDescMaxBytes(dst->desc, dst->count, limit);
        // Only received messages count, as the figure is the largest decoded size on the receive
        // side.
        if (recv && bytes > channel->m_maxMsgBytes)
            channel->m_maxMsgBytes = bytes;
        ASSERTMSG(bytes <= MSG_MAX_BUFFER_SIZE, "bytes <= MSG_MAX_BUFFER_SIZE");
    }
}

}  // namespace

u32 MsgDescMaxBytes(const MsgDesc* desc, u32 count, u32 maxFieldBytes) {
    ASSERT(desc);
    ASSERT(count);
    // The leading message id takes 4 bytes. An id, a DWORD and a WSTRING of 20 units give 4 + 4 +
    // 40 = 48.
    u32 bytes = 4;
    u32 lastFieldMaxVarBytes = 0;
    u32 structCmdStartBytes = 0;
    u32 structMaxCount = 0;
    for (u32 i = 1; i < count; ++i) {
        u32 cmd = desc[i];
        u32 type = MSG_FIELD_TYPE_GET(cmd);
        u32 cmdBytes = MSG_FIELD_COUNT_GET(cmd);
        // An array count must be followed directly by its variable block.
        if (lastFieldMaxVarBytes && type != MSG_FIELD_VARBLOCK && type != MSG_FIELD_VARBLOCK_ALT)
            ErrAssert("!lastFieldMaxVarBytes", __FILE__, __LINE__);
        switch (type) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_FLOAT:
                bytes += 4;
                break;
            case MSG_FIELD_DWORD2:
                bytes += 8;
                break;
            case MSG_FIELD_DWORD3:
                bytes += 12;
                break;
            case MSG_FIELD_UINT:
            case MSG_FIELD_UINT_ALT:
                ASSERTMSG(cmdBytes && (cmdBytes <= maxFieldBytes), "cmdBytes && (cmdBytes <= maxFieldBytes)");
                ASSERTMSG(cmdBytes <= sizeof(u32), "cmdBytes <= sizeof(dword)");
                // A value of 1 to 4 bytes takes a full 4 once decoded.
                bytes += 4;
                break;
            case MSG_FIELD_BLOCK:
            case MSG_FIELD_BLOCK_ALT:
                ASSERTMSG(cmdBytes && (cmdBytes <= maxFieldBytes), "cmdBytes && (cmdBytes <= maxFieldBytes)");
                bytes += cmdBytes;
                break;
            case MSG_FIELD_ARRAY_COUNT: {
                // Element count shifted by the log2 element size: 16 elements with index 2 give 64
                // bytes.
                u32 currFieldMaxVarBytes = cmdBytes << MSG_FIELD_INDEX_GET(cmd);
                ASSERTMSG(currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes),
                          "currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes)");
                bytes += 4;
                lastFieldMaxVarBytes = currFieldMaxVarBytes;
                // Skips the reset below the switch, so that the next field still sees the size.
                continue;
            }
            case MSG_FIELD_VARBLOCK:
            case MSG_FIELD_VARBLOCK_ALT:
                ASSERTMSG(lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes),
                          "lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes)");
                bytes += lastFieldMaxVarBytes;
                break;
            case MSG_FIELD_WSTRING: {
                u32 strChars = cmdBytes;
                ASSERTMSG(strChars && (strChars <= maxFieldBytes / sizeof(char16_t)),
                          "strChars && (strChars <= maxFieldBytes / sizeof(wchar))");
                // An even number of units keeps the string a multiple of 4 bytes.
                ASSERTMSG(!(strChars & (sizeof(u32) / sizeof(char16_t) - 1)),
                          "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))");
                ASSERTMSG(1u << MSG_FIELD_INDEX_GET(cmd) == sizeof(char16_t),
                          "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar)");
                bytes += strChars * 2;
                break;
            }
            case MSG_FIELD_STRUCT_ARRAY:
                ASSERTMSG(!structCmdStartBytes, "!structCmdStartBytes");
                structMaxCount = cmdBytes;
                ASSERTMSG(structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT),
                          "structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT)");
                bytes += 4;
                structCmdStartBytes = bytes;
                break;
            default:
                ErrAssert("No valid case for switch variable 'cmds[i]'", __FILE__, __LINE__);
        }
        lastFieldMaxVarBytes = 0;
    }
    ASSERTMSG(!lastFieldMaxVarBytes, "!lastFieldMaxVarBytes");
    // With 12 bytes before the items, 8 bytes per item and at most 10 repeats, the result is 12 +
    // 11 * 8 = 100.
    if (structCmdStartBytes) {
        u32 structItemBytes = bytes - structCmdStartBytes;
        ASSERTMSG(structItemBytes, "structItemBytes");
        // The item counts R + 1 times: the decoded buffer keeps one item of room to spare.
        bytes = structCmdStartBytes + (structMaxCount + 1) * structItemBytes;
    }
    return bytes;
}

void MsgChannelRegister(i32 key, const void* owner, const MsgSendRow* sendRows, u32 sendCount,
                        const MsgRecvRow* recvRows, u32 recvCount) {
    CCritSectScope lock(&Reg().lock);
    CMsgChannel* channel = FindLocked(key, owner);
    if (!channel) {
        channel = new CMsgChannel;
        channel->m_key = key;
        channel->m_owner = owner;
        // This reference belongs to the registry; unregistering or shutdown gives it back.
        channel->IncRef();
        Reg().channels.LinkTail(channel);
    }
    // Nobody may hold the channel while rows are added: a holder has already been told the maximum
    // size and may hold pointers into the tables.
    ASSERTMSG(channel->RefCount() == 1, "channel->GetRefCount() == 1");
    if (sendCount) {
        // Without an owner, sending is held to 512 bytes per field and receiving to 4096; with an
        // owner it is the other way round. Key bit 0x80 raises both to 4096.
        u32 limit = (!owner && !(key & 0x80)) ? 512 : 4096;
        EnterRows(channel, &channel->m_sendMsgs, sendRows, sendCount, limit, false);
    }
    if (recvCount) {
        u32 limit = (!owner || (key & 0x80)) ? 4096 : 512;
        EnterRows(channel, &channel->m_recvMsgs, recvRows, recvCount, limit, true);
    }
}

void MsgChannelUnregister(i32 key, const void* owner) {
    CCritSectScope lock(&Reg().lock);
    CMsgChannel* channel = FindLocked(key, owner);
    if (!channel)
        return;
    // Later lookups miss the channel, but those who acquired it keep their reference until they
    // release it.
    Reg().channels.Unlink(channel);
    channel->DecRef();
}

// Each non-null result needs one MsgChannelRelease. The reference is taken under the lock, so an
// unregister cannot slip in between finding and counting.
CMsgChannel* MsgChannelAcquire(i32 key, const void* owner, u32* maxMsgBytes) {
    CCritSectScope lock(&Reg().lock);
    CMsgChannel* channel = FindLocked(key, owner);
    *maxMsgBytes = channel ? channel->m_maxMsgBytes : 0;
    if (channel)
        channel->IncRef();
    return channel;
}

void MsgChannelRelease(CMsgChannel* channel) {
    CCritSectScope lock(&Reg().lock);
    channel->DecRef();
}

// Sending an unregistered id is a programming error and asserts, whereas the receive lookup
// answers an unknown id with null.
const MsgSendRow* MsgChannelGetSendRow(const CMsgChannel* channel, u32 id) {
    ASSERTMSG(id < channel->m_sendMsgs.Count(), "messageId < channel->m_sendMsgs.Count()");
    const MsgSendRow* sendMsg = &channel->m_sendMsgs[id];
    ASSERTMSG(sendMsg->count, "sendMsg->count");
    return sendMsg;
}

const MsgRecvRow* MsgChannelGetRecvRow(const CMsgChannel* channel, u32 id) {
    if (id >= channel->m_recvMsgs.Count())
        return nullptr;
    const MsgRecvRow* row = &channel->m_recvMsgs[id];
    return row->count ? row : nullptr;
}

void MsgChannelShutdown() {
    CCritSectScope lock(&Reg().lock);
    // Takes the head each time, so a second call finds an empty list and does nothing.
    while (CMsgChannel* channel = Reg().channels.Head()) {
        Reg().channels.Unlink(channel);
        channel->DecRef();
    }
}
