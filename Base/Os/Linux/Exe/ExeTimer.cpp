/*
 * Runs timer procedures one at a time on a single thread, in order of due time, and keeps the list
 * of idle procedures that the file workers call. TimerCreate and TimerSet put timers into a binary
 * heap and wake the thread when the earliest one changes; the thread sleeps until the root is due,
 * runs it without the lock and requeues it by its answer. Deleted timers go through a separate
 * list, which the thread empties between runs. Before TimerShutdown, timers must have been deleted
 * and idle procedures removed.
 */
#include "Base/Os/Linux/Exe/ExeTimer.h"

#include <atomic>
#include <vector>

#include "Base/Os/Linux/Exe/ExeEvent.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Exe/ExeThread.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/Exe/W9x/W9xFile.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Os/Linux/OsTls.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

struct ExeTimer {
    // Kept up to date by Place, so that Remove finds the timer in the heap without a search.
    i32 heapIndex;  // -1 when not queued
    u32 due;
    TimerProc proc;
    uintptr_t param;
    PropContext* context;
    ExeTimer* deleteNext;
    bool deleteLinked;
    bool warned;
    bool setWhileRunning;  // TimerSet was called while its procedure ran
};

namespace {

constexpr i32 NEGATIVE_DELAY_MS = 120000;

// Guards the heap, the delete list, s_currentTimer and the thread handle. It is not held while a
// timer procedure runs.
CCritSect s_timerLock;
std::vector<ExeTimer*> s_timerProcs;  // a binary heap ordered by due time
ExeTimer* s_deleteHead;
// Points at the link to fill next: the head when the list is empty, else the last timer's
// deleteNext.
ExeTimer** s_deleteTail = &s_deleteHead;
std::atomic<TimerProc> s_currentProc{nullptr};
ExeTimer* s_currentTimer;
CEvent* s_wakeEvent;
HThread s_timerThread;
std::atomic<bool> s_running{false};

CCritSect s_idleLock;
std::vector<IdleProc> s_idleProcs;

bool Earlier(const ExeTimer* a, const ExeTimer* b) {
    // The signed difference stays right across the clock's wrap: 0xFFFFFFF0 is earlier than 0x10,
    // as the difference is -32. Due times must lie less than 2^31 ms apart.
    return (i32)(a->due - b->due) < 0;
}

void Place(u32 index, ExeTimer* timer) {
    s_timerProcs[index] = timer;
    timer->heapIndex = (i32)index;
}

// Moves later parents down into the gap and writes the timer once, at its final place.
void SiftUp(u32 index) {
    ExeTimer* timer = s_timerProcs[index];
    while (index) {
        u32 parent = (index - 1) / 2;
        if (!Earlier(timer, s_timerProcs[parent]))
            break;
        Place(index, s_timerProcs[parent]);
        index = parent;
    }
    Place(index, timer);
}

void SiftDown(u32 index) {
    ExeTimer* timer = s_timerProcs[index];
    u32 count = (u32)s_timerProcs.size();
    for (;;) {
        u32 child = index * 2 + 1;
        if (child >= count)
            break;
        // Takes the earlier of the two children; moving up the later one would put it above an
        // earlier sibling.
        if (child + 1 < count && Earlier(s_timerProcs[child + 1], s_timerProcs[child]))
            ++child;
        if (!Earlier(s_timerProcs[child], timer))
            break;
        Place(index, s_timerProcs[child]);
        index = child;
    }
    Place(index, timer);
}

void Insert(ExeTimer* timer) {
    s_timerProcs.push_back(timer);
    SiftUp((u32)s_timerProcs.size() - 1);
}

void Remove(ExeTimer* timer) {
    if (timer->heapIndex < 0)
        return;
    u32 index = (u32)timer->heapIndex;
    ExeTimer* last = s_timerProcs.back();
    s_timerProcs.pop_back();
    timer->heapIndex = -1;
    if (last != timer) {
        Place(index, last);
        // The timer moved in comes from the end of the heap, perhaps from another branch, so it
        // may be earlier than its new parent or later than its children. SiftUp may move it, hence
        // the fresh heapIndex for SiftDown.
        SiftUp(index);
        SiftDown((u32)last->heapIndex);
    }
}

bool IsEarliest(const ExeTimer* timer) {
    return !s_timerProcs.empty() && s_timerProcs[0] == timer;
}

// Callers deal with -1 first, as it means not queued. Other negative delays are logged once per
// timer and become two minutes, which keeps a bad value from making the thread spin.
i32 CheckDelay(ExeTimer* timer, i32 delay) {
    if (delay >= 0)
        return delay;
    if (!timer->warned) {
        LogMsg(2, "ExeTimer: negative sleep from %p", (void*)timer->proc);
        timer->warned = true;
    }
    return NEGATIVE_DELAY_MS;
}

// Under the timer lock.
void FreeDeleted() {
    while (ExeTimer* timer = s_deleteHead) {
        s_deleteHead = timer->deleteNext;
        // A deleted timer may still be queued, or may have been requeued after its last run, so it
        // must leave the heap before its memory goes.
        Remove(timer);
        MemFree(timer);
    }
    s_deleteTail = &s_deleteHead;
}

u32 TimerThreadProc(ThreadRec*) {
    s_timerLock.Enter();
    while (s_running.load(std::memory_order_acquire)) {
        u32 now = ExeTimeGetMs();
        FreeDeleted();
        u32 wait = EXE_WAIT_INFINITE;
        if (!s_timerProcs.empty()) {
            ExeTimer* timer = s_timerProcs[0];
            i32 until = (i32)(timer->due - now);
            if (until > 0) {
                wait = (u32)until;
            } else {
                // Taken out before the run, so a TimerSet made meanwhile finds it unqueued and can
                // insert it afresh.
                Remove(timer);
                timer->setWhileRunning = false;
                s_currentTimer = timer;
                s_currentProc.store(timer->proc, std::memory_order_release);
                // Without the lock the procedure can itself create, set or delete timers, and
                // other threads are not held up by a long run.
                s_timerLock.Leave();
                PropContextSet(timer->context);
                i32 result = timer->proc(timer->param);
                PropContextSet(nullptr);
                s_currentProc.store(nullptr, std::memory_order_release);
                s_timerLock.Enter();
                s_currentTimer = nullptr;
                // Read again so that the delay counts from the end of the run: a procedure that
                // starts at 1,000, takes 30 ms and returns 100 is due at 1,130.
                now = ExeTimeGetMs();
                if (result != -1) {
                    u32 due = now + (u32)CheckDelay(timer, result);
                    if (!timer->setWhileRunning) {
                        timer->due = due;
                        Insert(timer);
                    } else if (timer->heapIndex >= 0 && (i32)(due - timer->due) < 0) {
                        // After a TimerSet during the run, the returned delay can only bring the
                        // timer forward: set for 1,500, an answer meaning 1,200 moves it and one
                        // meaning 1,800 does not. If that TimerSet left it unqueued, it stays so.
                        Remove(timer);
                        timer->due = due;
                        Insert(timer);
                    }
                }
                continue;
            }
        }
        CEvent* wake = s_wakeEvent;
        s_timerLock.Leave();
        wake->Wait(wait);
        s_timerLock.Enter();
    }
    s_timerLock.Leave();
    return 0;
}

}  // namespace

