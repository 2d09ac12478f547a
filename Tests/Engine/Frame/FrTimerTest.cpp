/*
 * Checks frame timers by stepping time by hand: a test sets timers on child frames, advances the
 * clock and compares the timer messages that were sent. Messages are read either through a handler
 * put on the frame or from the fixture's log, which also holds those of frames with handlers. The
 * log keeps growing across passes, so a test empties it before looking at the next one.
 */
#include <cmath>

#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace FrTimerTests {

using namespace FrameTest;

class FrameTimers : public FrameFixture {
protected:
    // Returned by value, so a list taken before the log is cleared stays intact.
    std::vector<std::pair<FrameId, FrameTimerMsg>> Fired() {
        return E().timers;
    }
};

TEST_F(FrameTimers, FireOnceWhenDueWithTheirElapsedTime) {
    FrameId f = Child(root);
    std::vector<std::pair<u32, float>> got;
    E().handlers[f] = [&](const FrameMsgHeader& h, uintptr_t w, uintptr_t) {
        if (h.msgId == FRAME_MSG_TIMER)
            got.emplace_back(reinterpret_cast<FrameTimerMsg*>(w)->timerId, reinterpret_cast<FrameTimerMsg*>(w)->elapsed);
        return 0;
    };
    FrameSetTimer(f, 7, 0.5f);
    FrameSetTimer(f, 8, 0.1f);
    FrameTimersAdvance(0.3f);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 8u);
    FrameTimersAdvance(0.3f);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].first, 7u);
    // Elapsed counts from the set, not from the last advance, and is not cut to the 0.5 s asked
    // for: 0.3 + 0.3 = 0.6.
    EXPECT_FLOAT_EQ(got[1].second, 0.6f);
    FrameTimersAdvance(1.0f);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_TRUE(FrameG().timerFrames.Empty());
}

TEST_F(FrameTimers, SameIdsFireIndependentlyNewestFirstAndDieTogether) {
    FrameId f = Child(root);
    FrameSetTimer(f, 7, 0);
    FrameSetTimer(f, 9, 0);
    // A second timer with id 7 joins the first instead of replacing it, hence three messages
    // below.
    FrameSetTimer(f, 7, 0);
    FrameTimersAdvance(0.01f);
    auto fired = Fired();
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0].second.timerId, 7u);
    EXPECT_EQ(fired[1].second.timerId, 9u);
    E().timers.clear();
    FrameSetTimer(f, 7, 1);
    FrameSetTimer(f, 7, 1);
    FrameKillTimer(f, 7);
    // Two seconds is past both 1 s timers, so silence shows that the one kill removed both.
    FrameTimersAdvance(2);
    EXPECT_TRUE(Fired().empty());
}

TEST_F(FrameTimers, HandlersMayDestroySetAndReachOtherFrames) {
    FrameId a = Child(root), b = Child(root), c = Child(root);
    int aCalls = 0;
    // a re-arms itself with 0 s (not called again in this pass) and sets a timer on b, which
    // the walk has not reached: b's timers wait a pass. c destroys itself.
    E().handlers[a] = [&](const FrameMsgHeader& h, uintptr_t, uintptr_t) {
        if (h.msgId == FRAME_MSG_TIMER) {
            ++aCalls;
            FrameSetTimer(a, 1, 0);
            FrameSetTimer(b, 2, 0);
        }
        return 0;
    };
    E().handlers[c] = [&](const FrameMsgHeader& h, uintptr_t, uintptr_t) {
        if (h.msgId == FRAME_MSG_TIMER)
            FrameDestroy(c);
        return 0;
    };
    FrameSetTimer(b, 5, 0);
    FrameSetTimer(c, 3, 0);
    FrameSetTimer(c, 4, 0);
    FrameSetTimer(a, 1, 0);  // global order: a, c, b
    FrameTimersAdvance(0.1f);
    auto fired = Fired();
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].first, a);
    EXPECT_EQ(fired[1].first, c) << "c's second timer dies with it; b waits";
    EXPECT_EQ(aCalls, 1);
    E().timers.clear();
    FrameTimersAdvance(0.1f);
    std::vector<FrameId> frames;
    for (auto& [f, m] : Fired())
        frames.push_back(f);
    // b has timers 5 and 2 due; it comes before a because a's handler set b's timer after
    // re-arming its own.
    EXPECT_EQ(frames, (std::vector<FrameId>{b, b, a}));
    ExpectFatal([&] { FrameSetTimer(a, 1, -1); }, "seconds >= 0");
    ExpectFatal([&] { FrameSetTimer(a, 1, (float)HUGE_VAL); }, "HUGE_VAL");
}

}  // namespace FrTimerTests
