// Named worker threads, the list of running threads, and the watchdog.
#pragma once

#include "Base/Rtl/Types.h"

struct ThreadRec;
struct OsThread;
using HThread = OsThread*;
using ThreadProc = u32 (*)(ThreadRec* rec);

// One record per listed thread, alive while its procedure runs.
struct ThreadRec {
    ThreadRec* prev;
    ThreadRec* next;
    ThreadProc proc;
    HThread handle;
    void* data;  // given at creation, read by the procedure
    uintptr_t word;
    char16_t name[16];
    long tid;  // the kernel's thread id, once the thread runs
};

// Starts a listed thread; the caller owns the handle and closes it.
HThread ThreadCreate(ThreadProc proc, void* data, const char16_t* name);
// True when the thread has ended within the time-out (EXE_WAIT_INFINITE waits for ever).
bool ThreadWait(HThread thread, u32 timeoutMs);
void ThreadClose(HThread thread);
void ThreadWaitAndClose(HThread thread);
// Asks the system for a scheduling priority (-2..2, 15 = highest); a refusal is kept quietly.
void ThreadSetPriority(HThread thread, int priority);

constexpr u32 WATCHDOG_FLAG_KEYS = 1;  // the key chord may ask for a thread dump
void WatchdogSetFlags(u32 set, u32 clear);
// Stops the watchdog and reports threads that have not ended.
void ThreadShutdown(u32 timeoutMs);

// The dump of the listed threads, made with the thread-list lock held; the default is the
// crash reporter's thread dump (ErrCheckDeadlock).
using ThreadDumpProc = void (*)(ThreadRec* list);
void ThreadSetDumpProc(ThreadDumpProc proc);
// Whether the dump chord (Ctrl, Alt, Shift, D, L) is held; the window layer installs it.
using WatchdogKeysProc = bool (*)();
void WatchdogSetKeysProc(WatchdogKeysProc proc);
// How long ThreadShutdown waits for listed threads to end (10,000 ms unless changed).
void ThreadSetShutdownWaitMs(u32 ms);
// How often the watchdog looks at the key chord (5,000 ms unless changed).
void WatchdogSetPeriodMs(u32 ms);
// Whether the watchdog thread runs.
bool WatchdogIsRunning();
