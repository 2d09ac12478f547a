#include "Base/Os/Linux/Exe/W9x/W9xFile.h"
#include "Base/Os/Linux/Exe/W9x/W9xSock.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>

#include "Base/Os/Linux/Exe/ExeEvent.h"
#include "Base/Os/Linux/Exe/ExeFutex.h"
#include "Base/Os/Linux/Exe/ExeThread.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/Exe/ExeTimer.h"
#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/BlockPool.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

struct ExeFile {
    int refCount;     // the opener's and one per queued operation (worker lock)
    // The opener's and one per queued operation that has not finished with the descriptor:
    // the descriptor, and the share lock on it, go with the last. An operation lets go of it
    // before its completion is reported, so that a file closed once its operations are done
    // can be opened again at once.
    std::atomic<int> fdUsers;
    bool running;     // a worker or a waiter runs one of its operations (worker lock)
    bool workerCalled;  // a worker comes for, or holds, its pending operations (worker lock)
    u32 queued;       // its operations pending or running (worker lock)
    OsCritSect lock;  // held while an operation runs
    int fd;
    ExeFileNotifyProc notify;
    uintptr_t param;
    char* path;
};

namespace {

// A thread in ExeIoWait. It spins a little, then says that it sleeps and sleeps on its state;
// the completing worker sets the state to done and makes the wake-up call only for a sleeper.
enum : u32 {
    WAITER_SPINNING = 0,
    WAITER_SLEEPING = 1,
    WAITER_DONE = 2,
};
struct Waiter {
    std::atomic<u32> state{WAITER_SPINNING};
    Waiter* next = nullptr;
};

struct WorkItem {
    WorkItem* prev;
    WorkItem* next;
    ExeFile* file;
    u32 kind;
    u32 notifyFlag;
    ExeIoOp op;
    u32 key;
    u64 seq;  // the order of queueing, for the deferral clock
    Waiter* waiters;
};

struct ItemList {
    WorkItem* head = nullptr;
    WorkItem* tail = nullptr;
    void Append(WorkItem* item) {
        item->next = nullptr;
        item->prev = tail;
        (tail ? tail->next : head) = item;
        tail = item;
    }
    void Unlink(WorkItem* item) {
        (item->prev ? item->prev->next : head) = item->next;
        (item->next ? item->next->prev : tail) = item->prev;
        item->prev = item->next = nullptr;
    }
    WorkItem* Find(u32 key) const {
        for (WorkItem* item = head; item; item = item->next)
            if (item->key == key)
                return item;
        return nullptr;
    }
};

constexpr u32 NUM_WORKERS = 2;
// How long a worker that has just run an operation, and a thread in ExeIoWait, look for what
// they wait for before they sleep: operations queued in a burst, and short ones, then cost
// no system call on either side.
constexpr u32 WORKER_SPIN_NS = 50000;
constexpr u32 WAITER_SPIN_NS = 50000;
// How long an operation without notification may wait for a worker. Waking a sleeping
// worker costs the waking thread more than a small write; a thread that queues such writes
// and then waits for them runs them itself meanwhile, and only one that does not wait
// leaves them to a worker.
//
// The deferral runs on a clock of ticks half that long, kept by worker 0 while operations
// keep coming: an operation without notification becomes due to the workers at the second
// tick after it was queued, so after at least a tick less a small slack and, ticks being on
// time, at most two (a file a worker holds or was called for is due at once). Before
// it is due no worker takes it, so a thread that queues and then waits runs its operations
// itself without a worker cutting in on another processor. The first operation after a
// quiet spell sets a timer on the queueing thread; from the first tick worker 0 keeps the
// timer itself, so that its interrupts reach the worker's processor, and stops it once ticks have
// found nothing queued for a while. Setting a timer costs a few microseconds on a virtual
// machine: a steady stream of queue-and-wait, even with pauses between, costs the queueing
// thread none.
constexpr u64 WORKER_DEFER_NS = 1000000;
constexpr u64 DEFER_TICK_NS = WORKER_DEFER_NS / 2;
constexpr u64 DEFER_TICK_SLACK_NS = 40000;
constexpr u32 DEFER_QUIET_TICKS = 8;

// A worker's wake-up word: changed by whoever gives it work; sleeping says that the worker
// is in (or on its way into) the system's wait, so that a wake-up call (a write to its event
// descriptor) is needed. Worker 0 also sleeps on the timer of deferred wake-ups.
struct WorkerWake {
    std::atomic<u32> word{0};
    std::atomic<u32> sleeping{0};
};

CCritSect s_workerLock;
ItemList s_pending;
ItemList s_running;
u32 s_lastKey;
bool s_destroying;
u32 s_idleWorkers;     // one bit per worker that found nothing to run (worker lock)
bool s_signalPending;  // a wake-up found no idle worker: the next one goes round again (worker lock)
// The deferral clock. Queueing (under the worker lock) numbers operations in s_queueSeq;
// those numbered up to s_dueSeq are due, and those up to s_markSeq become due at the next
// tick, at s_nextTickNs. Worker 0 alone moves the clock on, mostly without the worker lock,
// which the queueing thread holds much of the time; a queueing thread starts the clock and
// worker 0 stops it under the lock. s_pendingHeadSeq numbers the oldest pending operation
// (~0 for none): worker 0 takes the lock after a tick only when that one became due.
std::atomic<u64> s_queueSeq{0};
std::atomic<u64> s_markSeq{0};
std::atomic<u64> s_dueSeq{0};
std::atomic<u64> s_pendingHeadSeq{~0ull};
std::atomic<bool> s_deferArmed{false};  // the clock runs (its timer is set)
// Held while the timer is set and while worker 0 takes a tick, so that a tick never comes
// between the starting thread's saying that the clock runs and its setting the timer.
CCritSect s_timerLock;
// Under the timer lock.
u64 s_nextTickNs;
bool s_tickOnWorker;  // worker 0 set the timer
u32 s_quietTicks;     // ticks in a row that found nothing queued since the one before
bool s_stopWanted;    // worker 0's own: a tick without the worker lock found the clock to stop
std::atomic<bool> s_stopWorkers;
WorkerWake s_wake[NUM_WORKERS];
HThread s_workers[NUM_WORKERS];
// -1 while no worker holds the idle role, else 0. Taken by exchange only, so that a worker
// that fails to take it never leaves the count off for the holder that gives it up.
std::atomic<i32> s_idleRole{-1};
// Set by every wake-up call and cleared by the role's holder before it runs the idle
// procedures: a holder that finds it set again when it gives up the role goes round once
// more, so that an idle procedure added while the role was held (or while the worker the
// call chose had already taken its decision to sleep) is not left waiting.
std::atomic<bool> s_idleWanted{false};

// Work items (worker lock). The pool lives for the whole process, as the workers may.
CBlockPool& ItemPool() {
    static CBlockPool* s_pool = new CBlockPool;
    return *s_pool;
}

// The workers' event descriptors and the timer of the deferred wake-up, made at the first use;
// they live for the whole process, as the workers may.
struct WakeFds {
    int event[NUM_WORKERS];
    int timer;
};
const WakeFds& Fds() {
    static const WakeFds s_fds = [] {
        WakeFds fds;
        for (int& fd : fds.event) {
            fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            ASSERTMSG(fd >= 0, "s_signalEvent");
        }
        fds.timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        ASSERTMSG(fds.timer >= 0, "s_signalEvent");
        return fds;
    }();
    return s_fds;
}

// The exit event lives for the whole process: a thread may still be waiting on it at exit.
CEvent& ShutdownEvent() {
    static CEvent* s_event = new CEvent(true);
    return *s_event;
}

std::atomic<ExeIoHookProc> s_hook{nullptr};
std::atomic<void*> s_hookContext{nullptr};
// Calls of the hook under way, so that replacing the hook can wait for the old one's calls.
std::atomic<u32> s_hookCalls{0};
std::atomic<void (*)()> s_diskFullProc{nullptr};
std::atomic<void (*)()> s_quickExitProc{nullptr};

// Runs the test hook; false when the call must not be made (fault->error says why, or the
// call is skipped and counts as done).
bool Hook(u32 op, const ExeFile* file, const char* path, u64 offset, const void* buffer, u32 bytes,
          ExeIoHookFault* fault) {
    *fault = {0, 0xFFFFFFFF, 0, false};
    if (!s_hook.load(std::memory_order_acquire))
        return true;
    // Counted before the hook is read again: ExeFileSetTestHook stores the hook before it
    // reads the count, so either it sees this call or this call sees the new hook.
    s_hookCalls.fetch_add(1);
    if (ExeIoHookProc hook = s_hook.load()) {
        ExeIoHookCall call{op, file ? file->fd : -1, path, offset, buffer, bytes};
        hook(s_hookContext.load(), call, fault);
    }
    s_hookCalls.fetch_sub(1, std::memory_order_release);
    if (fault->delayMs)
        ExeSleep(fault->delayMs);
    return !fault->error && !fault->skip;
}

void DefaultDiskFull() {
    // There is no window to put a message box on yet: the user reads the message on the
    // terminal and in the log.
    std::fprintf(stderr, "Error: Disk full!\n");
    std::fflush(stderr);
    LogMsg(2, "Disk full!");
    if (void (*quickExit)() = s_quickExitProc.load(std::memory_order_acquire))
        quickExit();
    _exit(1);
}

u64 FileTimeFromStat(const struct stat& st) {
    return ((u64)st.st_mtim.tv_sec + 11644473600ull) * 10000000ull + (u64)st.st_mtim.tv_nsec / 100;
}

// Reads or writes the operation's bytes at its offset, going on after short transfers.
// What lies past the end of the file reads as zero bytes; a write that makes no progress
// fails. Gives true when a write found the disk full.
bool Transfer(ExeFile* file, ExeIoOp* op, bool write) {
    u8* buffer = (u8*)op->buffer;
    u32 done = 0;
    op->result = 0;
    op->sysError = 0;
    while (done < op->bytes) {
        ExeIoHookFault fault;
        u32 want = op->bytes - done;
        u64 offset = op->offset + done;
        ssize_t moved;
        if (Hook(write ? EXE_HOOK_WRITE : EXE_HOOK_READ, file, file->path, offset, buffer + done, want,
                 &fault)) {
            if (want > fault.maxBytes)
                want = fault.maxBytes;
            if (!want)
                moved = 0;
            else if (write)
                moved = pwrite(file->fd, buffer + done, want, (off_t)offset);
            else
                moved = pread(file->fd, buffer + done, want, (off_t)offset);
            if (moved < 0 && errno == EINTR)
                continue;
        } else {
            // A skipped write counts as made; a skipped read as the end of the file.
            moved = fault.error ? (errno = fault.error, -1) : write ? (ssize_t)want : 0;
        }
        if (moved == 0 && write)
            errno = EIO, moved = -1;
        if (moved < 0) {
            op->sysError = (u32)errno;
            op->result = ExeIoMapError(errno);
            break;
        }
        if (moved == 0)
            break;  // end of file
        done += (u32)moved;
    }
    op->bytesDone = done;
    if (!write)
        MemZero(buffer + done, op->bytes - done);
    return write && op->sysError == ENOSPC;
}

int SetSize(ExeFile* file, u64 size) {
    ASSERTMSG(size != IO_FILE_DONT_TRUNCATE, "size != IO_FILE_DONT_TRUNCATE");
    ExeIoHookFault fault;
    if (!Hook(EXE_HOOK_TRUNCATE, file, file->path, size, nullptr, 0, &fault))
        return fault.error;
    return ftruncate(file->fd, (off_t)size) ? errno : 0;
}

int DoFlush(ExeFile* file, ExeIoOp* op) {
    int err = 0;
    if (op->offset != IO_FILE_DONT_TRUNCATE)
        err = SetSize(file, op->offset);
    if (!err) {
        ExeIoHookFault fault;
        if (Hook(EXE_HOOK_FLUSH, file, file->path, 0, nullptr, 0, &fault))
            err = fsync(file->fd) ? errno : 0;
        else
            err = fault.error;
        if (!err)
            Hook(EXE_HOOK_FLUSHED, file, file->path, 0, nullptr, 0, &fault);
    }
    op->sysError = (u32)err;
    op->result = err ? ExeIoMapError(err) : 0;
    return err;
}

// One user of the descriptor fewer; the descriptor goes with the last.
void ReleaseFd(ExeFile* file) {
    if (file->fdUsers.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    close(file->fd);
    file->fd = -1;
}

// Under the worker lock: one reference fewer; the file goes with the last.
void ReleaseFile(ExeFile* file) {
    if (--file->refCount)
        return;
    ASSERTMSG(file->fd < 0, "file->fd < 0");
    OsCritSectDelete(&file->lock);
    ASSERTMSG(!file->refCount, "!m_refCount");
    MemFree(file->path);
    MemFree(file);
}

// Called with the worker lock held; releases it.
void RunItem(WorkItem* item) {
    ExeFile* file = item->file;
    OsCritSectEnter(&file->lock);
    s_workerLock.Leave();
    bool diskFull = false;
    switch (item->kind) {
        case EXE_IO_OP_READ:
            Transfer(file, &item->op, false);
            break;
        case EXE_IO_OP_WRITE:
            diskFull = Transfer(file, &item->op, true);
            break;
        case EXE_IO_OP_FLUSH:
            DoFlush(file, &item->op);
            break;
        case EXE_IO_OP_NOTIFY:
            break;
        default:
            ASSERT_SWITCH(item->kind);
    }
    OsCritSectLeave(&file->lock);
    ReleaseFd(file);
    if (item->notifyFlag) {
        item->op.key = item->key;
        file->notify(file, item->kind, &item->op, &file->param);
    }
    if (diskFull) {
        void (*proc)() = s_diskFullProc.load(std::memory_order_acquire);
        (proc ? proc : DefaultDiskFull)();
    }
}

// Under the worker lock: the first pending operation of file, when no thread is busy with it.
WorkItem* FirstRunnableOf(const ExeFile* file) {
    if (file->running)
        return nullptr;
    for (WorkItem* item = s_pending.head; item; item = item->next)
        if (item->file == file)
            return item;
    return nullptr;
}

// Under the worker lock: takes an idle worker, preferring one that still spins, and changes
// its word; gives its number or -1.
int TakeIdleWorker() {
    int chosen = -1;
    for (u32 n = 0; n < NUM_WORKERS; ++n) {
        if ((s_idleWorkers & (1u << n)) && (chosen < 0 || !s_wake[n].sleeping.load(std::memory_order_relaxed)))
            chosen = (int)n;
    }
    if (chosen >= 0) {
        s_idleWorkers &= ~(1u << chosen);
        s_wake[chosen].word.fetch_add(1, std::memory_order_seq_cst);
    }
    return chosen;
}

void PostWake(u32 worker) {
    u64 one = 1;
    if (write(Fds().event[worker], &one, sizeof(one)) < 0) {
        // Only a full counter fails, and that wakes the worker as well.
    }
}

// After the worker lock: the system's wake-up call, only for a worker that sleeps.
void FinishWake(int worker) {
    if (worker >= 0 && s_wake[worker].sleeping.load(std::memory_order_seq_cst))
        PostWake((u32)worker);
}

// What a thread that leaves operations to the workers must do once it lets the worker lock
// go: wake a worker.
struct Kick {
    int worker = -1;
};

u64 NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000000000ull + (u64)ts.tv_nsec;
}

// Under the timer lock: the next tick at s_nextTickNs, and with periodic every tick after it.
void SetDeferTimer(bool periodic) {
    itimerspec due{};
    due.it_value.tv_sec = (time_t)(s_nextTickNs / 1000000000ull);
    due.it_value.tv_nsec = (long)(s_nextTickNs % 1000000000ull);
    if (periodic)
        due.it_interval.tv_nsec = (long)DEFER_TICK_NS;
    timerfd_settime(Fds().timer, TFD_TIMER_ABSTIME, &due, nullptr);
}

// By worker 0, with or without the worker lock: moves the deferral clock on when a tick is
// due. Gives true when the worker lock is wanted: an operation became due, or the clock is
// to stop.
bool DeferTick(u64 now) {
    if (s_stopWanted)
        return true;
    if (!s_deferArmed.load(std::memory_order_acquire))
        return false;
    CCritSectScope timer(&s_timerLock);
    if (now < s_nextTickNs)
        return false;
    u64 queued = s_queueSeq.load(std::memory_order_relaxed);
    u64 mark = s_markSeq.load(std::memory_order_relaxed);
    if (mark == queued && ++s_quietTicks >= DEFER_QUIET_TICKS) {
        s_stopWanted = true;
        return true;
    }
    if (mark != queued)
        s_quietTicks = 0;
    s_dueSeq.store(mark, std::memory_order_relaxed);
    s_markSeq.store(queued, std::memory_order_relaxed);
    // What was marked just now waits a whole tick more, less the slack: a tick taken later
    // than that (the worker was busy or slow to wake) starts the clock's beat again from now.
    if (!s_tickOnWorker || now - s_nextTickNs > DEFER_TICK_SLACK_NS) {
        s_tickOnWorker = true;
        s_nextTickNs = now + DEFER_TICK_NS;
        SetDeferTimer(true);
    } else {
        s_nextTickNs += DEFER_TICK_NS;
    }
    return s_pendingHeadSeq.load(std::memory_order_relaxed) <= mark;
}

// Under the worker lock, by worker 0: a tick, and the clock's stop that a tick asked for
// when still nothing was queued since.
void DeferTickLocked(u64 now) {
    if (!DeferTick(now) || !s_stopWanted)
        return;
    CCritSectScope timer(&s_timerLock);
    s_stopWanted = false;
    s_quietTicks = 0;
    u64 queued = s_queueSeq.load(std::memory_order_relaxed);
    if (s_markSeq.load(std::memory_order_relaxed) != queued)
        return;  // queued meanwhile: the clock goes on
    // Everything queued is due, and the clock stops.
    s_dueSeq.store(queued, std::memory_order_relaxed);
    s_deferArmed.store(false, std::memory_order_relaxed);
    s_tickOnWorker = false;
    itimerspec off{};
    timerfd_settime(Fds().timer, 0, &off, nullptr);
}

// Under the worker lock: the number of the oldest pending operation, for worker 0's ticks.
void PublishPendingHead() {
    s_pendingHeadSeq.store(s_pending.head ? s_pending.head->seq : ~0ull, std::memory_order_relaxed);
}

// Under the worker lock: whether the workers may take item (the first pending operation of
// its file).
bool IsDue(const WorkItem* item) {
    return item->file->workerCalled || item->seq <= s_dueSeq.load(std::memory_order_relaxed);
}

// Under the worker lock: makes sure that a worker comes for file's pending operations, at
// once or within the deferral.
void KickLocked(Kick* kick, ExeFile* file, bool now) {
    if (!now) {
        if (!s_deferArmed.load(std::memory_order_relaxed)) {
            CCritSectScope timer(&s_timerLock);
            s_quietTicks = 0;
            s_tickOnWorker = false;
            s_nextTickNs = NowNs() + DEFER_TICK_NS;
            s_deferArmed.store(true, std::memory_order_release);
            SetDeferTimer(false);
        }
    } else if (!file->workerCalled) {
        file->workerCalled = true;
        if (kick->worker < 0)
            kick->worker = TakeIdleWorker();  // none idle: the busy ones look before they sleep
    }
}

void FinishKick(const Kick& kick) {
    FinishWake(kick.worker);
}

// Under the worker lock, when a thread other than a worker lets file go while operations of
// it are pending: a worker comes at once for an operation that notifies or that someone
// waits for, else within the deferral.
void KickForFile(Kick* kick, ExeFile* file) {
    WorkItem* next = FirstRunnableOf(file);
    if (!next)
        return;
    bool now = false;
    for (WorkItem* item = next; item && !now; item = item->next)
        now = item->file == file && (item->notifyFlag || item->waiters);
    KickLocked(kick, file, now);
}

// Under the worker lock: a worker or a waiting thread completes an operation it ran.
void CompleteItem(WorkItem* item) {
    s_running.Unlink(item);
    ExeFile* file = item->file;
    file->running = false;
    --file->queued;
    for (Waiter* waiter = item->waiters; waiter;) {
        // A spinning waiter goes as soon as it sees done; a sleeping one passes through the
        // worker lock first, so it is still there for the wake-up call.
        Waiter* next = waiter->next;
        if (waiter->state.exchange(WAITER_DONE, std::memory_order_acq_rel) == WAITER_SLEEPING)
            ExeFutexWake(&waiter->state, 1);
        waiter = next;
    }
    item->waiters = nullptr;
    if (!file->queued)
        file->workerCalled = false;
    ReleaseFile(file);
    ItemPool().Free(item);
}

// Called with the worker lock held, and returns with it held: takes the pending item, runs
// it (without the worker lock) and completes it.
void TakeAndRun(WorkItem* item, bool worker) {
    item->file->running = true;
    // A worker holds the file's operations, which are due to the workers from now on, and
    // goes on with the queue; a waiter calls one when it lets the file go.
    item->file->workerCalled = worker;
    s_pending.Unlink(item);
    PublishPendingHead();
    s_running.Append(item);
    RunItem(item);
    s_workerLock.Enter();
    CompleteItem(item);
}

// Wakes a worker for the idle procedures or the exit; with none idle, the next worker that
// finds nothing to run goes round once more instead of waiting.
void WakeWorker() {
    s_idleWanted.store(true, std::memory_order_seq_cst);
    s_workerLock.Enter();
    int worker = TakeIdleWorker();
    if (worker < 0)
        s_signalPending = true;
    s_workerLock.Leave();
    FinishWake(worker);
}

u32 Queue(ExeFile* file, u32 kind, u32 notifyFlag, const ExeIoOp& op) {
    Kick kick;
    s_workerLock.Enter();
    ASSERTMSG(!s_destroying, "!s_destroying");
    WorkItem* item = new (ItemPool().Alloc(sizeof(WorkItem), "W9xWorkItem")) WorkItem{};
    item->file = file;
    item->kind = kind;
    item->notifyFlag = notifyFlag;
    item->op = op;
    ++file->refCount;
    file->fdUsers.fetch_add(1, std::memory_order_relaxed);
    if (++s_lastKey == 0)
        s_lastKey = 1;
    item->key = s_lastKey;
    item->seq = s_queueSeq.load(std::memory_order_relaxed) + 1;
    s_queueSeq.store(item->seq, std::memory_order_relaxed);
    s_pending.Append(item);
    PublishPendingHead();
    ++file->queued;
    u32 key = item->key;
    // Whoever runs the file's earlier operation takes or hands on the next one when it is
    // done. An operation that notifies wants a worker at once; the others can wait for the
    // deferred wake-up, or for the queueing thread to wait for them and run them itself.
    if (!file->running)
        KickLocked(&kick, file, notifyFlag != 0);
    s_workerLock.Leave();
    FinishKick(kick);
    return key;
}

// Sleeps until a wake-up call, the time-out, or (worker 0) a tick of the deferral clock that
// wants the worker lock; other ticks are taken here and the sleep goes on.
void WorkerSleep(u32 worker, u32 waitMs) {
    pollfd fds[2] = {{Fds().event[worker], POLLIN, 0}, {Fds().timer, POLLIN, 0}};
    nfds_t count = worker == 0 ? 2 : 1;
    u64 end = waitMs == EXE_WAIT_INFINITE ? 0 : NowNs() + (u64)waitMs * 1000000ull;
    for (;;) {
        int timeout = -1;
        if (end) {
            u64 now = NowNs();
            u64 leftMs = now >= end ? 0 : (end - now + 999999) / 1000000;
            timeout = (int)(leftMs > 0x7FFFFFFF ? 0x7FFFFFFF : leftMs);
        }
        if (poll(fds, count, timeout) <= 0)
            return;
        for (nfds_t i = 0; i < count; ++i) {
            u64 value;
            if ((fds[i].revents & POLLIN) && read(fds[i].fd, &value, sizeof(value)) < 0) {
                // Taken by nobody else: the descriptors only signal.
            }
        }
        if ((fds[0].revents & POLLIN) || worker != 0 || DeferTick(NowNs()))
            return;
    }
}

// A wake-up call that no idle pass has answered yet, with nobody holding the role to answer
// it. The call may have gone to a worker that has not run the procedures since, but had set
// its idle bit before it last woke (for a tick, or at a time-out) and reads its wake-up word
// afresh before it sleeps: it checks this last. A holder answers the call itself once it
// gives the role up.
bool IdleCallWanted() {
    return s_idleWanted.load(std::memory_order_seq_cst) && s_idleRole.load(std::memory_order_seq_cst) == -1;
}

u32 WorkerProc(ThreadRec* rec) {
    u32 worker = (u32)(uintptr_t)rec->data;
    WorkerWake& wake = s_wake[worker];
    ExePrecisionClock clock;
    ExePrecisionClockInit(&clock);
    bool idleRole = false;
    bool active = false;  // ran an operation, or was woken for one, since it last slept
    while (!s_stopWorkers.load(std::memory_order_acquire)) {
        u32 wait = EXE_WAIT_INFINITE;
        bool skipWork = false;
        if (!idleRole) {
            i32 free = -1;
            idleRole = s_idleRole.compare_exchange_strong(free, 0, std::memory_order_seq_cst);
        }
        if (idleRole) {
            s_idleWanted.store(false, std::memory_order_seq_cst);
            wait = IdleProcsRun(ExePrecisionClockRead(&clock), worker + 1);
            if (wait == 0) {
                skipWork = true;
            } else {
                idleRole = false;
                s_idleRole.store(-1, std::memory_order_seq_cst);
                // A wake-up call during the run (a procedure added, or the exit) may have
                // gone to the other worker, which found the role taken, or to this one
                // before it read its wake-up word: the procedures run again before any sleep.
                if (s_idleWanted.load(std::memory_order_seq_cst))
                    wait = 0;
            }
        }
        if (skipWork)
            continue;
        s_workerLock.Enter();
        s_idleWorkers &= ~(1u << worker);
        if (worker == 0)
            DeferTickLocked(NowNs());
        // The first due pending operation whose file no thread is busy with: a file's
        // operations still run one at a time and in queue order (an operation is due only
        // when the file's earlier ones are), and the other worker goes on with other files
        // instead of waiting for the file's lock.
        WorkItem* item = s_pending.head;
        while (item && (item->file->running || !IsDue(item)))
            item = item->next;
        if (item) {
            TakeAndRun(item, true);  // and looks at the queue again before it sleeps
            s_workerLock.Leave();
            active = true;
            continue;
        }
        if (s_signalPending || wait == 0) {
            s_signalPending = false;
            s_workerLock.Leave();
            continue;
        }
        s_idleWorkers |= 1u << worker;
        u32 seen = wake.word.load(std::memory_order_relaxed);
        s_workerLock.Leave();
        if (active && ExeSpinWhileEqual(&wake.word, seen, WORKER_SPIN_NS))
            continue;
        wake.sleeping.store(1, std::memory_order_seq_cst);
        if (wake.word.load(std::memory_order_seq_cst) == seen && !IdleCallWanted())
            WorkerSleep(worker, wait);
        wake.sleeping.store(0, std::memory_order_relaxed);
        // Woken for work: more is likely to follow soon, so the next wait spins first.
        active = wake.word.load(std::memory_order_relaxed) != seen;
    }
    if (idleRole)
        s_idleRole.store(-1, std::memory_order_seq_cst);
    return 0;
}

ExeFile* NewFile(int fd, ExeFileNotifyProc notify, uintptr_t param, const char* path) {
    ExeFile* file = new (MEMALLOC(sizeof(ExeFile), MEM_FLAG_ZERO)) ExeFile{};
    file->refCount = 1;
    file->fdUsers.store(1, std::memory_order_relaxed);
    OsCritSectInit(&file->lock);
    file->fd = fd;
    file->notify = notify;
    file->param = param;
    size_t len = 0;
    while (path[len])
        ++len;
    file->path = (char*)MemAllocCopy(path, len + 1, 0, __FILE__, __LINE__);
    return file;
}

// Opens and takes the share lock; gives the descriptor or -1 with *error set.
int OpenLocked(const char16_t* path16, const char* path, u32 access, u32 creation, short lockType,
               u32* error) {
    ExeIoHookFault fault;
    if (!Hook(EXE_HOOK_OPEN, nullptr, path, 0, nullptr, 0, &fault)) {
        *error = ExeIoMapError(fault.error ? fault.error : EIO);
        return -1;
    }
    int fd = OsCreateFile(path16, access, creation);
    if (fd < 0) {
        *error = ExeIoMapError(errno);
        return -1;
    }
    if (lockType != F_UNLCK) {
        struct flock lock {};
        lock.l_type = lockType;
        lock.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            int err = errno;
            close(fd);
            *error = (err == EAGAIN || err == EACCES) ? EXE_IO_ERROR_SHARING : ExeIoMapError(err);
            return -1;
        }
    }
    *error = 0;
    return fd;
}

