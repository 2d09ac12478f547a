/*
 * Drives the handler table and the timer list directly, with no context or loop, through small
 * handlers that write down their own calls. A test clears the record, triggers a dispatch or a
 * timer pass, and compares what was written with the expected order. Handlers that change the
 * table or the timers in the middle of a call reach them through file-level pointers, which such a
 * test must set to its own local object before it starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Event/EvtHandlers.h"

namespace {

std::vector<std::string> s_calls;
CEvtHandlerTable* s_table;
bool s_reentered;

void A(const EvtHeader*, const void*) {
    s_calls.push_back("A");
}
void B(const EvtHeader*, const void*) {
    s_calls.push_back("B");
}
void C(const EvtHeader*, const void*) {
    s_calls.push_back("C");
}
// Writes through the header's handled pointer, which ends the dispatch: with A at 2, Stop at 1 and
// B at 0, B is not called.
void Stop(const EvtHeader* h, const void*) {
    s_calls.push_back("Stop");
    *h->handled = 1;
}
void RemovesB(const EvtHeader*, const void*) {
    s_calls.push_back("RemovesB");
    s_table->Remove(EVENT_CHAR, B);
}
// Adds one more C on each run, at a priority below the handlers still to come, so the running
// dispatch reaches it. The additions stay: the second dispatch finds one C from the first, adds
// another, and so records C twice.
void AddsC(const EvtHeader*, const void*) {
    s_calls.push_back("AddsC");
    s_table->Add(EVENT_CHAR, C, -5);
}
// The flag allows one nested dispatch; without it the handler would call itself without end. B
// appears once in the expected list, so the inner and the outer dispatch do not both run it.
void Reenters(const EvtHeader*, const void*) {
    s_calls.push_back("Reenters");
    if (!s_reentered) {
        s_reentered = true;
        s_table->Dispatch(0, EVENT_CHAR, 0, nullptr, nullptr);
    }
}

struct Reg {
    EvtHandler handler;
    i32 priority;
};

}  // namespace

// Registrations, a dispatch, and the calls it makes.
TEST(EvtHandlers, DispatchOrderTable) {
    struct Case {
        const char* name;
        std::vector<Reg> regs;
        std::vector<std::string> expect;
        std::vector<std::string> expectSecond;  // a second dispatch, after what the first changed
    };
    const Case cases[] = {
        {"equal priorities in registration order", {{A, 0}, {B, 0}, {C, 0}}, {"A", "B", "C"}, {"A", "B", "C"}},
        {"higher priority first whenever registered", {{A, 0}, {B, 0}, {C, 1}}, {"C", "A", "B"}, {"C", "A", "B"}},
        {"negative priorities last", {{A, -1}, {B, 0}, {C, 0}}, {"B", "C", "A"}, {"B", "C", "A"}},
        {"handled stops later handlers", {{A, 2}, {Stop, 1}, {B, 0}}, {"A", "Stop"}, {"A", "Stop"}},
        {"a handler removes a later one", {{RemovesB, 1}, {B, 0}, {A, 0}}, {"RemovesB", "A"}, {"RemovesB", "A"}},
        {"a handler added behind the mark runs", {{AddsC, 0}, {A, 0}}, {"AddsC", "A", "C"}, {"AddsC", "A", "C", "C"}},
        {"re-entrant dispatch stops at the enclosing one",
         {{A, 2}, {Reenters, 1}, {B, 0}},
         {"A", "Reenters", "A", "Reenters", "B"},
         {"A", "Reenters", "B"}},
        {"the same handler twice", {{A, 0}, {A, 0}}, {"A", "A"}, {"A", "A"}},
    };
    for (const Case& c : cases) {
        CEvtHandlerTable table;
        s_table = &table;
        // Reset per case but not between the two dispatches, so the second one does not nest and
        // gives the shorter list.
        s_reentered = false;
        for (const Reg& r : c.regs)
            table.Add(EVENT_CHAR, r.handler, r.priority);
        s_calls.clear();
        table.Dispatch(0, EVENT_CHAR, 0, nullptr, nullptr);
        EXPECT_EQ(s_calls, c.expect) << c.name;
        s_calls.clear();
        table.Dispatch(0, EVENT_CHAR, 0, nullptr, nullptr);
        EXPECT_EQ(s_calls, c.expectSecond) << c.name;
        // Other ids are untouched.
        s_calls.clear();
        table.Dispatch(0, EVENT_KEY_DOWN, 0, nullptr, nullptr);
        EXPECT_TRUE(s_calls.empty()) << c.name;
    }
}

// A is registered at 5 and at -5. Remove drops the one at 5, so the remaining A runs behind B.
TEST(EvtHandlers, RemoveTakesTheFirstRegistrationWhateverItsPriority) {
    CEvtHandlerTable table;
    table.Add(EVENT_CHAR, A, 5);
    table.Add(EVENT_CHAR, B, 0);
    table.Add(EVENT_CHAR, A, -5);
    table.Remove(EVENT_CHAR, A);
    table.Remove(EVENT_CHAR, C);  // none: nothing happens
    s_calls.clear();
    table.Dispatch(0, EVENT_CHAR, 0, nullptr, nullptr);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"B", "A"}));
}

namespace {

CEvtTimers* s_timers;
std::vector<std::pair<u32, f32>> s_fired;

// The parameter 1 marks the timer that adds another one while the list is firing.
void TimerHandler(const EvtHeader* h, const void* payload) {
    EXPECT_EQ(h->id, (u32)EVENT_TIMER);
    EXPECT_EQ(h->bytes, 8u);
    const EvtTimerPayload* p = static_cast<const EvtTimerPayload*>(payload);
    s_fired.emplace_back(p->param, p->seconds);
    if (p->param == 1)
        s_timers->Add(100, 0.0f, TimerHandler, 2);  // due now: fires in the same pass
}

}  // namespace

TEST(EvtTimers, FireAtTheirDueTimeInOrder) {
    CEvtTimers timers;
    s_timers = &timers;
    s_fired.clear();
    timers.Add(100, 0.0f, TimerHandler, 1);
    timers.Add(100, 0.0509f, TimerHandler, 3);  // 50 ms, truncated
    timers.Add(100, 0.2f, TimerHandler, 4);
    timers.Add(100, 0.2f, TimerHandler, 5);
    u32 due = 0;
    ASSERT_TRUE(timers.Earliest(&due));
    EXPECT_EQ(due, 100u);
    timers.Fire(100);
    ASSERT_EQ(s_fired.size(), 2u);
    EXPECT_EQ(s_fired[0].first, 1u);
    EXPECT_EQ(s_fired[1].first, 2u);
    // The timer is due at 100 + 50 = 150, so a pass at 149 leaves it waiting. The pass at 160
    // reports the 60 ms that really went by, not the delay asked for.
    timers.Fire(149);
    EXPECT_EQ(s_fired.size(), 2u);
    timers.Fire(160);
    ASSERT_EQ(s_fired.size(), 3u);
    EXPECT_EQ(s_fired[2].first, 3u);
    EXPECT_FLOAT_EQ(s_fired[2].second, 0.06f);
    timers.Remove(TimerHandler, 3);  // already fired: nothing
    timers.Remove(TimerHandler, 4);
    // Timers 4 and 5 shared the due time 300; with 4 removed, 5 fires alone and the list is empty.
    timers.Fire(400);
    ASSERT_EQ(s_fired.size(), 4u);
    EXPECT_EQ(s_fired[3].first, 5u);
    EXPECT_FALSE(timers.Earliest(&due));
}

// 0xFFFFFFF0 + 32 wraps to 0x10. A plain unsigned comparison would take 0xFFFFFFFF as past 0x10
// and fire early. The elapsed time is a wrapped difference too: 0x10 - 0xFFFFFFF0 is 32 ms.
TEST(EvtTimers, DueTimesAcrossTheClockWrap) {
    CEvtTimers timers;
    s_timers = &timers;
    s_fired.clear();
    timers.Add(0xFFFFFFF0u, 0.032f, TimerHandler, 7);  // due 0x10
    timers.Fire(0xFFFFFFFFu);
    EXPECT_TRUE(s_fired.empty());
    timers.Fire(0x10);
    ASSERT_EQ(s_fired.size(), 1u);
    EXPECT_FLOAT_EQ(s_fired[0].second, 0.032f);
}