void TimerCreate(ExeTimer** out, TimerProc proc, i32 firstDelay, uintptr_t param, PropContext* context) {
    ASSERT(out);
    ASSERT(proc);
    ExeTimer* timer = (ExeTimer*)MEMALLOC(sizeof(ExeTimer), MEM_FLAG_ZERO);
    timer->heapIndex = -1;
    timer->proc = proc;
    timer->param = param;
    timer->context = context;
    timer->due = ExeTimeGetMs() + (u32)firstDelay;
    *out = timer;

    ExeIoEnsureExitHandler();
    CCritSectScope lock(&s_timerLock);
    // The thread starts with the first timer, and again with the first one created after a
    // TimerShutdown.
    if (!s_timerThread) {
        s_running.store(true, std::memory_order_release);
        if (!s_wakeEvent)
            s_wakeEvent = new CEvent(false);
        s_timerThread = ThreadCreate(TimerThreadProc, nullptr, u"ExeTimer");
    }
    if (firstDelay != -1)
        Insert(timer);
    // A timer that is not the earliest needs no wake-up, since the thread already wakes for an
    // earlier one.
    if (IsEarliest(timer))
        s_wakeEvent->Set();
}

void TimerSet(ExeTimer* timer, i32 delay, u32 flags) {
    ASSERT(timer);
    CCritSectScope lock(&s_timerLock);
    if (timer == s_currentTimer)
        timer->setWhileRunning = true;
    if (delay == -1) {
        // Unqueueing would postpone the timer for ever, so with TIMER_SET_NO_POSTPONE a delay of
        // -1 leaves the schedule alone.
        if (!(flags & TIMER_SET_NO_POSTPONE))
            Remove(timer);
        return;
    }
    delay = CheckDelay(timer, delay);
    u32 due = ExeTimeGetMs() + (u32)delay;
    if (timer->heapIndex < 0) {
        timer->due = due;
        Insert(timer);
    } else if (!(flags & TIMER_SET_NO_POSTPONE) || (i32)(due - timer->due) <= 0) {
        if (due != timer->due) {
            Remove(timer);
            timer->due = due;
            Insert(timer);
        }
    }
    if (IsEarliest(timer) && s_wakeEvent)
        s_wakeEvent->Set();
}