// A descriptor that is not a regular file gives error 2; else the size and time are read.
ExeFile* FinishOpen(int fd, const char* path, ExeFileNotifyProc notify, u32* error, uintptr_t param,
                    u64* size, u64* time) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = ExeIoMapError(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = EXE_IO_ERROR_NOT_FOUND;
        close(fd);
        return nullptr;
    }
    if (size)
        *size = (u64)st.st_size;
    if (time)
        *time = FileTimeFromStat(st);
    return NewFile(fd, notify, param, path);
}

HExeFile FileOpen(const char16_t* path16, ExeFileNotifyProc notify, u32* error, u32 flags, uintptr_t param,
                  u64* size, u64* time) {
    constexpr u32 FLAGS = EXE_FILE_OPEN_WRITE | EXE_FILE_OPEN_READ_ONLY;
    ASSERTMSG((flags & FLAGS) != FLAGS, "(flags & FLAGS) != FLAGS");
    char path[OS_ANSI_PATH_BYTES];
    if (!OsPathToNarrow(path, sizeof(path), path16)) {
        *error = EXE_IO_ERROR_FAILED;
        return nullptr;
    }
    int fd = -1;
    if (flags & EXE_FILE_OPEN_READ_ONLY) {
        *error = EXE_IO_ERROR_SHARING;
    } else {
        bool create = (flags & EXE_FILE_OPEN_WRITE) && !(flags & EXE_FILE_OPEN_NO_CREATE);
        fd = OpenLocked(path16, path, OS_ACCESS_READ | OS_ACCESS_WRITE,
                        create ? OS_OPEN_ALWAYS : OS_OPEN_EXISTING, F_WRLCK, error);
        if (fd < 0 && (flags & EXE_FILE_OPEN_WRITE))
            return nullptr;
    }
    if (fd < 0) {
        u32 readError;
        fd = OpenLocked(path16, path, OS_ACCESS_READ, OS_OPEN_EXISTING, F_RDLCK, &readError);
        if (fd < 0) {
            *error = readError;
            return nullptr;
        }
    }
    return FinishOpen(fd, path, notify, error, param, size, time);
}

