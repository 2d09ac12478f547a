#include <gtest/gtest.h>

#include <time.h>

#include "Base/Os/Linux/Exe/ExeTime.h"

namespace {
u32 s_now;
u32 HandClock() {
    return s_now;
}
}  // namespace

TEST(ExeTime, OffsetPlacesTheFirstValueJustBelowAWrap) {
    // A first reading of 0 gives 0xFFFF0001.
    EXPECT_EQ(0u + ExeTimeComputeOffset(0), 0xFFFF0001u);
    for (u32 t : {0x80u, 0x12345u, 0xABCDEF80u, 0x7FFFFFFFu, 0xFFFFFF7Fu, 0xDEADBEEFu}) {
        const u32 offset = ExeTimeComputeOffset(t);
        const u32 first = t + offset;
        EXPECT_EQ(offset & 1u, 1u);
        const u32 a = ((~t & 0x80u) << 24) | 0x7FFF0000u | (t & 0xFFFFu);
        EXPECT_TRUE(first == a || first == a + 1) << t;
        // Within 65,536 ms of 2^31 (bit 7 set) or of 2^32 (bit 7 clear).
        const u32 wrap = (t & 0x80u) ? 0x80000000u : 0u;
        EXPECT_LE(wrap - first, 65536u) << t;
    }
}

TEST(ExeTime, RealClockIsNearAWrapAndMovesForward) {
    const u32 a = ExeTimeGetMs();
    timespec pause = {0, 20 * 1000000};
    nanosleep(&pause, nullptr);
    const u32 b = ExeTimeGetMs();
    EXPECT_GE((i32)(b - a), 15);
    EXPECT_LT((i32)(b - a), 5000);
    // FILETIME: after 2020-01-01 (132,223,104,000,000,000).
    EXPECT_GT(ExeTimeGetFileTime(), 132223104000000000ull);
}

TEST(ExeTime, TestSourceDrivesTheClockAcrossTheWrap) {
    s_now = 0xFFFFFF00u;
    ExeTimeSetTestSource(HandClock);
    const u32 before = ExeTimeGetMs();
    s_now += 0x200;  // wraps to 0x100
    const u32 after = ExeTimeGetMs();
    ExeTimeSetTestSource(nullptr);
    EXPECT_EQ(before, 0xFFFFFF00u);
    EXPECT_EQ(after, 0x100u);
    EXPECT_LT(after, before);                 // unsigned order breaks at the wrap,
    EXPECT_EQ((i32)(after - before), 0x200);  // the signed difference does not
    EXPECT_NE(ExeTimeGetMs(), 0x100u);
}

TEST(ExeTime, PrecisionClockFollowsTheCounterAndNeverStepsBack) {
    ExePrecisionClock clock = {1000000000ull, 0, 0xFFFFFF00u, 0xFFFFFF00u};
    // In agreement: follows the counter, across the wrap.
    EXPECT_EQ(ExePrecisionClockUpdate(&clock, 500000000ull, 0xFFFFFF00u + 490), 0xFFFFFF00u + 500);
    // Past one second both ways: base and count move by a second.
    EXPECT_EQ(ExePrecisionClockUpdate(&clock, 1500000000ull, 0xFFFFFF00u + 1520), 0xFFFFFF00u + 1500);
    EXPECT_EQ(clock.base, 0xFFFFFF00u + 1000);
    EXPECT_EQ(clock.lastCount, 1000000000ull);
    // The counter jumps 5 s ahead of the timer: the clock follows the timer instead, but never
    // goes below its last result.
    const u32 last = clock.lastResult;
    u32 r = ExePrecisionClockUpdate(&clock, 7000000000ull, last - 50 + 0);
    EXPECT_EQ(r, last);
    // The timer moves on: the clock follows it from there.
    r = ExePrecisionClockUpdate(&clock, 7000000000ull + 1000000000ull, last + 3000);
    EXPECT_EQ(r, last + 3000);
    EXPECT_GE((i32)(r - last), 0);
    // The real clock reads on the same scale as ExeTimeGetMs.
    ExePrecisionClock real;
    ExePrecisionClockInit(&real);
    const u32 ms = ExeTimeGetMs();
    EXPECT_LT((i32)(ExePrecisionClockRead(&real) - ms), 100);
}
