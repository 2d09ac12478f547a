// The asynchronous I/O layer: one table of procedures filled by the back end, the wrappers
// that callers use, the exit event, error codes and counters.
#pragma once

#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Rtl/Types.h"

// Error codes of the layer.
enum : u32 {
    EXE_IO_ERROR_NONE = 0,
    EXE_IO_ERROR_NOT_FOUND = 2,
    EXE_IO_ERROR_FAILED = 3,  // path or other failure
    EXE_IO_ERROR_ACCESS = 4,  // access denied or already exists
    EXE_IO_ERROR_SHARING = 5,
};

// Counters.
enum : u32 {
    EXE_IOPERF_THREADS_RUNNING = 1,
    EXE_IOPERF_THREADS_STARTED = 2,
    EXE_IOPERF_LOOKUPS_RUNNING = 14,
    EXE_IOPERF_LOOKUPS_STARTED = 15,
    NUM_IOPERF_COUNTERS = 17,
};

// Operation kinds as the notify procedure sees them.
enum : u32 {
    EXE_IO_OP_FLUSH = 0,  // set size and flush
    EXE_IO_OP_READ = 1,
    EXE_IO_OP_NOTIFY = 2,  // marker: runs after every earlier operation of the file
    EXE_IO_OP_WRITE = 3,
};

// Open flags of ExeFileOpen.
enum : u32 {
    EXE_FILE_OPEN_WRITE = 1,      // must be writable; created when missing
    EXE_FILE_OPEN_NO_CREATE = 4,  // never create
    EXE_FILE_OPEN_READ_ONLY = 8,  // read only, shared for reading
};

// Read and write flags.
enum : u32 {
    EXE_IO_FLAG_NOTIFY = 1,  // call the notify procedure when done
    EXE_IO_FLAG_SYNC = 2,    // run at once on the calling thread; no key, no notification
};

constexpr u64 IO_FILE_DONT_TRUNCATE = ~(u64)0;

// Share values of the raw open (access and creation are those of OsCreateFile).
enum : u32 {
    EXE_SHARE_READ = 1,
    EXE_SHARE_WRITE = 2,
};

struct ExeFile;
using HExeFile = ExeFile*;

// An operation as its notify procedure sees it. For reads and writes, result is 0 or the
// layer's error code of the failure (sysError the system's code) and bytesDone the bytes
// transferred; a read past the end of the file succeeds with the rest of the buffer zeroed.
struct ExeIoOp {
    uintptr_t param;
    u32 key;
    u32 result;
    u32 sysError;
    u64 offset;  // the size to set for a flush (IO_FILE_DONT_TRUNCATE keeps it)
    void* buffer;
    u32 bytes;
    u32 bytesDone;
};

using ExeFileNotifyProc = void (*)(HExeFile file, u32 kind, ExeIoOp* op, uintptr_t* fileParam);

// Socket side of the table (filled by the socket back end). A connection's socket is the
// handle its notify procedure receives with kind 1; everything the caller learns about it
// arrives as notify calls on the socket thread "W9xSock", one at a time, and never after
// kind 0 or kind 2 of that connection.
struct ExeSocket;
struct NetAddress;
// Returns non-zero to keep the connection, 0 to end it.
using ExeSocketNotifyProc = u32 (*)(ExeSocket* socket, u32 kind, void* record, u32* userWord);

enum : u32 {
    EXE_SOCKET_CONNECT_FAILED = 0,  // socket null, ExeSocketConnectRec
    EXE_SOCKET_CONNECTED = 1,       // ExeSocketConnectRec
    EXE_SOCKET_DISCONNECTED = 2,    // no record
    EXE_SOCKET_RECEIVED = 4,        // ExeSocketRecvRec
    EXE_SOCKET_SEND_NOTICE = 5,     // ExeSocketNoticeRec
};

// What ExeSocketConnect returns while the connect runs on (the system's word for it).
constexpr u32 EXE_SOCKET_WOULD_BLOCK = 10035;
constexpr u32 EXE_SOCKET_BUFFER_BYTES = 65535;  // what callers pass for both buffer sizes
constexpr u32 EXE_SOCKET_RECV_BYTES = 2920;     // the receive buffer of a connection
// Unsent bytes beyond this make a connection count as lost.
constexpr u32 EXE_SOCKET_MAX_UNSENT = 16u << 20;

struct ExeSocketConnectRec {
    uintptr_t param;
    u32 zero;
    u8 reserved[24];
    u8 peer[24];  // the peer's NetAddress; zero when not connected
    u32 firstByte;  // first byte of the connect's initial data, 0 when none
};

struct ExeSocketRecvRec {
    u32 zero0;
    u32 zero1;
    u8* data;
    u32 bytes;     // available
    u32 consumed;  // set by the procedure: bytes taken from the front
};

struct ExeSocketNoticeRec {
    uintptr_t param;
    u32 zero0;
    const void* data;
    u32 bytes;
    u32 zero1;
};