HExeFile FileOpenRaw(const char16_t* path16, ExeFileNotifyProc notify, u32* error, u32 access,
                     u32 disposition, u32 share, u32 attributes, uintptr_t param, u64* size, u64* time) {
    (void)attributes;
    char path[OS_ANSI_PATH_BYTES];
    if (!OsPathToNarrow(path, sizeof(path), path16)) {
        *error = EXE_IO_ERROR_FAILED;
        return nullptr;
    }
    bool write = access & OS_ACCESS_WRITE;
    // Others may write: no lock. Others may read: a shared lock when we only read.
    short lockType = (share & EXE_SHARE_WRITE) ? F_UNLCK : write ? F_WRLCK : F_RDLCK;
    int fd = OpenLocked(path16, path, access, disposition, lockType, error);
    if (fd < 0)
        return nullptr;
    return FinishOpen(fd, path, notify, error, param, size, time);
}

void FileClose(HExeFile file, u64 size) {
    if (size != IO_FILE_DONT_TRUNCATE) {
        OsCritSectEnter(&file->lock);
        SetSize(file, size);
        OsCritSectLeave(&file->lock);
    }
    // With nothing left to run on the descriptor it goes now, with its lock.
    ReleaseFd(file);
    Kick kick;
    s_workerLock.Enter();
    // What is still queued runs soon: the descriptor and its lock go with the last of it.
    if (file->queued && !file->running)
        KickLocked(&kick, file, true);
    ReleaseFile(file);
    s_workerLock.Leave();
    FinishKick(kick);
}

