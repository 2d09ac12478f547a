// Message descriptors and channels. A descriptor is an array of u32 words: the message id,
// then one command per field (type in bits 0-3, log2 element size in bits 4-7, count above).
// A channel is the pair of tables registered under a key: what this program may send, and
// what it accepts with the handler of each message.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"

enum MsgField : u32 {
    MSG_FIELD_DWORD = 0,
    MSG_FIELD_FLOAT = 1,
    MSG_FIELD_DWORD2 = 2,
    MSG_FIELD_DWORD3 = 3,
    MSG_FIELD_UINT = 4,            // COUNT = width 1..4
    MSG_FIELD_BLOCK = 5,           // COUNT = bytes
    MSG_FIELD_VARBLOCK = 6,        // sized by the preceding array count
    MSG_FIELD_WSTRING = 7,         // COUNT = units with the terminator; INDEX 1
    MSG_FIELD_UINT_ALT = 8,
    MSG_FIELD_BLOCK_ALT = 9,
    MSG_FIELD_VARBLOCK_ALT = 10,
    MSG_FIELD_ARRAY_COUNT = 11,    // COUNT = max elements; INDEX = log2 element bytes
    MSG_FIELD_STRUCT_ARRAY = 12,   // COUNT = max repeats; every later field is one item
};

constexpr u32 MSG_FIELD_TYPE_GET(u32 cmd) {
    return cmd & 0xF;
}
constexpr u32 MSG_FIELD_INDEX_GET(u32 cmd) {
    return (cmd >> 4) & 0xF;
}
constexpr u32 MSG_FIELD_COUNT_GET(u32 cmd) {
    return cmd >> 8;
}
constexpr u32 MSG_FIELD(u32 type, u32 index, u32 count) {
    return type | (index << 4) | (count << 8);
}

constexpr u32 MSG_FIELD_MAX_STRUCT_COUNT = 128;
constexpr u32 MSG_MAX_BUFFER_SIZE = 8192;
constexpr u32 MSG_MAX_FIELDS = 255;  // field commands of one struct item at most
constexpr u32 MSG_ID_SEND_BIT = 0x8000;  // set on every id this program sends

using MsgDesc = u32;
// Takes the decoded message (u32 id, then the fields) and the receive call's argument;
// returns non-zero to accept it.
using MsgHandler = u32 (*)(const void* msg, void* userArg);

struct MsgSendRow {
    const MsgDesc* desc;
    u32 count;
};

struct MsgRecvRow {
    const MsgDesc* desc;
    u32 count;
    MsgHandler handler;
};

class CMsgChannel : public CHandleObject {
public:
    TLink m_link;
    i32 m_key = 0;
    const void* m_owner = nullptr;
    u32 m_maxMsgBytes = 0;
    TArray<MsgSendRow> m_sendMsgs;
    TArray<MsgRecvRow> m_recvMsgs;
};

void MsgChannelRegister(i32 key, const void* owner, const MsgSendRow* sendRows, u32 sendCount,
                        const MsgRecvRow* recvRows, u32 recvCount);
void MsgChannelUnregister(i32 key, const void* owner);
CMsgChannel* MsgChannelAcquire(i32 key, const void* owner, u32* maxMsgBytes);
void MsgChannelRelease(CMsgChannel* channel);
const MsgSendRow* MsgChannelGetSendRow(const CMsgChannel* channel, u32 id);
const MsgRecvRow* MsgChannelGetRecvRow(const CMsgChannel* channel, u32 id);
// Validates a descriptor (fatal when malformed) and gives its largest decoded size.
u32 MsgDescMaxBytes(const MsgDesc* desc, u32 count, u32 maxFieldBytes);
void MsgChannelShutdown();
