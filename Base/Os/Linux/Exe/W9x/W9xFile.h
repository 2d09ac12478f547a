// The file back end of the I/O table: two worker threads run queued file operations in
// queue order and call the idle procedures when nothing is queued. A thread that waits for an
// operation without a time-out runs that file's pending operations without notification up
// to it itself, in the same order. An operation that notifies wakes a worker at once; one
// that does not is left for about a millisecond to a thread that may wait for it, before a
// worker takes it. Hand-offs spin briefly before they sleep, and a wake-up system call
// is made only for a thread that sleeps.
#pragma once

#include "Base/Os/Linux/Exe/ExeIo.h"

// Fills the file, wait, exit and memory slots of the table.
void W9xFillOps(ExeIoOps* ops);
// Wakes a worker (a new idle procedure wants its first call).
void W9xWakeWorker();

// Test hook, called before every system call of the back end on a file. It may delay the
// call, make it fail with a system error, cap the bytes it moves (a short read or write;
// the back end goes on with the rest), or skip it while reporting success (a write so
// skipped is lost, as on a machine that loses power before the data reach the disk).
// A hook that journals what each write overwrites (by reading call.fd) and forgets the
// journal at every completed flush can put a file back to its state at the last flush.
enum : u32 {
    EXE_HOOK_OPEN = 0,
    EXE_HOOK_READ = 1,
    EXE_HOOK_WRITE = 2,
    EXE_HOOK_FLUSH = 3,     // fsync
    EXE_HOOK_TRUNCATE = 4,  // set the size (offset = the size)
    EXE_HOOK_FLUSHED = 5,   // after a successful fsync; faults are ignored
};
struct ExeIoHookCall {
    u32 op;
    int fd;            // -1 for EXE_HOOK_OPEN
    const char* path;  // the system path of the file
    u64 offset;
    const void* buffer;
    u32 bytes;
};
struct ExeIoHookFault {
    int error;     // fail the call with this system error (0 = none)
    u32 maxBytes;  // move at most this many bytes (reads and writes)
    u32 delayMs;   // sleep before the call
    bool skip;     // do not make the call; report it as done
};
using ExeIoHookProc = void (*)(void* context, const ExeIoHookCall& call, ExeIoHookFault* fault);
// Once this returns, no call of the hook it replaces is still running, so the old context may
// be destroyed; a hook must not call it.
void ExeFileSetTestHook(ExeIoHookProc proc, void* context);

// Called after a write failed because the disk is full (after the write's completion was
// delivered). The default tells the user "Disk full!", runs the quick-exit procedure and
// ends the process with exit code 1.
void ExeFileSetDiskFullProc(void (*proc)());
// The file layer's quick-exit routine, run before the process ends on a full disk.
void ExeFileSetQuickExitProc(void (*proc)());
