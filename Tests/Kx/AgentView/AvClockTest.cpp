// The clients' timers on the agents' clock as the program wires them: a character-client link
// and an item timer fire as the server's time message reaches their time, not before, and a
// cancel drops them.
#include <vector>

#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Item/ItemTimer.h"
#include "Tests/Engine/Agent/AgFixture.h"

namespace AvClockTests {

namespace {

class AvClock : public AgTest::AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        CharCliProcs chars{};
        chars.clockNow = AgentGetTime;
        chars.timerSchedule = AgentTimerSchedule;
        chars.timerCancel = AgentTimerCancel;
        CharCliSetProcs(&chars);
        static const ItemTimerClock clock{AgentGetTime, AgentTimerSchedule, AgentTimerCancel};
        ItemTimerSetClock(&clock);
    }
    void TearDown() override {
        ItemTimerSetClock(nullptr);
        CharCliSetProcs(nullptr);
        AgentFixture::TearDown();
    }
};

std::vector<u32> s_fired;

class CharLink : public CharClient::TimerLink {
public:
    explicit CharLink(u32 id) : m_id(id) {}
    void OnTimer() override { s_fired.push_back(m_id); }
    u32 m_id;
};

class ItemTimer : public CItemTimer {
public:
    ItemTimer() : CItemTimer(1) {}
    void Fire(uintptr_t object, u32 value) override { s_fired.push_back((u32)object * 100 + value); }
};

TEST_F(AvClock, ClientTimersFireWithTheServersClock) {
    s_fired.clear();
    CharLink character(1), dropped(2);
    ItemTimer items;
    character.Link(CharClient::ClockNow() + 500);
    dropped.Link(CharClient::ClockNow() + 400);
    items.Add(7, 300, 5);
    items.Add(8, 600, 6);
    dropped.Unlink();
    items.CancelObject(8);
    AgentUpdate(1000);  // the predicted clock: nothing
    TimeSync(299);
    EXPECT_TRUE(s_fired.empty());
    TimeSync(1);
    EXPECT_EQ(s_fired, std::vector<u32>{705});
    TimeSync(199);
    EXPECT_EQ(s_fired.size(), 1u);
    TimeSync(1);
    EXPECT_EQ(s_fired, (std::vector<u32>{705, 1}));
    EXPECT_FALSE(character.IsLinked());
    TimeSync(1000);
    EXPECT_EQ(s_fired.size(), 2u);
    EXPECT_FALSE(items.Pending());
}

}  // namespace

}  // namespace AvClockTests