u32 FileRead(HExeFile file, u64 offset, void* buffer, u32 bytes, u32 flags, uintptr_t param) {
    ExeIoOp op{param, 0, 0, 0, offset, buffer, bytes, 0};
    if (flags & EXE_IO_FLAG_SYNC) {
        Transfer(file, &op, false);
        return op.result;
    }
    return Queue(file, EXE_IO_OP_READ, flags & EXE_IO_FLAG_NOTIFY, op);
}

u32 FileWrite(HExeFile file, u64 offset, const void* buffer, u32 bytes, u32 flags, uintptr_t param) {
    ExeIoOp op{param, 0, 0, 0, offset, const_cast<void*>(buffer), bytes, 0};
    if (flags & EXE_IO_FLAG_SYNC) {
        if (Transfer(file, &op, true)) {
            void (*proc)() = s_diskFullProc.load(std::memory_order_acquire);
            (proc ? proc : DefaultDiskFull)();
        }
        return op.result;
    }
    return Queue(file, EXE_IO_OP_WRITE, flags & EXE_IO_FLAG_NOTIFY, op);
}

u32 FileFlush(HExeFile file, u64 size, u32 notify, uintptr_t param) {
    ExeIoOp op{param, 0, 0, 0, size, nullptr, 0, 0};
    return Queue(file, EXE_IO_OP_FLUSH, notify, op);
}

