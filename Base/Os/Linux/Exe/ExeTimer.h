// Timer procedures on the "ExeTimer" thread, and the idle procedures that the file workers
// call when they have nothing queued.
#pragma once

#include "Base/Rtl/Types.h"

struct PropContext;
struct ExeTimer;

// Returns the milliseconds until the next call (0 or 1: at once; -1: not until set again).
using TimerProc = i32 (*)(uintptr_t param);
// Called with (now in ms, worker number); returns the milliseconds until it wants to run
// again (0xFFFFFFFF: no wish).
using IdleProc = u32 (*)(u32 nowMs, u32 worker);

enum : u32 {
    TIMER_SET_NO_POSTPONE = 1,  // TimerSet: never move the timer later
    TIMER_DELETE_WAIT = 1,      // TimerDelete: wait until its procedure is not running
};

// Creates a timer, scheduled after firstDelay ms unless that is -1.
void TimerCreate(ExeTimer** timer, TimerProc proc, i32 firstDelay, uintptr_t param, PropContext* context);
void TimerSet(ExeTimer* timer, i32 delay, u32 flags);
// Hands the timer over for freeing; it is never called again, apart from a run in progress.
void TimerDelete(ExeTimer* timer, u32 flags);
void TimerShutdown(u32 timeoutMs);

void IdleProcAdd(IdleProc proc);
void IdleProcRemove(IdleProc proc);
// Makes a worker run the idle procedures soon, for one whose answer changed since its last
// call (it has work sooner than it said).
void IdleProcsWake();
u32 IdleProcsRun(u32 nowMs, u32 worker);