struct ExeIoOps {
    void (*signalExit)();
    void (*waitForExit)();
    void (*initialize)();
    void (*destroy)(u32 timeoutMs);
    void (*sleep)(u32 ms);
    void (*notImplemented)();
    void* (*alloc)(size_t bytes);
    void (*free)(void* block);
    HExeFile (*fileOpen)(const char16_t* path, ExeFileNotifyProc notify, u32* error, u32 flags,
                         uintptr_t param, u64* size, u64* time);
    HExeFile (*fileOpenRaw)(const char16_t* path, ExeFileNotifyProc notify, u32* error, u32 access,
                            u32 disposition, u32 share, u32 attributes, uintptr_t param, u64* size,
                            u64* time);
    void (*fileClose)(HExeFile file, u64 size);
    u32 (*fileRead)(HExeFile file, u64 offset, void* buffer, u32 bytes, u32 flags, uintptr_t param);
    u32 (*fileWrite)(HExeFile file, u64 offset, const void* buffer, u32 bytes, u32 flags, uintptr_t param);
    u32 (*fileFlush)(HExeFile file, u64 size, u32 notify, uintptr_t param);
    u32 (*spare14)();
    u32 (*wait)(HExeFile file, u32 key, u32 timeoutMs);
    u32 (*fileNotify)(HExeFile file, u32 notify, uintptr_t param);
    void (*fileSetTime)(HExeFile file, u64 fileTime);
    u32 (*socketConnect)(u32* connId, const NetAddress* addr, ExeSocketNotifyProc notify, u32 reserved,
                         uintptr_t param, const void* data, u32 dataBytes, u32 reserved2, u32 reserved3,
                         u32 sendBufferBytes, u32 recvBufferBytes);
    void (*socketConnectCancel)(ExeSocketNotifyProc notify, u32 connId);
    u32 (*socketSend)(ExeSocket* socket, const void* data, u32 bytes);
    u32 (*socketSendNotice)(ExeSocket* socket, const void* data, u32 bytes, uintptr_t param);
    void (*socketShutdown)(ExeSocket* socket, u32 notify);
    void (*socketClose)(ExeSocket* socket);
    void (*socketSetNotifyProc)(ExeSocket* socket, ExeSocketNotifyProc notify);
    void (*spare25)();
    void (*socketSetNagle)(ExeSocket* socket, u32 nagle);
    u32 (*spare27)();
    void (*spare28)();
    void (*spare29)();
};

// The socket slots that a socket back end fills, in one list (socket<Name> for each Name): the
// back end names its procedures after the slots, and one that serves the sockets alone over
// another's file slots saves and restores exactly these.
#define EXE_IO_SOCKET_SLOTS(SLOT) \
    SLOT(Connect) SLOT(ConnectCancel) SLOT(Send) SLOT(SendNotice) SLOT(Shutdown) SLOT(Close) SLOT(SetNagle)

// The table (for the back ends; callers use the wrappers).
ExeIoOps* ExeIoGetOps();

void ExeIoSignalExit();
void ExeIoWaitForExit();
void ExeIoInitialize();
// Makes sure that ExeIoShutdown runs at process exit (every platform thread's starter calls it).
void ExeIoEnsureExitHandler();
void ExeIoShutdown();
void ExeSleep(u32 ms);

HExeFile ExeFileOpen(const char16_t* fullPath, ExeFileNotifyProc notify, u32* error, u32 flags,
                     uintptr_t param, u64* size, u64* time);
HExeFile ExeFileOpenRaw(const char16_t* path, ExeFileNotifyProc notify, u32* error, u32 access,
                        u32 disposition, u32 share, u32 attributes, uintptr_t param, u64* size, u64* time);
void ExeFileClose(HExeFile file, u64 size);
// Queued: the operation's key. With EXE_IO_FLAG_SYNC: 0 on success, else the mapped error
// (a read past the end of the file succeeds, the rest of the buffer zero-filled).
u32 ExeFileRead(HExeFile file, u64 offset, void* buffer, u32 bytes, u32 flags, uintptr_t param);
u32 ExeFileWrite(HExeFile file, u64 offset, const void* buffer, u32 bytes, u32 flags, uintptr_t param);
u32 ExeFileFlush(HExeFile file, u64 size, u32 notify, uintptr_t param);
u32 ExeIoWait(HExeFile file, u32 key, u32 timeoutMs);
u32 ExeFileNotify(HExeFile file, u32 notify, uintptr_t param);
void ExeFileSetTime(HExeFile file, u64 fileTime);
bool ExeFileDelete(const char16_t* path);

// Sockets (see the kinds above). ExeSocketConnect returns 0 or EXE_SOCKET_WOULD_BLOCK
// while the connect goes on, or the system error of a connect refused at once; in every case
// the outcome arrives as kind 1 or kind 0 from the socket thread.
u32 ExeSocketConnect(u32* connId, const NetAddress* addr, ExeSocketNotifyProc notify, u32 reserved,
                     uintptr_t param, const void* data, u32 dataBytes, u32 reserved2, u32 reserved3,
                     u32 sendBufferBytes, u32 recvBufferBytes);
void ExeSocketConnectCancel(ExeSocketNotifyProc notify, u32 connId);
// 0 when the socket is disconnected (or was lost with this call), else 1.
u32 ExeSocketSend(ExeSocket* socket, const void* data, u32 bytes);
u32 ExeSocketSendNotice(ExeSocket* socket, const void* data, u32 bytes, uintptr_t param);
void ExeSocketShutdown(ExeSocket* socket, u32 notify);
void ExeSocketClose(ExeSocket* socket);
void ExeSocketSetNagle(ExeSocket* socket, u32 nagle);

i32 ExeIoGetCounter(u32 id);
void ExeIoCounterAdd(u32 id, i32 delta);
// The layer's code for a system error (errno); unexpected ones are logged.
u32 ExeIoMapError(int sysError);
u32 ExeIoLastError();
// Takes the active window out of the way of a report's message box or dialog: a topmost popup
// of the program's loses the topmost state and is hidden in place (OsWindowHideTopmost); true
// when one was. False at once when the program has no windows.
bool ExeHideTopmostWindow();

// The wait-check slot: a thread whose value is non-zero must not wait in TimerDelete.
u32 ExeIoGetWaitCheck();
void ExeIoSetWaitCheck(u32 value);

// Shutdown time-out of every shutdown step (ms; infinite unless changed).
void ExeIoSetShutdownTimeout(u32 ms);
