/*
 * Turns the system's monotonic and real-time clocks into the program's millisecond clock, file
 * times and a finer per-thread clock. The millisecond clock is the raw monotonic reading plus one
 * process-wide offset, fixed by the first reading. The precision clock interpolates with the
 * nanosecond counter and checks itself against the millisecond clock at each update.
 */
#include "Base/Os/Linux/Exe/ExeTime.h"

#include <time.h>

#include <atomic>

#include "Base/Rtl/Assert.h"

namespace {

// 100-ns units from 1601-01-01 to 1970-01-01.
constexpr u64 FILETIME_UNIX_EPOCH = 116444736000000000ull;
constexpr u64 COUNTER_FREQUENCY = 1000000000ull;  // the counter counts nanoseconds

std::atomic<u32> s_offset{0};
std::atomic<ExeTimeSource> s_testSource{nullptr};

u32 RawMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u32)((u64)ts.tv_sec * 1000u + (u64)ts.tv_nsec / 1000000u);
}

u64 RawCount() {
    timespec ts;
    int result = clock_gettime(CLOCK_MONOTONIC, &ts) == 0;
    ASSERT(result);
    return (u64)ts.tv_sec * COUNTER_FREQUENCY + (u64)ts.tv_nsec;
}

u32 Offset(u32 reading) {
    u32 offset = s_offset.load(std::memory_order_relaxed);
    if (!offset) {
        u32 expected = 0;
        offset = ExeTimeComputeOffset(reading);
        // When two threads race, the loser's exchange loads the winner's value into expected, so
        // both use the same offset.
        if (!s_offset.compare_exchange_strong(expected, offset))
            offset = expected;
    }
    return offset;
}

// Fixes the offset before the main body runs.
struct OffsetInit {
    OffsetInit() { Offset(RawMs()); }
} s_offsetInit;

}  // namespace

// Example: t = 0x00012345 has bit 7 clear, so a = 0xFFFF2345 and the offset is 0xFFFE0001. The
// first clock value is then 0xFFFF2346, about 56 seconds before the wrap to 0. With bit 7 set it
// would lie below 0x80000000 instead.
u32 ExeTimeComputeOffset(u32 t) {
    const u32 a = ((~t & 0x80u) << 24) | 0x7FFF0000u | (t & 0xFFFFu);
    return (a - t) | 1u;
}

u32 ExeTimeGetMs() {
    if (ExeTimeSource source = s_testSource.load(std::memory_order_acquire))
        return source();
    const u32 raw = RawMs();
    return raw + Offset(raw);
}

u64 ExeTimeGetFileTime() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return FILETIME_UNIX_EPOCH + (u64)ts.tv_sec * 10000000u + (u64)ts.tv_nsec / 100u;
}

void ExeTimeSetTestSource(ExeTimeSource source) {
    s_testSource.store(source, std::memory_order_release);
}

void ExePrecisionClockInit(ExePrecisionClock* clock) {
    clock->frequency = COUNTER_FREQUENCY;
    clock->lastCount = RawCount();
    clock->base = clock->lastResult = ExeTimeGetMs();
}

u32 ExePrecisionClockUpdate(ExePrecisionClock* clock, u64 count, u32 now) {
    // 128 bits are needed: nanoseconds times 1,000 pass 64 bits after about 213 days without an
    // update.
    const u64 byCounter = (u64)((unsigned __int128)(count - clock->lastCount) * 1000u / clock->frequency);
    const u32 byTimer = now - clock->base;
    const u32 counterMs = (u32)byCounter;
    // One of the two unsigned differences wraps to a huge number unless they are equal, so testing
    // both gives the absolute distance.
    if (byCounter <= 0xFFFFFFFFu && (counterMs - byTimer <= 100u || byTimer - counterMs <= 100u)) {
        const u32 result = clock->base + counterMs;
        clock->lastResult = result;
        // Moves the reference point one second on without changing the result: at 1,500 ms past
        // base, the next update starts from 500 ms past the new base.
        if (counterMs > 1000u && byTimer > 1000u) {
            clock->lastCount += clock->frequency;
            clock->base += 1000u;
        }
        return result;
    }
    // The two disagree: follow the timer, but never step back.
    u32 result = now;
    // With lastResult 5,000 and now 4,800 the difference is 200, so 5,000 is kept; with now 5,200
    // it wraps to a huge number and now is taken.
    if (clock->lastResult - now < 0x7FFFFFFFu)
        result = clock->lastResult;
    clock->lastCount = count;
    clock->base = clock->lastResult = result;
    return result;
}

u32 ExePrecisionClockRead(ExePrecisionClock* clock) {
    const u64 count = RawCount();
    return ExePrecisionClockUpdate(clock, count, ExeTimeGetMs());
}