u32 FileNotify(HExeFile file, u32 notify, uintptr_t param) {
    ExeIoOp op{param, 0, 0, 0, 0, nullptr, 0, 0};
    return Queue(file, EXE_IO_OP_NOTIFY, notify, op);
}

void FileSetTime(HExeFile file, u64 fileTime) {
    u64 units = fileTime - 116444736000000000ull;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = (time_t)(units / 10000000ull);
    times[1].tv_nsec = (long)(units % 10000000ull) * 100;
    futimens(file->fd, times);
}

u32 Wait(HExeFile, u32 key, u32 timeoutMs) {
    Kick kick;
    s_workerLock.Enter();
    WorkItem* item = s_pending.Find(key);
    if (item && timeoutMs == EXE_WAIT_INFINITE) {
        // A caller that waits without a limit has nothing else to do: it runs its file's
        // operations up to the awaited one itself while no other thread has taken them, in
        // queue order and under the file's lock as a worker would. Those that notify stay
        // with the workers, whose threads their notify procedures expect. While this thread
        // holds the file no other takes its operations, so the awaited one stays pending
        // until this thread runs it; the file stays while this thread holds a reference.
        ExeFile* file = item->file;
        ++file->refCount;
        bool done = false;
        for (WorkItem* next; !done && (next = FirstRunnableOf(file)) && !next->notifyFlag;) {
            done = next == item;
            TakeAndRun(next, false);
        }
        // Letting the file go with operations pending: a worker comes for them.
        if (file->queued && !file->running)
            KickForFile(&kick, file);
        ReleaseFile(file);
        if (done) {
            s_workerLock.Leave();
            FinishKick(kick);
            return 1;
        }
    }
    if (!item)
        item = s_running.Find(key);
    if (!item) {
        s_workerLock.Leave();
        FinishKick(kick);
        return 1;
    }
    // Left to the workers: one comes now.
    if (!item->file->running)
        KickLocked(&kick, item->file, true);
    if (timeoutMs == 0) {
        s_workerLock.Leave();
        FinishKick(kick);
        return 0;
    }
    Waiter waiter;
    waiter.next = item->waiters;
    item->waiters = &waiter;
    s_workerLock.Leave();
    FinishKick(kick);
    if (ExeSpinWhileEqual(&waiter.state, WAITER_SPINNING, WAITER_SPIN_NS))
        return 1;  // done, and the worker no longer looks at the waiter
    u32 expected = WAITER_SPINNING;
    if (!waiter.state.compare_exchange_strong(expected, WAITER_SLEEPING, std::memory_order_acq_rel))
        return 1;
    ExeFutexWaitWhileEqual(&waiter.state, WAITER_SLEEPING, timeoutMs);
    // Done under the worker lock, with a wake-up call after it: pass through the lock once so
    // that the completing worker is done with the waiter before it goes.
    CCritSectScope lock(&s_workerLock);
    if (waiter.state.load(std::memory_order_acquire) == WAITER_DONE)
        return 1;
    WorkItem* still = s_pending.Find(key);
    if (!still)
        still = s_running.Find(key);
    for (Waiter** link = still ? &still->waiters : nullptr; link && *link; link = &(*link)->next) {
        if (*link == &waiter) {
            *link = waiter.next;
            return 0;
        }
    }
    return 1;  // completed between the time-out and the lock
}

