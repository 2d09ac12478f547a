/*
 * Gives the time from one of two places: the process clocks, or a clock kept in the calling
 * thread's property context. The choice in s_source is process-wide, while the clock state belongs
 * to a context. TimeGetMs and TimeGetFileTime ask ClockInUse and fall back to the process clocks
 * when it gives null; seconds and minutes are derived from the file time. A context clock must be
 * set with TimeSetReal before it is read or advanced.
 */
#include "Base/Rtl/Time.h"

#include <atomic>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"

namespace {

struct TimeContext {
    u64 realTime;  // 0 = not set
    u32 ms;
};

enum : u32 { SOURCE_CONTEXT = 1, SOURCE_SYSTEM = 2 };
// Until one of the TimeUse functions runs, the value 0 acts like SOURCE_SYSTEM, since ClockInUse
// tests for SOURCE_CONTEXT alone.
std::atomic<u32> s_source{0};

void* TimeContextCreate() {
    return MEMALLOC(sizeof(TimeContext), MEM_FLAG_ZERO);
}

void TimeContextDestroy(void* state) {
    MemFree(state);
}

const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_TIME, TimeContextCreate);
const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_TIME, TimeContextDestroy);

TimeContext* CurrentState() {
    return (TimeContext*)PropGet(PROP_SLOT_TIME);
}

// The context clock when it is the source and the thread's context has one.
TimeContext* ClockInUse() {
    if (s_source.load(std::memory_order_relaxed) != SOURCE_CONTEXT)
        return nullptr;
    return CurrentState();
}

}  // namespace

void TimeUseContext() {
    s_source.store(SOURCE_CONTEXT);
}

void TimeUseSystem() {
    s_source.store(SOURCE_SYSTEM);
}

void TimeSetReal(u64 realTime, u32 ms) {
    ASSERTMSG(realTime, "realTime");
    TimeContext* context = CurrentState();
    ASSERTMSG(context, "context");
    ASSERTMSG(!context->realTime, "!context->realTime");
    context->realTime = realTime;
    context->ms = ms;
}

u32 TimeAdvance(u32 ms) {
    TimeContext* context = CurrentState();
    ASSERTMSG(context, "context");
    ASSERTMSG(context->realTime, "context->realTime");
    // One millisecond is 10,000 file-time units; the cast keeps the product from wrapping in 32
    // bits, which it would from 429,497 ms up.
    context->realTime += (u64)ms * 10000u;
    context->ms += ms;
    return context->ms;
}

u32 TimeGetMs() {
    if (TimeContext* context = ClockInUse()) {
        ASSERTMSG(context->realTime, "context->realTime");
        return context->ms;
    }
    return ExeTimeGetMs();
}

u32 TimeGetMsSystem() {
    return ExeTimeGetMs();
}

u64 TimeGetFileTime() {
    if (TimeContext* context = ClockInUse()) {
        ASSERTMSG(context->realTime, "context->realTime");
        return context->realTime;
    }
    return ExeTimeGetFileTime();
}

u32 TimeGetSeconds() {
    return TimeFileToSeconds(TimeGetFileTime());
}

u32 TimeGetMinutes() {
    return (u32)(TimeGetFileTime() / 600000000u - TIME_EPOCH_MINUTES);
}

u32 TimeFileToSeconds(u64 fileTime) {
    // A file time before 2001 wraps around in the unsigned subtraction, so the caller must pass a
    // later one.
    return (u32)((fileTime - TIME_EPOCH_FILETIME) / 10000000u);
}

u64 TimeSecondsToFile(u32 seconds) {
    return (u64)seconds * 10000000u + TIME_EPOCH_FILETIME;
}

// Walks down from the year to the first unit that fits: 100000 seconds passes year, month and
// week, then gives 1 day. A duration of 0 gives 0 seconds.
void TimeSplitDuration(u32 seconds, u32* unit, u32* count) {
    static const u32 s_unitSeconds[] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};
    u32 u = TIME_UNIT_YEAR;
    while (u > TIME_UNIT_SECOND && seconds < s_unitSeconds[u])
        --u;
    *unit = u;
    *count = seconds / s_unitSeconds[u];
}
