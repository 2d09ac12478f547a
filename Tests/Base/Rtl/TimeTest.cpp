/*
 * Checks the conversion between seconds and file time, the splitting of durations into units, and
 * the clock that a property context can carry. The clock test switches the time source and the
 * current context in turn, so its steps depend on their order. A context clock moves only as the
 * test sets and advances it, which allows exact comparisons; system time is only bounded.
 */
#include <gtest/gtest.h>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"

TEST(Time, ConversionsAndDurations) {
    EXPECT_EQ(TimeSecondsToFile(0), 0x01C07385C89DC000ull);
    EXPECT_EQ(TimeFileToSeconds(0x01C07385C89DC000ull), 0u);
    EXPECT_EQ(TimeFileToSeconds(TimeSecondsToFile(123456789)), 123456789u);
    struct Row {
        u32 seconds, unit, count;
    };
    // The largest unit that fits wins and its count is rounded down: 3599 seconds are 59 minutes,
    // and one second short of a year is 11 months.
    const Row rows[] = {{0, TIME_UNIT_SECOND, 0},        {59, TIME_UNIT_SECOND, 59},
                        {60, TIME_UNIT_MINUTE, 1},       {3599, TIME_UNIT_MINUTE, 59},
                        {86400 * 6, TIME_UNIT_DAY, 6},   {604800 * 2, TIME_UNIT_WEEK, 2},
                        {31556925, TIME_UNIT_MONTH, 11}, {31556926 * 3, TIME_UNIT_YEAR, 3}};
    for (const Row& r : rows) {
        u32 unit, count;
        TimeSplitDuration(r.seconds, &unit, &count);
        EXPECT_EQ(unit, r.unit) << r.seconds;
        EXPECT_EQ(count, r.count) << r.seconds;
    }
}

TEST(Time, ContextClockFollowsItsFrames) {
    PropContext* context = PropContextCreate(0);
    ASSERT_NE(context->slots[PROP_SLOT_TIME], nullptr);
    TimeUseContext();
    // A thread on the default context (no clock state) reads the system clocks.
    const u64 before = ExeTimeGetFileTime();
    EXPECT_GE(TimeGetFileTime(), before);

    PropContextSet(context);
    const u64 real = TimeSecondsToFile(600);
    TimeSetReal(real, 5000);
    EXPECT_EQ(TimeGetMs(), 5000u);
    EXPECT_EQ(TimeGetSeconds(), 600u);
    EXPECT_EQ(TimeGetMinutes(), 10u);
    EXPECT_EQ(TimeAdvance(1500), 6500u);
    // File time runs at 10,000 ticks per millisecond, so 1500 ms add 15,000,000.
    EXPECT_EQ(TimeGetFileTime(), real + 15000000u);
    EXPECT_EQ(TimeGetMs(), 6500u);
    // The system source ignores the context.
    TimeUseSystem();
    EXPECT_NE(TimeGetMs(), 6500u);
    EXPECT_GE(TimeGetFileTime(), before);
    // The context is detached from the thread before it is destroyed.
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