void SignalExit() {
    ShutdownEvent().Set();
}

void WaitForExit() {
    WakeWorker();
    ShutdownEvent().Wait(EXE_WAIT_INFINITE);
}

void Initialize() {
    {
        CCritSectScope lock(&s_workerLock);
        s_destroying = false;
    }
    s_stopWorkers.store(false, std::memory_order_release);
    ShutdownEvent().Reset();
    Fds();
    for (u32 n = 0; n < NUM_WORKERS; ++n)
        if (!s_workers[n])
            s_workers[n] = ThreadCreate(WorkerProc, (void*)(uintptr_t)n, u"W9xWorker");
}

void Destroy(u32 timeoutMs) {
    {
        // What waits for the deferral is due now; under the timer lock too, so that a tick
        // taken meanwhile cannot put back the older marks.
        CCritSectScope lock(&s_workerLock);
        CCritSectScope timer(&s_timerLock);
        u64 queued = s_queueSeq.load(std::memory_order_relaxed);
        s_markSeq.store(queued, std::memory_order_relaxed);
        s_dueSeq.store(queued, std::memory_order_relaxed);
    }
    WakeWorker();
    s_workerLock.Enter();
    while (s_pending.head || s_running.head) {
        s_workerLock.Leave();
        ExeSleep(10);
        s_workerLock.Enter();
    }
    s_destroying = true;
    s_workerLock.Leave();
    s_stopWorkers.store(true, std::memory_order_seq_cst);
    for (u32 n = 0; n < NUM_WORKERS; ++n) {
        s_wake[n].word.fetch_add(1, std::memory_order_seq_cst);
        PostWake(n);
    }
    for (u32 n = NUM_WORKERS; n-- > 0;) {
        if (s_workers[n]) {
            ThreadWait(s_workers[n], timeoutMs);
            ThreadClose(s_workers[n]);
            s_workers[n] = nullptr;
        }
    }
    W9xSockShutdown();
}

