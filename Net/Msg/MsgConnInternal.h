// The connection's record, shared by the send, receive and handshake halves and by the
// sandbox's server side of the transport.
#pragma once

#include "Base/Rtl/List.h"
#include "Net/Msg/MsgCipher.h"
#include "Net/Msg/MsgConn.h"

constexpr u32 MSG_HS_MAX_RECORD_BYTES = 255;

struct CMsgConn {
    ExeSocket* socket = nullptr;
    i32 channelKey = 0;
    CMsgChannel* channel = nullptr;
    TLink queueLink;
    CMsgQueue* queue = nullptr;
    bool server = false;  // the server's side: ids arrive with bit 15 and leave without it

    // Receive parser.
    const MsgRecvRow* recvRow = nullptr;
    const u32* recvCmd = nullptr;
    const u32* recvStructCmd = nullptr;
    u32 recvStructCount = 0;
    u32 recvFieldOffset = 0;
    u32 recvFieldBytes = 0;
    u32 recvFieldMaxBytes = 0;
    u32 receiving = 1;
    u8* outPos = nullptr;

    u32 sendPos = 0;

    // Bit reader.
    const u8* inNext = nullptr;
    const u8* inEnd = nullptr;
    u32 rack = 0;
    u32 rackBits = 0;

    u32 lastError = 0;
    u32 lastId = 0;
    u32 mode = MSGCONN_MODE_HANDSHAKE;
    MsgConnCallback callback = nullptr;
    u8 keyMaterial[MSG_KEY_BYTES] = {};
    MsgCipherState recvCipher{};
    MsgCipherState sendCipher{};
    u8 sendBuffer[MSGCONN_SEND_BUFFER_BYTES];

    // A handshake record cut by the end of a read, kept until it is whole.
    u8 hsPartial[MSG_HS_MAX_RECORD_BYTES];
    u32 hsPartialBytes = 0;

    u8* msgBuffer = nullptr;
    u32 msgBufferBytes = 0;
    TArray<u8> scratch;  // deciphered input of one receive

    MsgConnSink sink = nullptr;
    void* sinkContext = nullptr;
};

struct CMsgQueue {
    TList<CMsgConn> conns{LINK_OFFSET(CMsgConn, queueLink)};
    u32 lastFlush = 0;
    u32 intervalMs = 0;
};

// A connection of either side without the key exchange (the caller keys it).
CMsgConn* MsgConnCreateRole(ExeSocket* socket, i32 channelKey, const void* owner, bool server,
                            MsgConnCallback callback);
// The client's opening: key material from the seed, the public-value record handed out.
void MsgConnStartKeyExchange(CMsgConn* mc, u32 paramBytes, const void* params, u32 seedBytes, const void* seed);
// Hands bytes to the socket or the sink, unenciphered.
void MsgConnRaw(CMsgConn* mc, const void* data, u32 bytes);
// Switches to the enciphered mode with one stream state for both directions.
void MsgConnKeyed(CMsgConn* mc, const u8 sessionKey[MSG_KEY_BYTES]);
// Runs the parser over deciphered bytes; false on a receive error.
bool MsgConnParse(CMsgConn* mc, const u8* data, u32 bytes, void* userArg);
