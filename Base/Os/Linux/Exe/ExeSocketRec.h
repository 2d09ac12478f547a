// The records a socket notify procedure receives (ExeSocketNotifyProc's record argument), by
// notice kind.
#pragma once

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Rtl/Types.h"

enum : u32 {
    EXE_SOCKET_CONNECT_FAILED = 0,  // socket null; connect record
    EXE_SOCKET_CONNECTED = 1,       // connect record
    EXE_SOCKET_DISCONNECTED = 2,    // no record
    EXE_SOCKET_RECEIVED = 4,        // receive record
    EXE_SOCKET_SEND_NOTICE = 5,     // send-notice record
};

struct ExeSocketConnectRec {
    uintptr_t param;
    u32 zero;
    u8 zeros[24];
    NetAddress peer;  // zero when not connected
    u32 firstByte;    // first byte of the connect's initial data
};

struct ExeSocketRecvRec {
    u32 zero[2];
    const u8* buffer;
    u32 bytes;     // available
    u32 consumed;  // set by the procedure: bytes taken from the front
};

struct ExeSocketSendNoticeRec {
    uintptr_t param;
    u32 zero;
    const void* data;
    u32 bytes;
    u32 zero2;
};