void Sleep(u32 ms) {
    timespec ts{(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void NotImplemented() {
    ErrAssert("Not implemented", __FILE__, __LINE__);
}

void* Alloc(size_t bytes) {
    return MEMALLOC(bytes, 0);
}

u32 ReturnOne() {
    return 1;
}

}  // namespace

void W9xFillOps(ExeIoOps* ops) {
    ops->signalExit = SignalExit;
    ops->waitForExit = WaitForExit;
    ops->initialize = Initialize;
    ops->destroy = Destroy;
    ops->sleep = Sleep;
    ops->notImplemented = NotImplemented;
    ops->alloc = Alloc;
    ops->free = MemFree;
    ops->fileOpen = FileOpen;
    ops->fileOpenRaw = FileOpenRaw;
    ops->fileClose = FileClose;
    ops->fileRead = FileRead;
    ops->fileWrite = FileWrite;
    ops->fileFlush = FileFlush;
    ops->spare14 = ReturnOne;
    ops->wait = Wait;
    ops->fileNotify = FileNotify;
    ops->fileSetTime = FileSetTime;
}

void W9xWakeWorker() {
    WakeWorker();
}

void ExeFileSetTestHook(ExeIoHookProc proc, void* context) {
    // The old hook is taken away and its calls allowed to end before the new context is
    // stored, so that no call pairs one hook with the other's context.
    s_hook.store(nullptr);
    while (s_hookCalls.load())
        ExeSleep(0);
    s_hookContext.store(context);
    s_hook.store(proc);
}

void ExeFileSetDiskFullProc(void (*proc)()) {
    s_diskFullProc.store(proc, std::memory_order_release);
}

void ExeFileSetQuickExitProc(void (*proc)()) {
    s_quickExitProc.store(proc, std::memory_order_release);
}
