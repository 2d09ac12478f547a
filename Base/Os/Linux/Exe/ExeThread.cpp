/*
 * Starts named threads, keeps a linked list of those whose procedure has not finished, and runs a
 * watchdog thread that can dump that list. ThreadCreate links a record and passes it to
 * ThreadEntry, which runs the procedure, unlinks and frees the record, then signals the handle.
 * The handle outlives the record, so an owner can wait after the thread is gone. List links change
 * only under s_threadLock; the watchdog's start and stop are serialised by s_watchdogLock.
 * ThreadShutdown stops the watchdog first, then waits for the listed threads and dumps what is
 * left.
 */
#include "Base/Os/Linux/Exe/ExeThread.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Os/Linux/Exe/ExeEvent.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Os/Linux/OsTls.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

// A thread handle: shared by the thread and its owner, freed by whichever lets go last.
struct OsThread {
    pthread_t tid;
    CEvent done{true};
    // Starts at 2: one reference for ThreadEntry, one for the caller of ThreadCreate. An owner
    // that closes early therefore leaves the event intact for the thread to signal.
    std::atomic<int> refs{2};
};

namespace {

CCritSect s_threadLock;
ThreadRec* s_threads;  // newest first

std::atomic<u32> s_watchdogFlags{0};
std::atomic<bool> s_watchdogStarted{false};
std::atomic<bool> s_watchdogStop{false};
CEvent* s_watchdogWake;
pthread_t s_watchdogThread;
bool s_watchdogRunning;
CCritSect s_watchdogLock;

std::atomic<ThreadDumpProc> s_dumpProc{nullptr};
std::atomic<WatchdogKeysProc> s_keysProc{nullptr};
std::atomic<u32> s_shutdownWaitMs{10000};
std::atomic<u32> s_watchdogPeriodMs{5000};

void Release(OsThread* thread) {
    if (thread->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete thread;
}

// Runs with s_threadLock held by the caller, so the second walk meets exactly the records that the
// first one counted and the array cannot overflow.
void DefaultDump(ThreadRec* list) {
    u32 count = 0;
    for (ThreadRec* rec = list; rec; rec = rec->next)
        ++count;
    if (!count)
        return;
    ErrDumpThread* threads = (ErrDumpThread*)MEMALLOC(count * sizeof(ErrDumpThread), 0);
    u32 n = 0;
    // The id is read atomically because the thread stores it without the list lock; it is still 0
    // for a record whose thread has not got that far.
    for (ThreadRec* rec = list; rec; rec = rec->next)
        threads[n++] = {__atomic_load_n(&rec->tid, __ATOMIC_ACQUIRE), rec->name};
    ErrCheckDeadlock(threads, count);
    MemFree(threads);
}

void Dump(ThreadRec* list) {
    ThreadDumpProc proc = s_dumpProc.load(std::memory_order_acquire);
    (proc ? proc : DefaultDump)(list);
}

void* ThreadEntry(void* arg) {
    ThreadRec* rec = (ThreadRec*)arg;
    char name[16];
    u32 i = 0;
    // Linux limits a thread name to 15 characters and a terminating zero, and the call fails on
    // longer ones. Characters outside ASCII become '?'.
    for (; rec->name[i] && i < 15; ++i)
        name[i] = rec->name[i] < 0x80 ? (char)rec->name[i] : '?';
    name[i] = 0;
    pthread_setname_np(pthread_self(), name);
    __atomic_store_n(&rec->tid, (long)gettid(), __ATOMIC_RELEASE);
    ErrThreadInit();
    PropContextSet(nullptr);
    ExeIoCounterAdd(EXE_IOPERF_THREADS_RUNNING, 1);
    ExeIoCounterAdd(EXE_IOPERF_THREADS_STARTED, 1);

    u32 result = rec->proc(rec);

    // Fetched now because the record is freed before the handle is signalled.
    OsThread* handle = rec->handle;
    s_threadLock.Enter();
    if (rec->prev)
        rec->prev->next = rec->next;
    else
        s_threads = rec->next;
    if (rec->next)
        rec->next->prev = rec->prev;
    s_threadLock.Leave();
    MemFree(rec);
    ExeIoCounterAdd(EXE_IOPERF_THREADS_RUNNING, -1);
    // Set only after the record has left the list, so whoever returns from ThreadWait no longer
    // finds this thread there. The handle may be freed by the Release that follows.
    handle->done.Set();
    Release(handle);
    return (void*)(uintptr_t)result;
}

void* WatchdogEntry(void*) {
    pthread_setname_np(pthread_self(), "Watchdog");
    ErrThreadInit();
    for (;;) {
        bool woken = s_watchdogWake->Wait(s_watchdogPeriodMs.load());
        // Tested before the wake-up is acted on, so the event that ThreadShutdown sets ends the
        // loop without a dump.
        if (s_watchdogStop.load(std::memory_order_acquire))
            break;
        // Held through the key check and the dump, so no listed record can be unlinked and freed
        // while the dump reads it.
        CCritSectScope lock(&s_threadLock);
        WatchdogKeysProc keys = s_keysProc.load(std::memory_order_acquire);
        bool chord = (s_watchdogFlags.load(std::memory_order_acquire) & WATCHDOG_FLAG_KEYS) && keys && keys();
        if (chord || woken)
            Dump(s_threads);
    }
    return nullptr;
}

void WatchdogStart() {
    // Only the first caller goes on. ThreadShutdown clears the flag again, so a later
    // WatchdogSetFlags can start a new watchdog.
    if (s_watchdogStarted.exchange(true))
        return;
    ExeIoEnsureExitHandler();
    CCritSectScope lock(&s_watchdogLock);
    s_watchdogWake = new CEvent(false);
    s_watchdogStop.store(false);
    if (int err = pthread_create(&s_watchdogThread, nullptr, WatchdogEntry, nullptr))
        ExeFatalf("_beginthreadex %#x", err);
    s_watchdogRunning = true;
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    pthread_setschedparam(s_watchdogThread, SCHED_FIFO, &param);  // refused for normal users
}

}  // namespace

HThread ThreadCreate(ThreadProc proc, void* data, const char16_t* name) {
    ExeIoEnsureExitHandler();  // threads left at exit are reported
    ThreadRec* rec = (ThreadRec*)MEMALLOC(sizeof(ThreadRec), MEM_FLAG_ZERO);
    rec->proc = proc;
    rec->data = data;
    rec->word = ~(uintptr_t)0;
    u32 i = 0;
    // Keeps at most 15 units, leaving room for the zero; a null name gives an empty one.
    for (; name && name[i] && i < 15; ++i)
        rec->name[i] = name[i];
    rec->name[i] = 0;

    OsThread* handle = new OsThread;
    rec->handle = handle;
    // The record joins the list before the thread can leave it.
    s_threadLock.Enter();
    rec->next = s_threads;
    if (s_threads)
        s_threads->prev = rec;
    s_threads = rec;
    s_threadLock.Leave();

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins these threads: their end is told through the handle's event, and the system
    // reclaims a detached thread by itself.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int err = pthread_create(&handle->tid, &attr, ThreadEntry, rec);
    pthread_attr_destroy(&attr);
    if (err) {
        LogMsg(2, "%s (%u)", __FILE__, (u32)err);
        ErrAssert("_beginthreadex", __FILE__, __LINE__);
    }
    return handle;
}

bool ThreadWait(HThread thread, u32 timeoutMs) {
    ASSERT(thread);
    return thread->done.Wait(timeoutMs);
}

void ThreadClose(HThread thread) {
    if (thread)
        Release(thread);
}

void ThreadWaitAndClose(HThread thread) {
    ThreadWait(thread, EXE_WAIT_INFINITE);
    ThreadClose(thread);
}

void ThreadSetPriority(HThread thread, int priority) {
    ASSERT(thread);
    int policy = SCHED_OTHER;
    sched_param param{};
    // Lower values make no system call at all and leave the thread as it is.
    if (priority >= 15) {
        policy = SCHED_FIFO;
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    }
    // Only the highest priority maps onto a real-time class; a refusal changes nothing.
    if (policy != SCHED_OTHER)
        pthread_setschedparam(thread->tid, policy, &param);
}

void WatchdogSetFlags(u32 set, u32 clear) {
    u32 flags = s_watchdogFlags.load();
    // A failed exchange reloads flags, so changes made by other threads are kept. Clear wins over
    // set: a bit given in both ends up 0.
    while (!s_watchdogFlags.compare_exchange_weak(flags, (flags | set) & ~clear)) {
    }
    if (set)
        WatchdogStart();
}

bool WatchdogIsRunning() {
    CCritSectScope lock(&s_watchdogLock);
    return s_watchdogRunning;
}

void ThreadShutdown(u32 timeoutMs) {
    {
        CCritSectScope lock(&s_watchdogLock);
        if (s_watchdogRunning) {
            s_watchdogStop.store(true, std::memory_order_release);
            s_watchdogWake->Set();
            // The watchdog only waits on its event, so it always ends promptly.
            (void)timeoutMs;
            // Joining with s_watchdogLock held cannot deadlock, since the watchdog's loop takes
            // s_threadLock but not this lock.
            pthread_join(s_watchdogThread, nullptr);
            s_watchdogRunning = false;
            s_watchdogStop.store(false);
            s_watchdogStarted.store(false);
        }
        delete s_watchdogWake;
        s_watchdogWake = nullptr;
    }

    u32 waitMs = s_shutdownWaitMs.load();
    // Polls in 10 ms steps, so the default 10,000 ms allows up to 1,000 sleeps. The limit is
    // s_shutdownWaitMs, not the timeoutMs argument.
    for (u32 waited = 0; ExeIoGetCounter(EXE_IOPERF_THREADS_RUNNING) > 0 && waited < waitMs; waited += 10)
        ExeSleep(10);

    CCritSectScope lock(&s_threadLock);
    if (s_threads) {
        LogMsg(2, "Deadlock on shutdown");
        Dump(s_threads);
    }
}

void ThreadSetDumpProc(ThreadDumpProc proc) {
    s_dumpProc.store(proc, std::memory_order_release);
}

void WatchdogSetKeysProc(WatchdogKeysProc proc) {
    s_keysProc.store(proc, std::memory_order_release);
}

void WatchdogSetPeriodMs(u32 ms) {
    s_watchdogPeriodMs.store(ms);
}

void ThreadSetShutdownWaitMs(u32 ms) {
    s_shutdownWaitMs.store(ms);
}
