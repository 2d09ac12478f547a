/*
 * Routes file, socket, sleep and exit calls through one table of procedures, built on first use
 * and shared by the whole process. Opening a file or starting a connection also starts the layer
 * and registers the exit handler, so the calls that take a handle or a socket do not start it
 * themselves. Shutdown runs through the back end and the timer, address and thread modules in a
 * fixed order, and is skipped in a forked child. The counters, the error mapping and the
 * per-thread wait-check value work without the table.
 */
#include "Base/Os/Linux/Exe/ExeIo.h"

#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/ExeThread.h"
#include "Base/Os/Linux/Exe/ExeTimer.h"
#include "Base/Os/Linux/Exe/W9x/W9xFile.h"
#include "Base/Os/Linux/Exe/W9x/W9xSock.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"

namespace {

std::atomic<i32> s_counters[NUM_IOPERF_COUNTERS];
// Holds 1 until the first exchange takes it, so a single caller registers the handler even when
// several threads race.
std::atomic<u32> s_exitHandlerOnce{1};
// The process that registered the exit handler and so started the platform's threads.
std::atomic<pid_t> s_exitHandlerPid{0};
std::atomic<u32> s_shutdownTimeout{0xFFFFFFFF};
thread_local u32 s_tlsFailWaitCall;

// Lives as long as the process, like the threads it guards the start of.
CCritSect& InitLock() {
    // Built on first use, so a caller does not depend on the order in which static objects of
    // different files are constructed.
    static CCritSect* s_lock = new CCritSect;
    return *s_lock;
}

void SocketSetNotifyProc(ExeSocket*, ExeSocketNotifyProc) {
    ErrAssert("SocketSetNotifyProc", __FILE__, __LINE__);
}
void DoNothing() {}
u32 ReturnZero() {
    return 0;
}

// Fills the table once. The static starts zeroed, which is what the assertion relies on: a second
// run would find initialize already set. The slots assigned here come after both back ends, so
// they win over whatever those put there.
ExeIoOps* BuildOps() {
    static ExeIoOps s_api;
    ASSERTMSG(!s_api.initialize, "!s_api.initialize");
    W9xFillOps(&s_api);
    W9xSockFillOps(&s_api);
    s_api.socketSetNotifyProc = SocketSetNotifyProc;
    s_api.spare25 = DoNothing;
    s_api.spare27 = ReturnZero;
    s_api.spare28 = DoNothing;
    s_api.spare29 = DoNothing;
    return &s_api;
}

// The first call builds the table, and the language makes other threads wait until it is complete.
// A static constructor elsewhere may therefore call in before this file's own startup line has
// run.
ExeIoOps& Api() {
    static ExeIoOps* s_ops = BuildOps();
    return *s_ops;
}

// Filled before the main body starts.
[[maybe_unused]] ExeIoOps* s_startup = ExeIoGetOps();

}  // namespace

ExeIoOps* ExeIoGetOps() {
    return &Api();
}

void ExeIoSignalExit() {
    Api().signalExit();
}

void ExeIoWaitForExit() {
    Api().waitForExit();
}

void ExeIoEnsureExitHandler() {
    if (s_exitHandlerOnce.exchange(0) == 1) {
        // Stored before the handler is registered, so the handler finds its owner.
        s_exitHandlerPid.store(getpid());
        std::atexit(ExeIoShutdown);
    }
}

// Runs on every open and connect, so the back end's initialize has to accept repeated calls; the
// lock keeps two of them from overlapping. The exit handler comes first, so it is in place before
// initialize can start anything.
void ExeIoInitialize() {
    ExeIoEnsureExitHandler();
    CCritSectScope lock(&InitLock());
    Api().initialize();
}

void ExeIoShutdown() {
    // A forked child inherits the handler but none of the threads it would stop and wait
    // for (a child that exits, as in a death test, would wait forever).
    const pid_t owner = s_exitHandlerPid.load();
    // An owner of 0 means that no handler was registered, and the shutdown then goes ahead as it
    // does in the owner itself.
    if (owner && owner != getpid())
        return;
    u32 timeout = s_shutdownTimeout.load();
    // ExeMain calls this directly and the exit handler can call it again, so each step must cope
    // with a second run. Each step gets the full time-out, not a share of what the earlier ones
    // left.
    Api().destroy(timeout);
    TimerShutdown(timeout);
    ExeAddrShutdown(timeout);
    ThreadShutdown(timeout);
}

void ExeSleep(u32 ms) {
    Api().sleep(ms);
}

HExeFile ExeFileOpen(const char16_t* fullPath, ExeFileNotifyProc notify, u32* error, u32 flags,
                     uintptr_t param, u64* size, u64* time) {
    ASSERT(fullPath);
    ASSERTMSG(notify, "notifyProc");
    ASSERT(error);
    // Paths may come from settings, the command line or a server: an over-long or relative one
    // is refused, not trusted.
    char16_t temp[OS_MAX_PATH];
    // The path must survive conversion into the fixed buffer and still compare equal to what was
    // passed in. The buffer serves this check alone: the back end receives the caller's own
    // string. A refusal comes before the layer is started and leaves size and time unwritten.
    if (!PathFromString(temp, fullPath, ArrSize(temp)) || !PathEqualFolded(fullPath, temp)) {
        LogMsg(2, "File open refused: a path of %u characters is not a full path that fits", StrLen(fullPath));
        *error = EXE_IO_ERROR_FAILED;
        return nullptr;
    }
    ExeIoInitialize();
    return Api().fileOpen(fullPath, notify, error, flags, param, size, time);
}

