// A world of 200 agents that the server moves: the predicted copies stay with the server's
// script, a silence slows and stops the predicted clock, and clearing leaves both worlds empty.
#include <cmath>
#include <cstring>
#include <random>

#include "Engine/Agent/AgInternal.h"
#include "Tests/Engine/Agent/AgFixture.h"

namespace AgTest {
namespace {

constexpr u32 AGENTS = 200;
constexpr f32 SPEED = 120;

// Where the script says each agent is: a straight walk from a start at a start time.
struct Walk {
    f32 x0, y0, x1, y1;
    u32 t0;
    bool live;
    f32 XAt(u32 t) const { return Along(t, x0, x1); }
    f32 YAt(u32 t) const { return Along(t, y0, y1); }
    f32 Along(u32 t, f32 a, f32 b) const {
        const f32 len = std::hypot(x1 - x0, y1 - y0);
        const f32 done = SPEED * 0.001f * (f32)(i32)(t - t0);
        if (len <= 0 || done >= len)
            return b;
        return a + (b - a) * (done / len);
    }
};

// Hands a message to its receive row from a buffer on the stack.
void DeliverSlots(const u32* slots, u32 count) {
    u32 buffer[64] = {};
    memcpy(buffer, slots, count * 4);
    const AgentMsgTables tables = AgentMsgGetTables();
    tables.recvRows[buffer[0] - 0x1E].handler(buffer, nullptr);
}

u32 Bits(f32 v) {
    u32 b;
    memcpy(&b, &v, 4);
    return b;
}

class AgWorld : public AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        for (u32 id = 1; id <= AGENTS; ++id) {
            Add a;
            a.id = id;
            a.flags = 0;
            a.maxSpeed = SPEED;
            a.x = 2000 + 200.0f * (id % 20);
            a.y = 2000 + 200.0f * (id / 20);
            AddAgent(a);
            m_walk[id] = Walk{a.x, a.y, a.x, a.y, 0, true};
        }
    }
    // The server sends the next walk of some agents.
    void ServerMoves(u32 count) {
        const u32 now = AgentGetTime();
        for (u32 i = 0; i < count; ++i) {
            const u32 id = 1 + m_random() % AGENTS;
            Walk& w = m_walk[id];
            if (!w.live)
                continue;
            const f32 x = w.XAt(now), y = w.YAt(now);
            const f32 tx = std::fmin(std::fmax(x + (f32)((i32)(m_random() % 801) - 400), 100.0f), 30000.0f);
            const f32 ty = std::fmin(std::fmax(y + (f32)((i32)(m_random() % 801) - 400), 100.0f), 30000.0f);
            const u32 slots[] = {0x29, id, Bits(tx), Bits(ty), 0, 0};
            DeliverSlots(slots, 6);
            const IAgent::CAgent* sync = IAgent::ContextGet()->world[WORLD_SYNC].Get(id);
            w = Walk{sync->m_point.x, sync->m_point.y, tx, ty, now, true};
        }
    }
    void Frame() {
        AgentUpdate(16);
        const u32 slots[] = {0x1E, 16};
        DeliverSlots(slots, 2);
    }
    // The farthest any live predicted copy lies from its script.
    f32 WorstDrift() {
        f32 worst = 0;
        const u32 t = AgentGetPredictedTime();
        for (u32 id = 1; id <= AGENTS; ++id) {
            if (!m_walk[id].live)
                continue;
            const AgentPoint p = Where(id);
            worst = std::fmax(worst, std::hypot(p.x - m_walk[id].XAt(t), p.y - m_walk[id].YAt(t)));
        }
        return worst;
    }

    Walk m_walk[AGENTS + 1];
    std::mt19937 m_random{74};
};

TEST_F(AgWorld, PredictedCopiesFollowTheServersScript) {
    f32 worst = 0;
    for (u32 frame = 0; frame < 600; ++frame) {
        if (frame % 8 == 0)
            ServerMoves(12);
        Frame();
        worst = std::fmax(worst, WorstDrift());
    }
    EXPECT_LT(worst, 25.0f);
    // A teleport and removals reach both worlds.
    const u32 teleport[] = {0x2C, 7, Bits(9000), Bits(9000), 0};
    DeliverSlots(teleport, 5);
    m_walk[7] = Walk{9000, 9000, 9000, 9000, AgentGetTime(), true};
    for (u32 id = 190; id <= AGENTS; ++id) {
        const u32 remove[] = {0x21, id};
        DeliverSlots(remove, 2);
        m_walk[id].live = false;
    }
    for (u32 frame = 0; frame < 60; ++frame)
        Frame();
    EXPECT_LT(WorstDrift(), 25.0f);
    EXPECT_EQ(Where(7).x, 9000.0f);
    for (u32 id = 190; id <= AGENTS; ++id) {
        EXPECT_FALSE(AgentValidate(id));
        EXPECT_EQ(IAgent::ContextGet()->world[WORLD_SYNC].Get(id), nullptr);
        EXPECT_EQ(IAgent::ContextGet()->world[WORLD_ASYNC].Get(id), nullptr);
    }
    EXPECT_EQ(CountLogged("out of sync"), 0u);
    EXPECT_EQ(CountLogged("refused"), 0u);
    AgentClearAll(1);
    for (const IAgent::World& w : IAgent::ContextGet()->world)
        for (const IAgent::CAgent* a : w.agents)
            EXPECT_EQ(a, nullptr);
}

TEST_F(AgWorld, SilenceSlowsThenStopsThePredictedClock) {
    for (u32 frame = 0; frame < 60; ++frame)
        Frame();
    const u32 start = AgentGetPredictedTime();
    u32 at1250 = 0, at3250 = 0;
    for (u32 silent = 16; silent <= 3504; silent += 16) {
        AgentUpdate(16);
        if (silent == 1248)
            at1250 = AgentGetPredictedTime();
        if (silent == 3248)
            at3250 = AgentGetPredictedTime();
    }
    EXPECT_EQ(at1250 - start, 1248u);  // full rate until then
    // From 1,250 ms the rate falls linearly from 32/32 to 0/32: about half of 2,000 ms more.
    EXPECT_NEAR((double)(at3250 - at1250), 1000.0, 40.0);
    EXPECT_EQ(AgentGetPredictedTime(), at3250);
}

}  // namespace
}  // namespace AgTest
