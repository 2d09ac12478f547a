// The character client beside the agent engine: the controlled character an agent of the
// engine on the fake map, the client's timer links on a clock of the test's own, the requests
// as the sandbox decodes them.
#pragma once

#include <cmath>
#include <cstring>
#include <map>

#include "Engine/Agent/Agent.h"
#include "Tests/Engine/Agent/AgFixture.h"
#include "Tests/Kx/Char/CharTestEnv.h"
#include "Tests/Support/MapFake.h"

namespace CharTest {

constexpr u32 ME = 100;     // the controlled character's agent
constexpr u32 PLAYER = 1;   // the controlled player's id

inline f32 FloatAt(const SbGcRequest& r, u32 offset) {
    const u32 bits = r.Word(offset);
    f32 v;
    memcpy(&v, &bits, 4);
    return v;
}

// The clock of the character client's timer links.
struct TestClock {
    static inline u32 s_now = 0;
    static inline std::map<void*, std::pair<u32, void (*)(void*)>> s_links;
    static u32 Now() { return s_now; }
    static void Schedule(void* link, u32 due, void (*onTimer)(void*)) { s_links[link] = {due, onTimer}; }
    static void Cancel(void* link) { s_links.erase(link); }
    // Moves the clock on, calling each link that falls due in time order.
    static void Advance(u32 ms) {
        const u32 end = s_now + ms;
        for (;;) {
            auto next = s_links.end();
            for (auto it = s_links.begin(); it != s_links.end(); ++it)
                if ((i32)(it->second.first - end) <= 0 &&
                    (next == s_links.end() || (i32)(it->second.first - next->second.first) < 0))
                    next = it;
            if (next == s_links.end())
                break;
            void* link = next->first;
            void (*proc)(void*) = next->second.second;
            if ((i32)(next->second.first - s_now) > 0)
                s_now = next->second.first;
            s_links.erase(next);
            proc(link);
        }
        s_now = end;
    }
};

class CharAgentFixture : public Fixture {
public:
    CharCliProcs m_procs{};  // tests add to them and install them again
    CharAgentFixture() {
        TestClock::s_now = 5000;
        TestClock::s_links.clear();
        m_procs.requestFiles = RequestFiles;
        m_procs.clockNow = TestClock::Now;
        m_procs.timerSchedule = TestClock::Schedule;
        m_procs.timerCancel = TestClock::Cancel;
        m_procs.mapGetRect = TestSupport::MapFakeGetRect;
        CharCliSetProcs(&m_procs);
        TestSupport::MapFakeInstall();
    }
    ~CharAgentFixture() override {
        CharCliSetViewProcs(nullptr);
        AgentClearAll(1);
        TestSupport::MapFakeUninstall();
    }

    // A character agent of a player (or of a monster class) where the engine's add message
    // puts it, facing +x, at 100 units a second.
    void AddChar(u32 agent, u32 charId, f32 x, f32 y, u32 team = 0) {
        AgTest::Add a;
        a.id = agent;
        a.defData = charId;
        a.x = x;
        a.y = y;
        a.team = team;
        ASSERT_EQ(AgTest::Deliver(a.Build()), 1u);
    }
    // The controlled character standing at (1000, 1000).
    void Arrive(u32 team = 0) {
        Play("");
        ASSERT_TRUE(AgentSetWorldDims(0, 0, 32768, 32768));
        AddChar(ME, CHAR_CLASS_PLAYER_BASE + PLAYER, 1000, 1000, team);
        ASSERT_EQ(AgTest::Deliver(AgTest::Msg(0x22).U(ME).U(1)), 1u);
        ASSERT_EQ(CharCliGetControlledAgent(), ME);
    }
    // Lets the engine run for a while in small steps.
    void Run(u32 ms) {
        for (u32 t = 0; t < ms; t += 50)
            AgentUpdate(50);
    }
    // Lets the engine run until the agent stands (the predicted clock slows while the server,
    // which is a script here, confirms nothing, so walks take longer than their distance).
    void RunUntilStill(u32 maxMs = 60000) {
        for (u32 t = 0; t < maxMs; t += 50) {
            AgentUpdate(50);
            if (Speed() == 0)
                return;
        }
        ADD_FAILURE() << "the agent still moves";
    }
    std::vector<SbGcRequest> Sent(u32 id, u32 count) {
        EXPECT_TRUE(WaitRequests(id, count, 0)) << std::hex << id;
        Settle(30);
        return RequestsOf(id, 0);
    }
    f32 Speed() {
        f32 vx, vy;
        AgentGetVelocity(&vx, &vy, ME);
        return std::hypot(vx, vy);
    }
    AgentPoint Here() {
        AgentPoint p;
        AgentGetLocation(&p, ME);
        return p;
    }
};

}  // namespace CharTest
