// Item timers on a fake agent clock: the earliest entry is always the one scheduled, equal due
// times fire newest first, cancels reschedule only for the head, and destroying a timer tells
// every pending entry's cancel and fires none. Then the assignment that rides on them.
#include <map>

#include "Engine/Agent/Agent.h"
#include "Kx/Item/ItemTimer.h"
#include "Tests/Kx/Item/ItemTestEnv.h"

namespace ItemTimerTests {

using namespace ItemTest;

namespace {

// The agent clock: one scheduled call per timer.
struct Clock {
    u32 now = 1000;
    std::map<void*, std::pair<u32, void (*)(void*)>> due;
    // Runs every call due by t, earliest first (times as distances from now, unsigned).
    void AdvanceTo(u32 t) {
        for (;;) {
            void* next = nullptr;
            for (auto& [timer, d] : due) {
                if ((u32)(d.first - now) <= (u32)(t - now) && (!next || (u32)(d.first - now) < (u32)(due[next].first - now)))
                    next = timer;
            }
            if (!next)
                break;
            now = due[next].first;
            auto call = due[next].second;
            due.erase(next);
            call(next);
        }
        now = t;
    }
};
Clock s_clock;

const ItemTimerClock s_procs = {
    [] { return s_clock.now; },
    [](void* timer, u32 at, void (*call)(void*)) { s_clock.due[timer] = {at, call}; },
    [](void* timer) { s_clock.due.erase(timer); },
};

struct Event {
    char kind;  // 'f' fire, 'c' cancel
    uintptr_t object;
    u32 value;
    bool operator==(const Event&) const = default;
};

class Recording : public CItemTimer {
public:
    Recording() : CItemTimer(7) {}
    ~Recording() override { CancelAll(); }
    std::vector<Event> events;

protected:
    void Fire(uintptr_t object, u32 value) override { events.push_back({'f', object, value}); }
    void Cancel(uintptr_t object, u32 value) override { events.push_back({'c', object, value}); }
};

class ItemTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_clock = Clock{};
        ItemTimerSetClock(&s_procs);
    }
    void TearDown() override { ItemTimerSetClock(nullptr); }
    u32 Scheduled(void* timer) { return s_clock.due.count(timer) ? s_clock.due[timer].first : 0; }
};

}  // namespace

TEST_F(ItemTimerTest, EarliestScheduledAndFiredFirst) {
    Recording t;
    t.Add(1, 500, 10);
    EXPECT_EQ(Scheduled(&t), 1500u);
    t.Add(2, 200, 20);
    EXPECT_EQ(Scheduled(&t), 1200u);
    s_clock.AdvanceTo(1300);
    EXPECT_EQ(t.events, (std::vector<Event>{{'f', 2, 20}}));
    EXPECT_EQ(Scheduled(&t), 1500u);
    s_clock.AdvanceTo(1500);
    EXPECT_EQ(t.events.back(), (Event{'f', 1, 10}));
    EXPECT_FALSE(s_clock.due.count(&t));
}

TEST_F(ItemTimerTest, EqualDueTimesFireNewestFirst) {
    Recording t;
    t.Add(1, 300, 1);
    t.Add(2, 300, 2);
    s_clock.AdvanceTo(2000);
    EXPECT_EQ(t.events, (std::vector<Event>{{'f', 2, 2}, {'f', 1, 1}}));
}

TEST_F(ItemTimerTest, CancelsRescheduleOnlyForTheHead) {
    Recording t;
    t.Add(1, 100, 1);
    t.Add(2, 200, 2);
    t.Add(3, 300, 3);
    t.CancelObject(3);
    EXPECT_EQ(Scheduled(&t), 1100u);
    t.CancelObject(1);
    EXPECT_EQ(Scheduled(&t), 1200u);
    EXPECT_EQ(t.events, (std::vector<Event>{{'c', 3, 3}, {'c', 1, 1}}));
    t.Add(0, 0, 9);  // no delay: fired at once, nothing added
    EXPECT_EQ(t.events.back(), (Event{'f', 0, 9}));
    EXPECT_EQ(Scheduled(&t), 1200u);
}

TEST_F(ItemTimerTest, DestroyCancelsEveryEntryAndFiresNone) {
    {
        Recording t;
        t.Add(1, 100, 1);
        t.Add(2, 200, 2);
        t.CancelAll();
        EXPECT_EQ(t.events, (std::vector<Event>{{'c', 1, 1}, {'c', 2, 2}}));
        EXPECT_FALSE(s_clock.due.count(&t));
    }
    s_clock.AdvanceTo(5000);
    EXPECT_TRUE(s_clock.due.empty());
}

