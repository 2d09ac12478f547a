#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <random>
#include <vector>

#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/Exe/ExeTimer.h"
#include "Base/Os/Linux/OsTls.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Support/TestSupport.h"

namespace {

std::atomic<u32> s_clockOffset{0};
std::atomic<bool> s_frozen{false};
std::atomic<u32> s_frozenAt{0};

u32 RealMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u32)((u64)ts.tv_sec * 1000 + (u64)ts.tv_nsec / 1000000);
}

u32 TestClock() {
    return s_frozen.load() ? s_frozenAt.load() : RealMs() + s_clockOffset.load();
}

// The clock reads 'start' now and runs at real speed.
class ClockScope {
public:
    explicit ClockScope(u32 start) {
        s_clockOffset = start - RealMs();
        ExeTimeSetTestSource(TestClock);
    }
    ~ClockScope() { ExeTimeSetTestSource(nullptr); }
    // Stops the clock, or lets it run on from where it stopped.
    void Freeze() { FreezeAt(TestClock()); }
    // Stops the clock at the given reading.
    void FreezeAt(u32 at) {
        s_frozenAt = at;
        s_frozen = true;
    }
    void Thaw() {
        s_clockOffset = s_frozenAt.load() - RealMs();
        s_frozen = false;
    }
};

template <typename Pred>
bool WaitFor(Pred pred, int ms = 5000) {
    for (int i = 0; i < ms; ++i) {
        if (pred())
            return true;
        usleep(1000);
    }
    return pred();
}

struct Fired {
    u32 due;
    u32 now;
};
std::mutex s_firedLock;
std::vector<Fired> s_fired;
std::vector<u32> s_dues;

i32 RecordFire(uintptr_t param) {
    u32 now = ExeTimeGetMs();
    std::lock_guard<std::mutex> lock(s_firedLock);
    s_fired.push_back({s_dues[param], now});
    return -1;
}

}  // namespace

// Ten thousand timers spread over the 32-bit wrap of the clock fire in due order, none early.
TEST(ExeTimer, ManyTimersFireInOrderAcrossTheWrap) {
    ClockScope clock(0xFFFFFFFFu - 150);
    constexpr u32 COUNT = 10000;
    std::mt19937 rng(7);
    s_fired.clear();
    s_dues.assign(COUNT, 0);
    std::vector<ExeTimer*> timers(COUNT);
    clock.FreezeAt(0xFFFFFFFFu - 150);  // every due below is exact, however late this thread runs
    for (u32 i = 0; i < COUNT; ++i) {
        i32 delay = (i32)(rng() % 300);
        {
            std::lock_guard<std::mutex> lock(s_firedLock);
            s_dues[i] = ExeTimeGetMs() + (u32)delay;
        }
        TimerCreate(&timers[i], RecordFire, delay, i, nullptr);
    }
    clock.Thaw();
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> lock(s_firedLock);
        return s_fired.size() == COUNT;
    }));
    std::lock_guard<std::mutex> lock(s_firedLock);
    u32 beforeWrap = 0, afterWrap = 0;
    for (u32 i = 0; i < COUNT; ++i) {
        EXPECT_GE((i32)(s_fired[i].now - s_fired[i].due), 0) << i;
        if (i) {
            ASSERT_GE((i32)(s_fired[i].due - s_fired[i - 1].due), 0) << i;
        }
        (s_fired[i].due >= 0x80000000u ? beforeWrap : afterWrap)++;
    }
    EXPECT_GT(beforeWrap, 100u);
    EXPECT_GT(afterWrap, 100u);
    for (ExeTimer* timer : timers)
        TimerDelete(timer, 0);
}

namespace {

std::atomic<u32> s_calls;
std::atomic<PropContext*> s_seenContext;
i32 AgainAtOnce(uintptr_t) {
    s_seenContext = PropContextGet();
    return ++s_calls < 5 ? 0 : -1;
}
i32 Negative(uintptr_t) {
    ++s_calls;
    return -5;
}
i32 CountOnce(uintptr_t) {
    ++s_calls;
    return -1;
}
std::atomic<bool> s_inside;
i32 Slow(uintptr_t) {
    s_inside = true;
    usleep(100000);
    s_inside = false;
    ++s_calls;
    return -1;
}
ExeTimer* s_selfTimer;
i32 DeletesItself(uintptr_t) {
    ++s_calls;
    TimerDelete(s_selfTimer, 0);
    return 0;  // ignored: the timer is gone
}

}  // namespace

// A procedure answering 0 runs again at once, with its property context set; a negative
// answer warns once and waits 120 s.
TEST(ExeTimer, AnswersOfTheProcedure) {
    CLogCapture log;
    PropContext* context = reinterpret_cast<PropContext*>(&s_calls);
    s_calls = 0;
    ExeTimer* timer;
    TimerCreate(&timer, AgainAtOnce, 0, 0, context);
    ASSERT_TRUE(WaitFor([] { return s_calls.load() == 5; }));
    EXPECT_EQ(s_seenContext.load(), context);
    TimerDelete(timer, TIMER_DELETE_WAIT);

    s_calls = 0;
    TimerCreate(&timer, Negative, 0, 0, nullptr);
    ASSERT_TRUE(WaitFor([] { return s_calls.load() == 1; }));
    usleep(50000);
    EXPECT_EQ(s_calls.load(), 1u);
    TimerSet(timer, -5, 0);
    EXPECT_EQ(log.Count("ExeTimer: negative sleep from"), 1u);
    TimerDelete(timer, TIMER_DELETE_WAIT);

    // A procedure may delete its own timer (without waiting for itself).
    s_calls = 0;
    TimerCreate(&s_selfTimer, DeletesItself, 0, 0, nullptr);
    ASSERT_TRUE(WaitFor([] { return s_calls.load() == 1; }));
    usleep(30000);
    EXPECT_EQ(s_calls.load(), 1u);
}

TEST(ExeTimer, SetAndDelete) {
    s_calls = 0;
    ExeTimer* timer;
    TimerCreate(&timer, CountOnce, 10000, 0, nullptr);
    TimerSet(timer, 20000, TIMER_SET_NO_POSTPONE);  // later: unchanged
    TimerSet(timer, 20, TIMER_SET_NO_POSTPONE);     // earlier: moved
    ASSERT_TRUE(WaitFor([] { return s_calls.load() == 1; }));

    TimerSet(timer, 30, 0);
    TimerSet(timer, -1, TIMER_SET_NO_POSTPONE);  // with the flag: nothing changes
    ASSERT_TRUE(WaitFor([] { return s_calls.load() == 2; }));
    TimerSet(timer, 3000, 0);  // far enough that it cannot run before the next call
    TimerSet(timer, -1, 0);    // taken out
    usleep(80000);
    EXPECT_EQ(s_calls.load(), 2u);
    TimerDelete(timer, 0);

    // Deleting with the wait flag returns once the running procedure is done.
    s_calls = 0;
    TimerCreate(&timer, Slow, 0, 0, nullptr);
    ASSERT_TRUE(WaitFor([] { return s_inside.load(); }));
    TimerDelete(timer, TIMER_DELETE_WAIT);
    EXPECT_FALSE(s_inside.load());
    EXPECT_EQ(s_calls.load(), 1u);

    // A thread whose wait-check slot is set may not wait.
    auto child = TestSupport::RunChild([] {
        ExeTimer* t;
        TimerCreate(&t, CountOnce, -1, 0, nullptr);
        ExeIoSetWaitCheck(1);
        TimerDelete(t, TIMER_DELETE_WAIT);
    });
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_NE(child.output.find("AssertCanWait"), std::string::npos);
}
