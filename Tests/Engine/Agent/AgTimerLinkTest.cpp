// Timer links of other modules on the synchronised clock: they fire as the server's time
// messages reach them, after the agents due at the same time and in the order scheduled; a
// schedule moves a link, a cancel drops it, a time reset carries it along.
#include <vector>

#include "Tests/Engine/Agent/AgFixture.h"

namespace {

using namespace AgTest;

class AgTimerLink : public AgentFixture {};

std::vector<int> s_fired;

void Fire(void* link) {
    s_fired.push_back(*(int*)link);
}

TEST_F(AgTimerLink, LinksFireAsTheServerClockReachesThem) {
    s_fired.clear();
    int a = 1, b = 2, c = 3, d = 4;
    const u32 now = AgentGetTime();
    AgentTimerSchedule(&a, now + 100, Fire);
    AgentTimerSchedule(&b, now + 50, Fire);
    AgentTimerSchedule(&c, now + 50, Fire);
    AgentTimerSchedule(&d, now + 70, Fire);
    // The predicted clock does not move them.
    AgentUpdate(200);
    EXPECT_TRUE(s_fired.empty());
    TimeSync(49);
    EXPECT_TRUE(s_fired.empty());
    TimeSync(1);
    EXPECT_EQ(s_fired, (std::vector<int>{2, 3}));
    // Moved later, then cancelled.
    AgentTimerSchedule(&d, now + 300, Fire);
    TimeSync(60);
    EXPECT_EQ(s_fired, (std::vector<int>{2, 3, 1}));
    AgentTimerCancel(&d);
    AgentTimerCancel(&d);  // an unknown link: nothing
    TimeSync(1000);
    EXPECT_EQ(s_fired, (std::vector<int>{2, 3, 1}));
    // A time already passed falls due at the next advance.
    AgentTimerSchedule(&a, now, Fire);
    TimeSync(0);
    EXPECT_EQ(s_fired.back(), 1);
}

int s_again = 0;
void FireAgain(void* link) {
    s_fired.push_back(*(int*)link);
    // Scheduled again from its own call, for the same time: it waits for the next advance.
    if (++s_again < 3)
        AgentTimerSchedule(link, AgentGetTime() + 10, FireAgain);
}

TEST_F(AgTimerLink, ALinkMayScheduleItselfAgainAndATimeResetCarriesIt) {
    s_fired.clear();
    s_again = 0;
    int a = 7;
    AgentTimerSchedule(&a, AgentGetTime() + 10, FireAgain);
    TimeSync(100);
    EXPECT_EQ(s_fired, (std::vector<int>{7, 7, 7}));
    // A reset of the clock to another time moves the link with it.
    int b = 8;
    AgentTimerSchedule(&b, AgentGetTime() + 40, Fire);
    Deliver(Msg(0x1F).U(AgentGetTime() + 5000));
    TimeSync(39);
    EXPECT_EQ(s_fired.size(), 3u);
    TimeSync(1);
    EXPECT_EQ(s_fired.back(), 8);
}

}  // namespace