// Only links the timer for freeing, without waking the thread. The caller must not use it
// afterwards or delete it twice.
void TimerDelete(ExeTimer* timer, u32 flags) {
    ASSERT(timer);
    TimerProc proc;  // the timer may be freed as soon as it is in the list
    {
        CCritSectScope lock(&s_timerLock);
        proc = timer->proc;
        ASSERTMSG(!timer->deleteLinked, "!timer->deleteLink.IsLinked()");
        timer->deleteLinked = true;
        timer->deleteNext = nullptr;
        *s_deleteTail = timer;
        s_deleteTail = &timer->deleteNext;
    }
    if (flags & TIMER_DELETE_WAIT) {
        ASSERTMSG(!ExeIoGetWaitCheck(), "AssertCanWait");
        // Compares procedures, not timers, so it also waits for another timer that shares this
        // one. A procedure must not wait for itself in this way: the loop would never end.
        while (s_currentProc.load(std::memory_order_acquire) == proc)
            ExeSleep(1);
    }
}

void TimerShutdown(u32 timeoutMs) {
    HThread thread;
    {
        CCritSectScope lock(&s_timerLock);
        s_running.store(false, std::memory_order_release);
        thread = s_timerThread;
        // Taken over under the lock, so a second call finds no thread to wait for.
        s_timerThread = nullptr;
        if (thread)
            s_wakeEvent->Set();
    }
    if (thread) {
        ThreadWait(thread, timeoutMs);
        ThreadClose(thread);
    }
    CCritSectScope lock(&s_timerLock);
    FreeDeleted();
    ASSERTMSG(s_timerProcs.empty(), "!s_timerProcs.Root()");
    CCritSectScope idle(&s_idleLock);
    ASSERTMSG(s_idleProcs.empty(), "!s_idleProcs.Count()");
}

void IdleProcAdd(IdleProc proc) {
    ExeIoInitialize();
    {
        CCritSectScope lock(&s_idleLock);
        s_idleProcs.push_back(proc);
    }
    // Workers with nothing to do sleep until woken; the new procedure wants its first call.
    W9xWakeWorker();
}

void IdleProcsWake() {
    W9xWakeWorker();
}

void IdleProcRemove(IdleProc proc) {
    CCritSectScope lock(&s_idleLock);
    for (size_t i = 0; i < s_idleProcs.size(); ++i) {
        if (s_idleProcs[i] == proc) {
            // The last entry fills the gap, so the order of the calls is not kept. Only the first
            // match goes; a procedure added twice needs two removals.
            s_idleProcs[i] = s_idleProcs.back();
            s_idleProcs.pop_back();
            return;
        }
    }
}

// Works on a copy, so procedures run without s_idleLock and may add or remove entries. One removed
// during the pass can therefore still be called from the copy.
u32 IdleProcsRun(u32 nowMs, u32 worker) {
    PropContextSet(nullptr);
    IdleProc procs[64];
    std::vector<IdleProc> many;
    u32 count;
    {
        CCritSectScope lock(&s_idleLock);
        count = (u32)s_idleProcs.size();
        if (count <= ArrSize(procs))
            for (u32 i = 0; i < count; ++i)
                procs[i] = s_idleProcs[i];
        else
            many = s_idleProcs;
    }
    IdleProc* list = count <= ArrSize(procs) ? procs : many.data();
    ExeIoSetWaitCheck(0);
    // Stays at this value when the list is empty. A 0 from any procedure makes the file worker run
    // them all again before it looks at its queue.
    u32 smallest = 0xFFFFFFFF;
    for (u32 i = 0; i < count; ++i) {
        u32 answer = list[i](nowMs, worker);
        if (answer < smallest)
            smallest = answer;
    }
    ExeIoSetWaitCheck(1);
    PropContextSet(nullptr);
    return smallest;
}
