// The message connection: one channel's messages over one socket, behind the handshake and
// the session cipher. Outgoing messages are encoded straight into a 1,460-byte send buffer;
// incoming bytes are deciphered and parsed field by field, resuming wherever a read ends.
#pragma once

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Rtl/Types.h"
#include "Net/Msg/MsgChannel.h"

struct CMsgConn;
struct CMsgQueue;

constexpr u32 MSGCONN_SEND_BUFFER_BYTES = 1460;
enum : u32 {
    MSGCONN_MODE_HANDSHAKE = 1,
    MSGCONN_MODE_ENCRYPTED = 2,
};
// Receive errors.
enum : u32 {
    MSG_RECV_ERROR_NONE = 0,
    MSG_RECV_ERROR_REFUSED = 1,    // a handler refused the message
    MSG_RECV_ERROR_COUNT = 2,      // a count or length beyond its maximum
    MSG_RECV_ERROR_UNKNOWN_ID = 3,
};
// Rate counters.
enum : u32 {
    MSG_PERF_RECV = 0,
    MSG_PERF_SEND = 1,
};

// Key exchange outcome: 0 = keyed, else the server's error code. Non-zero to go on.
using MsgConnCallback = u32 (*)(void* userArg, u32 result);

// socket may be null (nothing goes to the network). seedBytes 0 draws the seed from the
// entropy pool. Null when the channel is not registered.
CMsgConn* MsgConnCreate(ExeSocket* socket, i32 channelKey, MsgConnCallback callback, u32 paramBytes,
                        const void* params, u32 seedBytes, const void* seed);
void MsgConnDestroy(CMsgConn* conn, u32 closeSocket, u32 playerId);
// 1 accepted, 0 refused (the owner closes the connection).
u32 MsgConnReceive(CMsgConn* conn, const void* data, u32 bytes, void* userArg);
// A packed record: u32 id, then the fields in their memory form.
void MsgConnSend(CMsgConn* conn, u32 bytes, const void* record);
// Slots: the id, then each field's slots (pointer-sized: blocks and strings are pointers).
void MsgConnSendFields(CMsgConn* conn, const uintptr_t* slots, u32 slotCount);
void MsgConnFlush(CMsgConn* conn);
void MsgConnSetNagle(CMsgConn* conn, u32 enable);
void MsgConnSetQueue(CMsgConn* conn, CMsgQueue* queue);

u32 MsgConnGetMode(const CMsgConn* conn);
// Whether the connection is keyed and its channel has a send row for the id.
bool MsgConnCanSend(const CMsgConn* conn, u32 id);
u32 MsgConnGetLastError(const CMsgConn* conn);
u32 MsgConnGetLastId(const CMsgConn* conn);
u32 MsgConnBufferedBytes(const CMsgConn* conn);
// Where the enciphered bytes go when the connection has no socket (tests, the sandbox).
using MsgConnSink = void (*)(void* context, const void* data, u32 bytes);
void MsgConnSetSink(CMsgConn* conn, MsgConnSink sink, void* context);

// The calling context's connections by player id.
void MsgConnTableSet(u32 playerId, CMsgConn* conn);
CMsgConn* MsgConnTableGet(u32 playerId);

CMsgQueue* MsgQueueCreate(u32 intervalMs);
void MsgQueueDestroy(CMsgQueue* queue);
void MsgQueueSetInterval(CMsgQueue* queue, u32 ms);
// Seconds until the next flush is due: +infinity when empty, negative when overdue.
float MsgQueueGetTimeout(const CMsgQueue* queue);
void MsgQueueFlush(CMsgQueue* queue);

void MsgPerfAdd(u32 counter, u32 bytes);
// Bytes per second over the last 4 seconds or so.
u32 MsgPerfGetRate(u32 counter);
