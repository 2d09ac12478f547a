// Process clocks.
//
// ExeTimeGetMs is the program's 32-bit millisecond clock. It starts within 65,536 ms of a
// wrap-around point of 32-bit arithmetic (2^31 or 2^32), so its values must be compared
// only by signed difference: (i32)(a - b) < 0 means a is earlier than b.
#pragma once

#include "Base/Rtl/Types.h"

u32 ExeTimeGetMs();

// The system time as a file time: 100-ns units since 1601-01-01 00:00:00 UTC.
u64 ExeTimeGetFileTime();

// The offset added to the raw millisecond source so that the first value lies just below a
// wrap point: A = (bit 7 of t inverted, in bit 31) | 0x7FFF0000 | (t & 0xFFFF); the offset
// is (A - t) | 1. Odd, so never 0.
u32 ExeTimeComputeOffset(u32 firstReading);

// Test hook. While a source is set, ExeTimeGetMs gives exactly what it returns (no offset
// is added), so a test can drive the clock across the wrap or step it by hand:
//     static u32 s_now = 0xFFFFFF00;
//     ExeTimeSetTestSource([] { return s_now; });
//     ... s_now += 10'000; ...
//     ExeTimeSetTestSource(nullptr);   // back to the real clock
// The precision clock follows the same source. The source may be called from any thread.
using ExeTimeSource = u32 (*)();
void ExeTimeSetTestSource(ExeTimeSource source);

// A finer millisecond clock for one thread, on the scale of ExeTimeGetMs: it follows the
// high-resolution counter while that agrees with ExeTimeGetMs within 100 ms, else it
// resynchronises with ExeTimeGetMs; it never steps backwards.
struct ExePrecisionClock {
    u64 frequency;  // counts per second
    u64 lastCount;
    u32 base;  // a value of ExeTimeGetMs
    u32 lastResult;
};

void ExePrecisionClockInit(ExePrecisionClock* clock);
u32 ExePrecisionClockRead(ExePrecisionClock* clock);
// One step of the read with the given counter value and ExeTimeGetMs value.
u32 ExePrecisionClockUpdate(ExePrecisionClock* clock, u64 count, u32 now);