namespace {

std::vector<std::pair<u32, u32>> s_views;  // agent, assignee told

class ItemAssign : public Fixture {
public:
    ItemAssign() {
        s_clock = Clock{};
        ItemTimerSetClock(&s_procs);
        s_views.clear();
        ItemCliProcs procs{};
        procs.itemViewSetAssignee = [](u32 agent, u32 assignee) { s_views.push_back({agent, assignee}); };
        ItemCliSetProcs(&procs);
    }
    ~ItemAssign() override {
        Stop();
        ItemCliReset();
        ItemTimerSetClock(nullptr);
    }
    bool Assigned(u32 id) { return ItemClient::Find(id)->internalFlags & ItemClient::ITEM_INTERNAL_ASSIGNED; }
};

}  // namespace

TEST_F(ItemAssign, DelaysAndTheirEdges) {
    Play("0x160 10 1 11 0 0 0 0 0 0 7 1 \"\"\n"
         "0x160 11 1 11 0 0 0 0 0 0 7 1 \"\"\n"
         "0x134 10 5 0\n"       // no time: over at once
         "0x134 11 5 nan\n");   // not a number: over at once
    EXPECT_FALSE(Assigned(10));
    EXPECT_FALSE(Assigned(11));
    EXPECT_TRUE(s_clock.due.empty());
    More("0x134 10 5 1.5\n");
    ASSERT_TRUE(Assigned(10));
    ASSERT_EQ(s_clock.due.size(), 1u);
    EXPECT_EQ(s_clock.due.begin()->second.first, 2500u);
    // A second assignment replaces the first: no fire, one timer due at the new time.
    More("0x134 10 6 0.25\n");
    ASSERT_EQ(s_clock.due.size(), 1u);
    EXPECT_EQ(s_clock.due.begin()->second.first, 1250u);
    s_clock.AdvanceTo(1249);
    EXPECT_TRUE(Assigned(10));
    s_clock.AdvanceTo(1250);
    EXPECT_FALSE(Assigned(10));
    EXPECT_TRUE(s_clock.due.empty());
    // Far beyond the clock: capped, still pending; the general part ends it.
    More("0x134 11 5 1e12\n");
    EXPECT_TRUE(Assigned(11));
    EXPECT_EQ(s_clock.due.begin()->second.first, 1250u + 0xFFFFFFFFu);
    More("0x15d 11 1 11 0 0 0 0 0 0\n");
    EXPECT_FALSE(Assigned(11));
    EXPECT_TRUE(s_clock.due.empty());
}


namespace {

std::vector<std::string> s_agentViews;  // what the item agents told the views

class ItemAgents : public ItemAssign {
public:
    ItemAgents() {
        s_agentViews.clear();
        ItemCliProcs procs{};
        procs.itemViewSetAssignee = [](u32 agent, u32 assignee) {
            s_agentViews.push_back("assignee " + std::to_string(agent) + " " + std::to_string(assignee));
        };
        procs.itemViewCreate = [](u32 agent, u32 item) {
            s_agentViews.push_back("create " + std::to_string(agent) + " " + std::to_string(item));
        };
        procs.itemViewRemove = [](u32 agent) { s_agentViews.push_back("remove " + std::to_string(agent)); };
        ItemCliSetProcs(&procs);
    }
    // Agent messages of the engine, played until the views heard the count of calls.
    void Agents(const std::string& text, size_t calls) {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse(text, &script, &fault)) << fault;
        m_sandbox.SetGameScript(script, false);
        ASSERT_EQ(m_sandbox.PlayGameScript(), 1u);
        ASSERT_TRUE(Pump([&] { return s_agentViews.size() >= calls; }));
    }
    static std::string ItemAgent(u32 agent, u32 item) {
        return "0x20 " + std::to_string(agent) + " " + std::to_string(item) +
               " 4 1 1000 1000 0 1 0 1 100 1 10 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    }
};

}  // namespace

// An item agent of an assigned item makes its view and shows the assignee; one of an item whose
// assignment ran out shows none; one of an item the client does not know makes no view; the
// agent's going removes its view and frees the item's agent.
TEST_F(ItemAgents, ViewsOfItemAgentsShowTheAssignee) {
    Play("0x160 10 1 11 0 0 0 0 0 0 7 1 \"\"\n"
         "0x160 11 1 11 0 0 0 0 0 0 7 1 \"\"\n"
         "0x134 10 5 30\n");
    ASSERT_TRUE(AgentSetWorldDims(0, 0, 32768, 32768));
    s_agentViews.clear();
    Agents(ItemAgent(40, 10) + ItemAgent(41, 11) + ItemAgent(42, 99) + ItemAgent(43, 11), 4);
    EXPECT_EQ(s_agentViews, (std::vector<std::string>{"create 40 10", "assignee 40 5", "create 41 11",
                                                      "create 43 11"}));
    EXPECT_EQ(ItemClient::Find(10)->agentId, 40u);
    s_agentViews.clear();
    Agents("0x21 40\n0x21 42\n", 2);
    EXPECT_EQ(s_agentViews, (std::vector<std::string>{"remove 40", "remove 42"}));
    EXPECT_EQ(ItemClient::Find(10)->agentId, 0u);
    ExpectConsistent();
}

}  // namespace ItemTimerTests
