// The trigger clock and queue against a model of it in double precision, delivery to views and
// callbacks, cancels from inside a delivery, and the character records' pools.
#include <algorithm>
#include <map>
#include <random>

#include "Tests/Kx/AgentView/AvFixture.h"

namespace AvTriggerTests {

namespace {

using namespace AvTest;
using IAgentView::CTrigger;

class AvTrigger : public AvFixture {};

std::vector<uintptr_t> s_fired;

void Record(CTrigger* t) {
    s_fired.push_back(t->m_context);
}

TEST_F(AvTrigger, RandomSchedulesAndCancelsFireInTimeOrder) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<f32> delay(0, 2);
    for (u32 round = 0; round < 20; ++round) {
        s_fired.clear();
        AvTriggerResetClock();
        // The model: each live trigger's fire time as the module computes it (the clock rounded
        // to single precision plus the delay), and the frames' clock in double.
        std::map<uintptr_t, f32> live;
        std::map<uintptr_t, CTrigger*> handles;
        std::vector<std::pair<f32, uintptr_t>> expected;
        f64 clock = 0;
        uintptr_t next = 1;
        for (u32 frame = 0; frame < 200; ++frame) {
            for (u32 k = rng() % 4; k; --k) {
                const f32 d = rng() % 8 ? delay(rng) : 0.0f;
                live[next] = (f32)clock + d;
                handles[next] = AvTriggerCreate(7, d, next, 0, Record);
                ++next;
            }
            if (!live.empty() && rng() % 10 < 3) {  // about 30% of frames cancel one
                auto it = std::next(live.begin(), (long)(rng() % live.size()));
                AvTriggerCancel(handles[it->first]);
                handles.erase(it->first);
                live.erase(it);
            }
            const f32 elapsed = 0.001f * (f32)(rng() % 40);
            clock += elapsed;
            std::vector<std::pair<f32, uintptr_t>> due;
            for (auto it = live.begin(); it != live.end();) {
                if ((f64)it->second <= clock) {
                    due.push_back({it->second, it->first});
                    handles.erase(it->first);
                    it = live.erase(it);
                } else {
                    ++it;
                }
            }
            std::sort(due.begin(), due.end());
            const size_t before = s_fired.size();
            AvTriggerUpdate(elapsed);
            ASSERT_EQ(s_fired.size() - before, due.size()) << "round " << round << " frame " << frame;
            // In time order; equal times may leave in either order.
            f32 last = -1;
            for (size_t i = 0; i < due.size(); ++i) {
                const uintptr_t id = s_fired[before + i];
                auto at = std::find_if(due.begin(), due.end(), [&](auto& p) { return p.second == id; });
                ASSERT_NE(at, due.end());
                EXPECT_LE(last, at->first);
                last = at->first;
            }
        }
        EXPECT_EQ(AvTriggerCount(), live.size());
        for (auto& [id, t] : handles)
            AvTriggerCancel(t);
        EXPECT_EQ(AvTriggerCount(), 0u);
    }
}

TEST_F(AvTrigger, TriggersReachTheirViewsAndAnEqualTimeFires) {
    AvTestView* v = View(11, 1000, 1000);
    AvTriggerCreateForAgent(21, 0.5f, 0, 0, 11);
    AvTriggerCreateForAgent(22, 0.5f, 0, 0, 99);  // no view: dropped at delivery
    AvTriggerCreateForAgent(23, 1.0f, 0, 0, 11);
    AvTriggerUpdate(0.25f);
    EXPECT_TRUE(v->m_triggers.empty());
    AvTriggerUpdate(0.25f);  // the clock reaches 0.5 exactly
    EXPECT_EQ(v->m_triggers, std::vector<u32>{21});
    EXPECT_EQ(AvTriggerCount(), 1u);
    AvTriggerUpdate(0.5f);
    EXPECT_EQ(v->m_triggers, (std::vector<u32>{21, 23}));
    EXPECT_EQ(AvTriggerCount(), 0u);
    EXPECT_DOUBLE_EQ(AvTriggerClock(), 1.0);
    // The frame drives the clock after the engine and before the views.
    AvTriggerCreateForAgent(24, 0.01f, 0, 0, 11);
    Frame();
    EXPECT_EQ(v->m_triggers.back(), 24u);
}

// A delivery that cancels its own trigger and another one, and queues a third due at once.
CTrigger* s_other = nullptr;
void CancelBoth(CTrigger* t) {
    s_fired.push_back(t->m_context);
    AvTriggerCancel(t);
    if (s_other) {
        AvTriggerCancel(s_other);
        s_other = nullptr;
    }
    AvTriggerCreate(7, 0, 3, 0, Record);
}

TEST_F(AvTrigger, CancelsInsideADeliveryAndTheActionsOfATrigger) {
    s_fired.clear();
    AvTriggerCreate(7, 0.1f, 1, 0, CancelBoth);
    s_other = AvTriggerCreate(7, 0.2f, 2, 0, Record);
    AvTriggerUpdate(0.1f);
    EXPECT_EQ(s_fired, (std::vector<uintptr_t>{1, 3}));
    EXPECT_EQ(AvTriggerCount(), 0u);
    // A trigger's actions are let go, not freed, when it fires or is cancelled.
    using IAgentView::ActionChar;
    ActionChar* action = IAgentView::ActionCharAlloc();
    CTrigger* t = AvTriggerCreate(7, 0.1f, 4, 0, Record);
    t->m_actions.LinkTail(action);
    AvTriggerCancel(t);
    EXPECT_FALSE(action->triggerLink.IsLinked());
    EXPECT_EQ(IAgentView::AvCharPoolsInUse(), 1u);
    // Freeing an action lets its effects go too.
    IAgentView::EffectChar* effect = IAgentView::EffectCharAlloc();
    effect->action = action;
    action->effects.LinkTail(effect);
    IAgentView::ActionCharFree(action);
    EXPECT_EQ(effect->action, nullptr);
    EXPECT_FALSE(effect->effectLink.IsLinked());
    IAgentView::EffectCharFree(effect);
    EXPECT_EQ(IAgentView::AvCharPoolsInUse(), 0u);
}

}  // namespace

}  // namespace AvTriggerTests
