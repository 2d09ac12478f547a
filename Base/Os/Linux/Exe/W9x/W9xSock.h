// The socket back end of the I/O table: non-blocking TCP connections driven by one thread,
// "W9xSock", on epoll with an eventfd for posted work. Every notification of a connection
// (connected or failed, bytes received, send notices, closed) is a call of its notify
// procedure on that thread.
#pragma once

#include "Base/Os/Linux/Exe/ExeIo.h"

// Fills the socket slots of the table (connect, cancel, send, send with notice, shut down,
// close, no-delay).
void W9xSockFillOps(ExeIoOps* ops);
// Stops the socket thread (the back end's destroy); connections left open stay owned by
// their callers, connects still under way end with it (their records freed, no notification).
// A later connect starts the thread again.
void W9xSockShutdown();

// Test hook, called before the system calls of the back end on a connection. It may make the
// call fail with a system error, cap the bytes it moves, or delay a connect (the connect is
// made that much later on the socket thread, so a cancel can overtake it).
enum : u32 {
    EXE_SOCK_HOOK_CONNECT = 0,
    EXE_SOCK_HOOK_RECV = 1,
    EXE_SOCK_HOOK_SEND = 2,
};
struct ExeSockHookCall {
    u32 op;
    u32 connId;
    u32 bytes;  // asked for (recv, send)
};
struct ExeSockHookFault {
    int error;     // fail the call with this system error (0 = none)
    u32 maxBytes;  // move at most this many bytes (recv, send); 0 = no cap
    u32 delayMs;   // connect: make the system call this much later
};
using ExeSockHookProc = void (*)(void* context, const ExeSockHookCall& call, ExeSockHookFault* fault);
void ExeSocketSetTestHook(ExeSockHookProc proc, void* context);
// The id the next connect takes (for tests of the id wrap); 0 is skipped.
void ExeSocketSetNextConnId(u32 id);
// Records still allocated (connections not yet closed), for leak checks in tests.
u32 ExeSocketLiveCount();
