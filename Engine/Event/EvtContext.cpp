/*
 * Runs event contexts on worker threads through one idle procedure, EvtThreadRun. Waiting contexts
 * sit in a priority queue under a global lock; the procedure takes out the first one due, ticks it
 * with the lock released and queues it again at the time NextDue works out. A tick raises a quit,
 * replays one recorded frame or makes a live one, and these paths meet in EvtRaise, which updates
 * the context, records the event and then calls the handlers. Posting, signalling and timers pull
 * the due time forward and wake a worker. A context's state is a property slot, so creating and
 * destroying the property context creates and frees it.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/Exe/ExeTimer.h"
#include "Base/Os/Linux/OsTimeConv.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Event/EvtInternal.h"

namespace {

// The longest remainder of a capped frame that EvtThreadRun will spin through. With more left it
// gives up the call and yields instead.
constexpr i64 SPIN_US = 250;

struct EvtGlobals {
    // Guards the queue, the priorities of contexts that can be queued, and the count. The quit
    // flag is stored under it but also read without it.
    CCritSect lock;
    TPriQ<EvtContext, EvtDue, EvtDueBefore> queue{LINK_OFFSET(EvtContext, queueLink)};
    // One counter numbers both queue entries and calls of EvtThreadRun, so comparing two numbers
    // tells whether an entry was made before a call began.
    std::atomic<u32> sequence{0};
    std::atomic<bool> quit{false};
    u32 count = 0;
    std::atomic<u64> period{0};  // microseconds per frame; 0 = no cap
    // Run by DestroyState when an interactive context goes, before its player and sink are freed.
    void (*closing)() = nullptr;
    EvtDriver driver = {IdleProcAdd, IdleProcRemove, ExeIoSignalExit, IdleProcsWake};
};

// Built on first use, so code that runs during static initialisation can rely on it whatever the
// order of the files.
EvtGlobals& G() {
    static EvtGlobals s_globals;
    return s_globals;
}

// The interactive context that this thread is ticking, for the crash report.
thread_local EvtContext* t_ticking;

u32 NextSequence() {
    return G().sequence.fetch_add(1) + 1;
}

// Copied bytewise because a payload in a queue or stream need not be aligned for a u32.
u32 Load32(const void* payload) {
    u32 value;
    std::memcpy(&value, payload, 4);
    return value;
}

// Microseconds since a performance-counter mark, in 64 bits.
u64 ElapsedUs(u64 mark) {
    const u64 ticks = OsPerfCounter() - mark;
    const u64 ms = OsPerfToMilliseconds(ticks);
    // From one second on the result moves in whole milliseconds: 1500 ms gives 1500000. Shorter
    // spans, the ones a frame cap depends on, keep microsecond precision.
    return ms >= 1000 ? ms * 1000 : OsPerfToMicroseconds(ticks);
}

// Under the global lock.
void SetDueLocked(EvtContext* c, EvtDue due) {
    // EvtThreadRun takes a context out of the queue for its tick, so a change made meanwhile
    // reaches just the stored priority, and is replaced by NextDue's answer if the context
    // survives.
    if (c->queueLink.IsLinked())
        G().queue.SetPriority(c, due);
    else
        c->queueLink.m_priority = due;
}

// Under the global lock: every queued context becomes due at `time`, keeping its sequence.
void WakeAllLocked(u32 time) {
    EvtGlobals& g = G();
    // Gathered first, since changing a priority can reorder the queue while it is being walked by
    // index.
    TArray<EvtContext*> all;
    for (u32 i = 0; i < g.queue.Count(); ++i)
        all.Add(g.queue.At(i));
    // With its old sequence, an entry made before the running EvtThreadRun call can still be
    // ticked by that call.
    for (EvtContext* c : all)
        g.queue.SetPriority(c, EvtDue{time, c->queueLink.m_priority.sequence});
}

// A worker that was told to wait longer is woken, so that it looks at the queue again.
void WakeAt(EvtContext* c, u32 time) {
    EvtGlobals& g = G();
    bool sooner = false;
    {
        CCritSectScope lock(&g.lock);
        // The signed difference keeps the order right when the millisecond clock wraps: time
        // 0xFFFFFFF0 against due 5 gives -21, so it counts as sooner. A later time leaves the
        // entry alone.
        if ((i32)(time - c->queueLink.m_priority.due) <= 0) {
            sooner = c->queueLink.m_priority.due != time;
            // The new number is higher than that of calls already running, so they pass the
            // context over and a later call takes it.
            SetDueLocked(c, EvtDue{time, NextSequence()});
        }
    }
    if (sooner)
        g.driver.wake();
}

void* CreateState() {
    EvtGlobals& g = G();
    {
        CCritSectScope lock(&g.lock);
        // The first state switches the clock to context time and installs the idle procedure;
        // DestroyState undoes both with the last one. The count covers states that are never
        // queued too, such as those of services.
        if (++g.count == 1) {
            TimeUseContext();
            g.driver.idleAdd(EvtThreadRun);
        }
    }
    EvtContext* c = new EvtContext;
    c->frameMark = OsPerfCounter();
    return c;
}

// Called through the property slot. An interactive context takes the rest down with it: it sets
// the quit flag and makes the queued contexts due, so that each raises EVENT_QUIT at its next
// tick.
void DestroyState(void* state) {
    EvtGlobals& g = G();
    EvtContext* c = static_cast<EvtContext*>(state);
    if (c->kind & EVT_CONTEXT_INTERACTIVE) {
        if (void (*closing)() = g.closing) {
            // Cleared before the call, so the procedure runs once per registration.
            g.closing = nullptr;
            closing();
        }
        bool woken = false;
        {
            CCritSectScope lock(&g.lock);
            if (!g.quit.load()) {
                g.quit.store(true);
                WakeAllLocked(c->tickTime);
                woken = true;
            }
        }
        if (woken)
            g.driver.wake();
    }
    // Both were attached to the context and may refer to it, so they go before it does.
    delete c->player;
    c->player = nullptr;
    delete c->sink;
    c->sink = nullptr;
    {
        CCritSectScope lock(&g.lock);
        // A context that ends in its own tick has already been unlinked by EvtThreadRun; one
        // destroyed from elsewhere may still be queued.
        if (c->queueLink.IsLinked())
            g.queue.Remove(c);
    }
    delete c;
    CCritSectScope lock(&g.lock);
    ASSERTMSG(g.count, "s_contextCount");
    if (--g.count == 0) {
        g.driver.idleRemove(EvtThreadRun);
        TimeUseSystem();
        // The module is back where it started: a later context runs again.
        g.quit.store(false);
        g.driver.signalExit();
    }
}

// Registers the pair before any property context is made from main onwards; EvtContextCreateEx
// expects to find the state already in the slot.
struct EvtStaticInit {
    EvtStaticInit() {
        PropRegisterCreate(PROP_SLOT_EVENT, CreateState);
        PropRegisterDestroy(PROP_SLOT_EVENT, DestroyState);
        G();
    }
};
EvtStaticInit s_init;

void Drain(EvtContext* c, CEvtQueue* queue, u32 hdrFlags) {
    EvtQueueCursor cursor;
    queue->BeginRead(&cursor);
    u32 id, bytes;
    bool source;
    while (const void* payload = queue->Next(&cursor, &id, &bytes, &source))
        EvtRaise(c, id, bytes, payload, hdrFlags, source);
    queue->EndRead(&cursor);
}

// Gives a playback context the start its log did not contain. The 64-bit file time travels as two
// halves, which EvtRaise joins again; the last field is 0 because no create data follows.
void RaiseStart(EvtContext* c, bool source) {
    const u64 fileTime = ExeTimeGetFileTime();
    const EvtStart head = {(u32)fileTime, (u32)(fileTime >> 32), c->tickTime, 0};
    EvtRaise(c, EVENT_START, sizeof(head), &head, 0, source);
}

// Testing the bit and noting the wait happen under one lock, as do the matching steps in
// EvtSignal. A signal from another thread is therefore either seen here or finds the context
// waiting.
bool SignalArrived(EvtContext* c, u32 signal, bool await) {
    CCritSectScope lock(&c->signalLock);
    // Signals are stored 32 to a word and the array grows on demand: signal 40 needs a second
    // word, and counts as not arrived while there is one.
    const bool arrived = signal / 32 < c->signals.Count() && c->signals.Test(signal);
    c->awaited = arrived || !await ? 0 : signal;
    return arrived;
}

// With the stream empty and the player gone, the next tick goes to LiveFrame, which quits or
// carries on live.
void EndReplay(EvtContext* c) {
    c->stream.Discard();
    delete c->player;
    c->player = nullptr;
}

// One recorded frame: the stream up to and including one EVENT_RENDER.
void ReplayFrame(EvtContext* c) {
    EvtQueueCursor cursor;
    c->stream.BeginRead(&cursor);
    bool invalid = false;
    u32 id, bytes;
    bool source;
    while (const void* payload = c->stream.Next(&cursor, &id, &bytes, &source)) {
        bool stop = false;
        bool replay = true;
        switch (id) {
            case EVENT_START:
                // A log may start a context once; a second start makes the whole log invalid.
                invalid = (c->flags & EVT_CONTEXT_STARTED) != 0;
                break;
            case EVENT_UPDATE: {
                if (!(c->flags & EVT_CONTEXT_STARTED)) {
                    invalid = true;
                    break;
                }
                c->flags &= ~EVT_CONTEXT_HELD_BACK;
                if (!(c->flags & EVT_CONTEXT_UNPACED)) {
                    // How far the recording would run ahead of real time after this update. With
                    // 1000 ms replayed, an update of 16 and 1010 ms passed since the start, it is
                    // 6: the update is put back and NextDue schedules the context 6 ms later.
                    const i32 ahead =
                        (i32)((c->clock - c->clockAtStart + Load32(payload)) - (c->tickTime - c->startTime));
                    if (ahead > 0) {
                        c->waitLimit = (u32)ahead;
                        c->flags |= EVT_CONTEXT_HELD_BACK;
                        c->stream.PutBack(&cursor, id, bytes, source);
                        replay = false;
                        stop = true;
                    }
                }
                break;
            }
            case EVENT_RENDER:
                if (!(c->flags & EVT_CONTEXT_STARTED)) {
                    invalid = true;
                    break;
                }
                // Events posted to this context locally are handled just before the recorded
                // render, the same place they have in a live frame. If one of them quits, the
                // render goes back unraised.
                Drain(c, &c->events, 0);
                if (c->flags & EVT_CONTEXT_QUITTING) {
                    c->stream.PutBack(&cursor, id, bytes, source);
                    replay = false;
                }
                stop = true;
                break;
            // These are dropped from the log. Quitting is decided by this run, and since the
            // started flag stays unset, LiveFrame raises EVENT_STARTED itself once the log runs
            // out.
            case EVENT_QUIT:
            case EVENT_INIT:
            case EVENT_STARTED:
                replay = false;
                break;
            case EVENT_SIGNAL:
                // Replay stops at a recorded signal until this run has raised the same one; the
                // event is put back and tested again next tick.
                if (!SignalArrived(c, Load32(payload), true)) {
                    c->stream.PutBack(&cursor, id, bytes, source);
                    replay = false;
                    stop = true;
                }
                break;
            default:
                break;
        }
        if (invalid)
            break;
        if (replay)
            EvtRaise(c, id, bytes, payload, EVT_HDR_REPLAYED, source);
        if (stop)
            break;
    }
    c->stream.EndRead(&cursor);
    if (invalid) {
        LogMsgW(2, u"Event log file invalid");
        EndReplay(c);
        return;
    }
    // The player is told how much is still unread. When it reports its end it is freed, but bytes
    // left in the stream are still replayed by later ticks.
    if (c->player && !c->player->Pump(c->stream.PendingBytes())) {
        delete c->player;
        c->player = nullptr;
    }
}

void LiveFrame(EvtContext* c, u32 elapsed, bool live) {
    // A playback context gets here when it has neither player nor stream data, so its log is used
    // up.
    if (c->kind & EVT_CONTEXT_PLAYBACK) {
        if (c->flags & EVT_CONTEXT_QUIT_AT_END) {
            EvtRaise(c, EVENT_QUIT, 0, nullptr, 0, false);
            return;
        }
        if (!(c->flags & EVT_CONTEXT_STARTED))
            RaiseStart(c, live);
        if (!(c->flags & EVT_CONTEXT_STARTED_RAISED))
            EvtRaise(c, EVENT_STARTED, 0, nullptr, 0, live);
    }
    // The first live tick handles the posted start and goes no further; updates begin with the
    // next tick.
    if (!(c->flags & EVT_CONTEXT_STARTED)) {
        Drain(c, &c->events, 0);  // where the queued EVENT_START is processed
        return;
    }
    EvtRaise(c, EVENT_UPDATE, 4, &elapsed, 0, live);
    Drain(c, &c->events, 0);
    // A quit handled in the drain ends the frame before rendering.
    if (c->flags & EVT_CONTEXT_QUITTING)
        return;
    EvtRaise(c, EVENT_RENDER, 4, &elapsed, 0, live);
    // The render handlers have filled in c->endFrame. A copy is raised so that it lands in the
    // recording, where a replay can compare it with its own result.
    const EvtEndFrame endFrame = c->endFrame;
    EvtRaise(c, EVENT_END_FRAME, sizeof(endFrame), &endFrame, 0, live);
}

void WriteRecordFile(EvtContext* c) {
    // A UTF-16 unit takes at most three bytes in UTF-8; the extra one is the terminator.
    char path[EVT_MAX_PATH * 3 + 1];
    StrToUtf8(path, c->recordFile, sizeof(path));
    EvtRecorder* rec = &c->fileRecorder;
    // A full recorder is cut at frameEnd, so that the file ends with a whole frame.
    const u32 bytes = (rec->flags & EVT_RECORDER_FULL) ? rec->frameEnd : 0xFFFFFFFF;
    if (!EvtRecorderWriteFile(rec, path, bytes))
        LogMsg(2, "Failed to write the event record file '%s'", path);
}

// The record file must be written first: destroying the property context frees c, and from there
// on just the globals may be touched.
void Destroy(EvtContext* c) {
    if ((c->kind & EVT_CONTEXT_INTERACTIVE) && c->recordFile[0])
        WriteRecordFile(c);
    PropContextDestroy(c->property);
    // The loop has ended when no context is left to tick, even while the property contexts of
    // services (the file client's) still hold event states: their owners free them after the
    // platform's wait, which must therefore end now. With none left, the last state's
    // destruction has signalled already.
    EvtGlobals& g = G();
    CCritSectScope lock(&g.lock);
    if (g.count && g.queue.Empty())
        g.driver.signalExit();
}

// Returns 0 when the context ended during the tick.
u32 Tick(EvtContext* c, u32 now) {
    const i32 delta = (i32)(now - c->tickTime);
    // Time going backwards counts as 0, and a long stall is held to EVT_WAIT_LIMIT, so an update
    // cannot make the clock jump further than that.
    const u32 elapsed = delta < 1 ? 0 : delta > (i32)EVT_WAIT_LIMIT - 1 ? EVT_WAIT_LIMIT : (u32)delta;
    c->tickTime = now;
    // Handlers find their context through the thread's property context, so it is set before any
    // event is raised.
    PropContextSet(c->property);
    const bool interactive = (c->kind & EVT_CONTEXT_INTERACTIVE) != 0;
    if (interactive) {
        t_ticking = c;
        EvtOsPump(&c->events);
    }
    const bool live = !(c->kind & EVT_CONTEXT_PLAYBACK);
    // A global quit goes before replay and live frames: the context gets EVENT_QUIT and is
    // destroyed at the end of this same tick.
    if (G().quit.load())
        EvtRaise(c, EVENT_QUIT, 0, nullptr, 0, live);
    else if (c->player || !c->stream.IsEmpty())
        ReplayFrame(c);
    else
        LiveFrame(c, elapsed, live);
    // Flushed before the quit check, because Destroy frees the sink.
    if (c->sink)
        EvtRecorderFlush(&c->memRecorder, c->sink);
    t_ticking = nullptr;
    if (c->flags & EVT_CONTEXT_QUITTING) {
        Destroy(c);
        return 0;
    }
    return 1;
}

// Under the global lock, after a tick: when the context must next be ticked.
u32 NextDue(EvtContext* c) {
    const u32 n = c->tickTime;
    if (c->kind & EVT_CONTEXT_INTERACTIVE) {
        const u64 period = G().period.load();
        if (period) {
            // With a period of 16666 us and 4000 used, 12666 are left and the context is due in 12
            // ms. EvtThreadRun deals with the fraction.
            const i64 left = (i64)period - (i64)ElapsedUs(c->frameMark);
            if (left > 0)
                return n + (u32)(left / 1000);
        }
        return n;
    }
    if (G().quit.load())
        return n;
    if (c->flags & EVT_CONTEXT_HELD_BACK)
        return n + c->waitLimit;
    {
        // EvtSignal wakes the context when the awaited signal comes, so the long wait is an upper
        // bound. This test must precede the stream test, as the put-back event keeps the stream
        // non-empty.
        CCritSectScope lock(&c->signalLock);
        if (c->awaited)
            return n + EVT_WAIT_LIMIT;
    }
    if (!c->stream.IsEmpty())
        return n;
    // The stream is empty but more may come; EvtPostStream brings the due time forward when it
    // does.
    if (c->player)
        return n + EVT_WAIT_LIMIT;
    if (!c->events.IsEmpty())
        return n;
    u32 due;
    if (c->timers.Earliest(&due)) {
        // Timers run on the context's clock, which can differ from the tick time, so the distance
        // is taken on that clock and added to n. Due 1050 at clock 1000 gives n + 50; an overdue
        // timer gives n.
        const i32 wait = (i32)(due - c->clock);
        if (wait < (i32)c->waitLimit)
            return n + (wait > 0 ? (u32)wait : 0);
    }
    return n + c->waitLimit;
}

EvtContext* Current() {
    EvtContext* c = static_cast<EvtContext*>(PropGet(PROP_SLOT_EVENT));
    ASSERTMSG(c, "PropContextGet()");
    return c;
}

}  // namespace

// Returns 0 on a thread that is not ticking an interactive context. Otherwise it is snprintf's
// result, which for a cut text is the length the whole would have had. 3725 seconds print as
// 01:02:05.
u32 EvtCrashSection(char* buffer, u32 bytes) {
    const EvtContext* c = t_ticking;
    if (!c)
        return 0;
    const u32 seconds = (c->tickTime - c->startTime) / 1000;
    const int n = std::snprintf(buffer, bytes,
                                "*--> Game Context <--*\r\nMapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n\r\n",
                                c->mapId, c->flags, seconds / 3600, seconds / 60 % 60, seconds % 60);
    return n < 0 ? 0 : (u32)n;
}

// The single path for live, queued and replayed events. The context's own state changes first, so
// handlers see the new clock and flags; recording comes before dispatch, so an event precedes in
// the log whatever its handlers raise.
void EvtRaise(EvtContext* c, u32 id, u32 bytes, const void* payload, u32 hdrFlags, bool source) {
    EvtOsTrack(id, payload);
    void* extra = nullptr;
    switch (id) {
        case EVENT_UPDATE:
            c->clock = TimeAdvance(Load32(payload));
            break;
        case EVENT_RENDER:
            // Due timers run before the render handlers, on the clock set by the last update,
            // which makes them repeat at the same frame in a replay.
            c->timers.Fire(c->clock);
            c->waitLimit = EVT_WAIT_LIMIT;
            c->endFrame = EvtEndFrame{};
            // Render handlers get the cleared end-of-frame words to fill in; EVENT_END_FRAME is
            // checked against them.
            extra = &c->endFrame;
            break;
        case EVENT_START: {
            EvtStart head;
            std::memcpy(&head, payload, sizeof(head));
            TimeSetReal(EvtJoin(head.fileTimeLo, head.fileTimeHi), head.ms);
            c->flags |= EVT_CONTEXT_STARTED;
            c->clock = c->clockAtStart = head.ms;
            break;
        }
        case EVENT_QUIT:
            c->flags |= EVT_CONTEXT_QUITTING;
            break;
        case EVENT_STARTED:
            c->flags |= EVT_CONTEXT_STARTED_RAISED;
            break;
        case EVENT_END_FRAME: {
            EvtEndFrame recorded;
            std::memcpy(&recorded, payload, sizeof(recorded));
            // In a live frame the two are the same copy. In a replay a difference means this run
            // has diverged from the recording; handlers are told directly, and the mismatch is not
            // recorded.
            if (recorded.word[0] != c->endFrame.word[0] || recorded.word[1] != c->endFrame.word[1]) {
                const EvtMismatch mismatch = {{recorded.word[0], recorded.word[1]},
                                              {c->endFrame.word[0], c->endFrame.word[1]}};
                c->handlers.Dispatch(0, EVENT_PLAYBACK_MISMATCH, sizeof(mismatch), &mismatch, nullptr);
            }
            break;
        }
        default:
            break;
    }
    if (c->recordFile[0]) {
        // Remembered so that the message appears once, when the recorder fills up, and not for
        // every later event.
        const bool wasFull = (c->fileRecorder.flags & EVT_RECORDER_FULL) != 0;
        if (!EvtRecorderAdd(&c->fileRecorder, id, bytes, payload, source) && !wasFull)
            LogMsg(2, "The event record reached %u bytes; recording stops at the last whole frame",
                   c->fileRecorder.limit);
    }
    if (c->sink)
        EvtRecorderAdd(&c->memRecorder, id, bytes, payload, source);
    // Ids outside the handler table are recorded but have no list to dispatch to.
    if (id >= EVENTS)
        return;
    c->flags = (c->flags & ~(EVT_CONTEXT_HDR_REPLAYED | EVT_CONTEXT_HDR_SOURCE)) |
               ((hdrFlags & EVT_HDR_REPLAYED) ? (u32)EVT_CONTEXT_HDR_REPLAYED : 0u) |
               (source ? (u32)EVT_CONTEXT_HDR_SOURCE : 0u);
    c->handlers.Dispatch(hdrFlags | (source ? (u32)EVT_HDR_SOURCE : 0u), id, bytes, payload, extra);
}

EvtContext* EvtContextCreateEx(u32 flags, EvtHandler createHandler, u32 createBytes, const void* createData,
                               const char16_t* recordFile, IEvtPlayer* player, IEvtSink* sink) {
    ASSERTMSG(createHandler, "createHandler");
    // The start event carries the EvtStart head followed by the create data, and both must fit in
    // one payload.
    ASSERTMSG(createBytes <= EVT_MAX_PAYLOAD - sizeof(EvtStart), "createBytes");
    EvtGlobals& g = G();
    PropContext* property =
        PropContextCreate((flags & EVT_CONTEXT_INTERACTIVE) ? (u32)PROP_CONTEXT_INTERACTIVE : 0u);
    ASSERTMSG(property, "property");
    PropContext* previous = PropContextGet();
    // Current while the player and sink attach; the caller's own context is put back afterwards.
    PropContextSet(property);
    EvtContext* c = static_cast<EvtContext*>(property->slots[PROP_SLOT_EVENT]);
    ASSERTMSG(c, "context");
    c->waitLimit = EVT_WAIT_LIMIT;
    c->flags = c->kind = flags;
    c->property = property;
    c->tickTime = c->startTime = TimeGetMsSystem();
    c->events.SetDefaultSource(!(flags & EVT_CONTEXT_PLAYBACK));
    c->queueLink.m_priority = EvtDue{c->tickTime, NextSequence()};
    if (recordFile) {
        u32 i = 0;
        for (; recordFile[i] && i + 1 < EVT_MAX_PATH; ++i)
            c->recordFile[i] = recordFile[i];
        c->recordFile[i] = 0;
        c->fileRecorder.limit = EVT_RECORD_LIMIT;
    }
    c->player = player;
    c->sink = sink;
    if (player)
        player->Attach(c);
    if (sink)
        sink->Attach(c);
    c->handlers.Add(EVENT_START, createHandler, 0);
    // A live context posts its own start, handled in its first tick by the create handler. A
    // playback context waits for the one in its log.
    if (!(flags & EVT_CONTEXT_PLAYBACK)) {
        const u64 fileTime = ExeTimeGetFileTime();
        const EvtStart head = {(u32)fileTime, (u32)(fileTime >> 32), c->tickTime, createBytes};
        c->events.Post(EVENT_START, sizeof(head), &head, createBytes, createData);
    }
    PropContextSet(previous);
    g.lock.Enter();
    // Tested under the lock that guards setting the flag, so a context cannot slip into the queue
    // after a quit has woken the others. A playback caller gets null here.
    if (g.quit.load()) {
        g.lock.Leave();
        if (flags & EVT_CONTEXT_PLAYBACK) {
            PropContextDestroy(property);
            return nullptr;
        }
        return c;
    }
    g.queue.Add(c);
    g.lock.Leave();
    // A worker may have run the idle procedures between the context's count and its place in
    // the queue, found nothing due and gone to sleep: the new context needs a call.
    g.driver.wake();
    return c;
}

EvtContext* EvtContextCreate(EvtHandler createHandler, u32 createBytes, const void* createData,
                             const char16_t* recordFile) {
    ASSERTMSG(!PropContextGet(), "!PropContextGet()");
    return EvtContextCreateEx(EVT_CONTEXT_INTERACTIVE, createHandler, createBytes, createData, recordFile, nullptr,
                              nullptr);
}

EvtContext* EvtContextCreatePlayback(EvtHandler createHandler, const char16_t* recordFile) {
    ASSERTMSG(PropIsDefault(), "PropIsDefault()");
    ASSERTMSG(recordFile, "recordFilename");
    // The context owns the player and frees it. Once the file is used up, LiveFrame turns the last
    // flag into EVENT_QUIT.
    return EvtContextCreateEx(EVT_CONTEXT_INTERACTIVE | EVT_CONTEXT_PLAYBACK | EVT_CONTEXT_QUIT_AT_END, createHandler,
                              0, nullptr, nullptr, new CEvtFilePlayer(recordFile), nullptr);
}

EvtContext* EvtContextGet() {
    return Current();
}

bool EvtIsPlayback() {
    return (Current()->kind & EVT_CONTEXT_PLAYBACK) != 0;
}

u32 EvtContextGetFlags(const EvtContext* context) {
    return context->flags;
}

void EvtRegisterHandler(u32 id, EvtHandler handler, i32 priority) {
    ASSERTMSG(id < EVENTS, "id < EVENTS");
    // Timer handlers are kept with their timers and called directly by CEvtTimers::Fire, so they
    // have no place in the table.
    ASSERTMSG(id != EVENT_TIMER, "id != EVENT_TIMER");
    ASSERTMSG(handler, "handler");
    Current()->handlers.Add(id, handler, priority);
}

void EvtUnregisterHandler(u32 id, EvtHandler handler) {
    ASSERTMSG(id < EVENTS, "id < EVENTS");
    ASSERTMSG(id != EVENT_TIMER, "id != EVENT_TIMER");
    ASSERTMSG(handler, "handler");
    Current()->handlers.Remove(id, handler);
}

u32 EvtPostMessage(EvtContext* context, u64 token, u32 kind, const void* data, u32 bytes) {
    ASSERTMSG(context, "context");
    // A playback context takes its messages from the log; one posted without a token is dropped
    // and reported as success.
    if ((context->kind & EVT_CONTEXT_PLAYBACK) && !token)
        return 1;
    const void* pieces[1] = {data};
    if (!context->events.PostMessage(token, kind, 1, &bytes, pieces))
        return 0;
    // An interactive context is due again every frame and needs no wake.
    if (!(context->kind & EVT_CONTEXT_INTERACTIVE))
        WakeAt(context, TimeGetMsSystem());
    return 1;
}

void EvtSignal(EvtContext* context, u32 signal) {
    ASSERTMSG(context, "context");
    // A live context gets the signal as an event, which also puts it in the recording. For
    // playback it is a bit that releases the matching recorded event in ReplayFrame.
    if (!(context->kind & EVT_CONTEXT_PLAYBACK)) {
        if (context->events.Post(EVENT_SIGNAL, 4, &signal) && !(context->kind & EVT_CONTEXT_INTERACTIVE))
            WakeAt(context, TimeGetMsSystem());
        return;
    }
    bool awaited;
    {
        CCritSectScope lock(&context->signalLock);
        BitArraySet(&context->signals, signal);
        awaited = context->awaited == signal;
    }
    if (awaited)
        WakeAt(context, TimeGetMsSystem());
}

u32 EvtPostStream(EvtContext* context, const void* streamData, u32* streamBytes) {
    ASSERTMSG(context, "context");
    ASSERTMSG(streamData, "streamData");
    ASSERTMSG(streamBytes, "streamBytes");
    const bool ok = context->stream.PostStream(streamData, streamBytes);
    WakeAt(context, TimeGetMsSystem());
    return ok ? 1 : 0;
}

void EvtQuit() {
    // Replayed handlers repeat what they did when recorded, so a quit from a playback context is
    // ignored. A thread without a context may call this.
    if (EvtContext* c = static_cast<EvtContext*>(PropGet(PROP_SLOT_EVENT)); c && (c->kind & EVT_CONTEXT_PLAYBACK))
        return;
    EvtGlobals& g = G();
    {
        CCritSectScope lock(&g.lock);
        // With no state left there is no DestroyState to signal the exit later, so it is done
        // here.
        if (!g.count) {
            g.driver.signalExit();
            return;
        }
        g.quit.store(true);
        WakeAllLocked(TimeGetMsSystem());
    }
    // Asked from another thread (a quit signal), the workers may sleep on a long wait.
    g.driver.wake();
}

void EvtQuitContext() {
    EvtContext* c = Current();
    c->events.Post(EVENT_QUIT, 0, nullptr);
    CCritSectScope lock(&G().lock);
    // The last tick time is not in the future, so the posted quit is handled at the next chance.
    SetDueLocked(c, EvtDue{c->tickTime, c->queueLink.m_priority.sequence});
}

void EvtSetMaxFps(u32 fps) {
    // 60 frames per second give 16666 us; 0 removes the cap.
    G().period.store(fps ? 1000000u / fps : 0);
}

void EvtSetTimer(f32 seconds, EvtHandler handler, u32 param) {
    EvtContext* c = Current();
    c->timers.Add(c->clock, seconds, handler, param);
    if (!(c->kind & (EVT_CONTEXT_INTERACTIVE | EVT_CONTEXT_PLAYBACK))) {
        u32 due = 0;
        const bool timerValid = c->timers.Earliest(&due);
        ASSERTMSG(timerValid, "timerValid");
        // Moves the due time from the context's clock to the tick clock: clock 1000, due 1250 and
        // tick time 5000 give 5250.
        WakeAt(c, c->tickTime + (due - c->clock));
    }
}

void EvtKillTimer(EvtHandler handler, u32 param) {
    Current()->timers.Remove(handler, param);
}

void EvtSetMapId(u32 mapId) {
    Current()->mapId = mapId;
}

void EvtSetPlaybackUnpaced() {
    Current()->flags |= EVT_CONTEXT_UNPACED;
}

void EvtSetClosingProc(void (*proc)()) {
    G().closing = proc;
}

// Null restores the defaults. The idle procedure is added and removed through whichever driver is
// set at that moment, so change it while no context exists to keep the pair matched.
void EvtSetDriver(const EvtDriver* driver) {
    EvtGlobals& g = G();
    CCritSectScope lock(&g.lock);
    g.driver = driver ? *driver : EvtDriver{IdleProcAdd, IdleProcRemove, ExeIoSignalExit, IdleProcsWake};
}

u32 EvtContextCount() {
    EvtGlobals& g = G();
    CCritSectScope lock(&g.lock);
    return g.count;
}

// Ticks due contexts until the first one in the queue is not due, then returns how many
// milliseconds the worker may wait; 0xFFFFFFFF means nothing is queued.
u32 EvtThreadRun(u32 nowMs, u32 worker) {
    ASSERTMSG(worker, "threadId");
    EvtGlobals& g = G();
    // A context queued again during this call gets a higher number and is not ticked twice, so the
    // loop ends.
    const u32 call = NextSequence();
    g.lock.Enter();
    u32 result = 0xFFFFFFFF;
    bool haveLimit = false;
    u32 limit = 0;
    bool interactive = false;
    u32 time = nowMs;
    for (;;) {
        EvtContext* c = g.queue.Top();
        if (!c)
            break;
        const bool isInteractive = (c->kind & EVT_CONTEXT_INTERACTIVE) != 0;
        if (isInteractive) {
            // The interactive context stays with the first worker that reaches it; another worker
            // leaves with a short wait.
            if (c->worker && c->worker != worker) {
                result = 1;
                break;
            }
            c->worker = worker;
            interactive = true;
            result = 0;
            time = nowMs;
        } else {
            // Read again because earlier ticks in this loop have taken time.
            time = TimeGetMsSystem();
        }
        const EvtDue due = c->queueLink.m_priority;
        if (!((i32)(call - due.sequence) > 0 && (i32)(time - due.due) >= 0)) {
            if (due.due > time)
                result = isInteractive && !g.period.load() ? 0 : due.due - time;
            else
                result = 0;
            break;
        }
        const u64 period = g.period.load();
        if (isInteractive && period) {
            const i64 left = (i64)period - (i64)ElapsedUs(c->frameMark);
            if (left > SPIN_US) {
                result = 1;
                break;
            }
            // The remainder is at most SPIN_US, so spinning hits the frame time more exactly than
            // a sleep.
            while (left > 0 && ElapsedUs(c->frameMark) < period) {
            }
            c->frameMark = OsPerfCounter();
        }
        // Unlinked and unlocked for the tick, so other workers can run other contexts but not this
        // one, and handlers can post and wake without holding the lock.
        g.queue.Remove(c);
        g.lock.Leave();
        const u32 alive = Tick(c, time);
        g.lock.Enter();
        // After a 0 the context has been freed and must not be touched.
        if (alive) {
            const EvtDue next = {NextDue(c), NextSequence()};
            SetDueLocked(c, next);
            if (!c->queueLink.IsLinked())
                g.queue.Add(c);
        }
        if (!isInteractive) {
            EvtContext* top = g.queue.Top();
            haveLimit = top != nullptr;
            if (top)
                limit = top->queueLink.m_priority.due;
        }
    }
    g.lock.Leave();
    PropContextSet(nullptr);
    // The interactive worker does its short sleep here and returns 0, so that it is called again
    // at once.
    if (interactive && result != 0) {
        ExeSleep(result == 1 ? 0 : 1);
        result = 0;
    }
    if (haveLimit) {
        const i32 wait = (i32)(limit - time);
        // Held to 16 ms: a next context due in 40 still brings the worker back after 16. A result
        // of 0 stays 0.
        result = wait <= 0 ? 0 : std::min({result, (u32)wait, 16u});
    }
    ASSERTMSG(!interactive || !result, "!isInteractive || !sleep");
    return result;
}