// Passes the path on without the full-path check of ExeFileOpen, so a caller with a path from
// outside has to check it first.
HExeFile ExeFileOpenRaw(const char16_t* path, ExeFileNotifyProc notify, u32* error, u32 access,
                        u32 disposition, u32 share, u32 attributes, uintptr_t param, u64* size, u64* time) {
    ExeIoInitialize();
    return Api().fileOpenRaw(path, notify, error, access, disposition, share, attributes, param, size, time);
}

void ExeFileClose(HExeFile file, u64 size) {
    ASSERT(file);
    Api().fileClose(file, size);
}

// A zero-byte transfer is a caller's error here, not an empty success. The result is a key or an
// error code depending on flags, so read it with the same flags in mind.
u32 ExeFileRead(HExeFile file, u64 offset, void* buffer, u32 bytes, u32 flags, uintptr_t param) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    return Api().fileRead(file, offset, buffer, bytes, flags, param);
}

u32 ExeFileWrite(HExeFile file, u64 offset, const void* buffer, u32 bytes, u32 flags, uintptr_t param) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    return Api().fileWrite(file, offset, buffer, bytes, flags, param);
}

u32 ExeFileFlush(HExeFile file, u64 size, u32 notify, uintptr_t param) {
    return Api().fileFlush(file, size, notify, param);
}

u32 ExeIoWait(HExeFile file, u32 key, u32 timeoutMs) {
    return Api().wait(file, key, timeoutMs);
}

u32 ExeFileNotify(HExeFile file, u32 notify, uintptr_t param) {
    return Api().fileNotify(file, notify, param);
}

void ExeFileSetTime(HExeFile file, u64 fileTime) {
    Api().fileSetTime(file, fileTime);
}

// Goes straight to the path library, so it needs no started layer and takes no place in the queue
// of a file's operations.
bool ExeFileDelete(const char16_t* path) {
    return PathDeleteFile(path);
}

u32 ExeSocketConnect(u32* connId, const NetAddress* addr, ExeSocketNotifyProc notify, u32 reserved,
                     uintptr_t param, const void* data, u32 dataBytes, u32 reserved2, u32 reserved3,
                     u32 sendBufferBytes, u32 recvBufferBytes) {
    ExeIoInitialize();
    return Api().socketConnect(connId, addr, notify, reserved, param, data, dataBytes, reserved2, reserved3,
                               sendBufferBytes, recvBufferBytes);
}

void ExeSocketConnectCancel(ExeSocketNotifyProc notify, u32 connId) {
    Api().socketConnectCancel(notify, connId);
}

u32 ExeSocketSend(ExeSocket* socket, const void* data, u32 bytes) {
    return Api().socketSend(socket, data, bytes);
}

u32 ExeSocketSendNotice(ExeSocket* socket, const void* data, u32 bytes, uintptr_t param) {
    return Api().socketSendNotice(socket, data, bytes, param);
}

void ExeSocketShutdown(ExeSocket* socket, u32 notify) {
    Api().socketShutdown(socket, notify);
}

void ExeSocketClose(ExeSocket* socket) {
    Api().socketClose(socket);
}

void ExeSocketSetNagle(ExeSocket* socket, u32 nagle) {
    Api().socketSetNagle(socket, nagle);
}

i32 ExeIoGetCounter(u32 id) {
    ASSERTMSG(id < NUM_IOPERF_COUNTERS, "id < NUM_IOPERF_COUNTERS");
    return s_counters[id].load();
}

// A negative delta counts down, and the addition is atomic, so threads need no lock. Valid ids run
// from 0 to 16.
void ExeIoCounterAdd(u32 id, i32 delta) {
    ASSERTMSG(id < NUM_IOPERF_COUNTERS, "id < NUM_IOPERF_COUNTERS");
    s_counters[id].fetch_add(delta);
}

u32 ExeIoMapError(int sysError) {
    switch (sysError) {
        case 0:
            return EXE_IO_ERROR_NONE;
        case ENOENT:
            return EXE_IO_ERROR_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case ENETUNREACH:
        case EHOSTUNREACH:
        case EINVAL:
            return EXE_IO_ERROR_FAILED;
        case EACCES:
        case EPERM:
        case EEXIST:
        case EROFS:
        case EISDIR:
            return EXE_IO_ERROR_ACCESS;
        // An unlisted code still comes back as a failure, never as 0. EBUSY, for example, is 16 on
        // Linux: it is logged as 0x10 and returned as EXE_IO_ERROR_FAILED.
        default:
            LogMsg(1, "Unexpected Win32 error [%#x]", (u32)sysError);
            return EXE_IO_ERROR_FAILED;
    }
}

// Call this straight after the failed system call on the same thread, since a later library call
// may overwrite errno.
u32 ExeIoLastError() {
    return ExeIoMapError(errno);
}

u32 ExeIoGetWaitCheck() {
    return s_tlsFailWaitCall;
}

void ExeIoSetWaitCheck(u32 value) {
    s_tlsFailWaitCall = value;
}

// Takes effect only if set before ExeIoShutdown reads it, which happens once at the start of its
// steps.
void ExeIoSetShutdownTimeout(u32 ms) {
    s_shutdownTimeout.store(ms);
}

bool ExeHideTopmostWindow() {
    return OsWindowHideTopmost();
}
