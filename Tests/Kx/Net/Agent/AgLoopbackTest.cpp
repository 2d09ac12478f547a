// The agent engine end to end over loopback: the real game connection to the sandbox's game
// server playing a world of 200 agents (adds mid-move, moves to points and to agents,
// collisions at the map's obstacles, a teleport, removes, every other message kind, a silence
// and bad messages as raw bytes) at 16-ms frames on the test clock. The agents that do not
// collide are followed by a model of the script written here, independent of the engine.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/MemTest.h"
#include "Engine/Agent/AgInternal.h"
#include "Engine/Agent/Agent.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"
#include "Tests/Support/AgentDefRecorder.h"
#include "Tests/Support/MapFake.h"
#include "Tools/Sandbox/SbGcWorld.h"

using namespace GcTest;

namespace {

constexpr u32 AGENTS = 200;
constexpr u32 HIDDEN_FROM = 181;  // 181..200 are added out of sight and revealed moving
constexpr u32 REMOVED_FROM = 171, REMOVED_TO = 180;
constexpr u32 T0 = 100000;  // the clocks after the time reset
constexpr f32 SPEED = 80;
constexpr u32 REVEAL_AT = 700, TELEPORT_AT = 2500, REMOVE_AT = 3500;
constexpr u32 SILENCE_AT = 6000, SILENCE_MS = 3500, BAD_AT = 10000;
constexpr u32 WARM_UNTIL = 20000, MEASURED_FRAMES = 1000, END_AT = 37000;
constexpr u32 TELEPORTED = 6;
constexpr f32 TELEPORT_X = 9000, TELEPORT_Y = 9000;

u32 Bits(f32 v) {
    u32 b;
    memcpy(&b, &v, 4);
    return b;
}

// Every fourth agent collides (with the map's obstacles and with the others that collide); the
// hidden ones do not, so that nothing the session cannot see turns a visible agent aside.
bool Collides(u32 id) {
    return id % 4 == 0 && id < HIDDEN_FROM;
}

// One straight walk of the model: from a point at a clock time towards a target at a speed.
struct Leg {
    u32 start;
    f32 x0, y0, x1, y1;
    f32 speed;
    bool live;
    void At(u32 t, f32* x, f32* y) const {
        const f32 len = std::hypot(x1 - x0, y1 - y0);
        const f32 done = speed * 0.001f * (f32)(i32)(t - start);
        if (len <= 0 || done >= len) {
            *x = x1, *y = y1;
        } else {
            const f32 f = done <= 0 ? 0 : done / len;
            *x = x0 + (x1 - x0) * f, *y = y0 + (y1 - y0) * f;
        }
    }
};

// The script's agents as the model follows them: each agent's legs in order of time.
struct Model {
    std::vector<Leg> legs[AGENTS + 1];
    // The leg that holds at clock time t (the latest begun by then).
    const Leg* LegAt(u32 id, u32 t) const {
        const Leg* found = nullptr;
        for (const Leg& l : legs[id])
            if ((i32)(l.start - t) <= 0)
                found = &l;
        return found;
    }
    void Where(u32 id, u32 t, f32* x, f32* y) const { LegAt(id, t)->At(t, x, y); }
    void Walk(u32 id, u32 t, f32 tx, f32 ty, f32 speed) {
        f32 x, y;
        Where(id, t, &x, &y);
        legs[id].push_back({t, x, y, tx, ty, speed, true});
    }
    void Stand(u32 id, u32 t, f32 x, f32 y) { legs[id].push_back({t, x, y, x, y, 0, true}); }
    void Remove(u32 id, u32 t) { legs[id].push_back({t, 0, 0, 0, 0, 0, false}); }
    bool Live(u32 id, u32 t) const {
        const Leg* l = LegAt(id, t);
        return l && l->live;
    }
};

// Plain wire bytes of a message: the u16 id, then the fields as they go on the wire.
struct Wire {
    explicit Wire(u16 id) { U16(id); }
    Wire& U8(u8 v) {
        bytes += (char)v;
        return *this;
    }
    Wire& U16(u16 v) { return U8((u8)v).U8((u8)(v >> 8)); }
    Wire& U32(u32 v) { return U16((u16)v).U16((u16)(v >> 16)); }
    Wire& F32(f32 v) { return U32(Bits(v)); }
    std::string bytes;
};

// An add message on the wire (standing, definition 1), with the position given.
std::string WireAdd(u32 id, f32 x, f32 y) {
    Wire w(0x20);
    w.U32(id).U32(0).U8(1).U8(0).F32(x).F32(y).U16(0).F32(1).F32(0).U8(1).F32(SPEED).F32(1).F32(10).U32(0).F32(0);
    w.U32(0).U32(0).U32(0).U32(0).F32(0).F32(0).F32(0).F32(0).U16(0).U32(0).F32(0).F32(0).U16(0);
    return w.bytes;
}

// The world's script and the model of it, written together in order of time.
class ScriptWriter {
public:
    SbGcWorldScript script;
    Model model;
    f32 speed[AGENTS + 1];  // each agent's speed: top speed times move speed

    ScriptWriter() { std::fill(std::begin(speed), std::end(speed), SPEED); }

    void Msg(u32 at, std::vector<u32> msg, bool hidden = false) {
        script.steps.push_back({at, SbGcWorldStepKind::MESSAGE, std::move(msg), hidden, 0, {}});
    }
    void Plain(u32 at, const std::string& bytes) {
        script.steps.push_back({at, SbGcWorldStepKind::PLAIN, {}, false, 0, bytes});
    }
    void Silence(u32 at, u32 ms) { script.steps.push_back({at, SbGcWorldStepKind::SILENCE, {}, false, ms, {}}); }
    static u32 Clock(u32 at) { return T0 + at; }

    void Add(u32 at, u32 id, f32 x, f32 y, bool hidden) {
        Msg(at,
            {0x20, id, 0, 1, Collides(id) ? 1u : 0u, Bits(x), Bits(y), 0, Bits(1), 0, 1, Bits(SPEED), Bits(1),
             Bits(10), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
            hidden);
        model.Stand(id, Clock(at), x, y);
    }
    void MoveTo(u32 at, u32 id, f32 x, f32 y, bool hidden = false) {
        Msg(at, {0x29, id, Bits(x), Bits(y), 0, 0}, hidden);
        model.Walk(id, Clock(at), x, y, speed[id]);
    }
    void MoveToAgent(u32 at, u32 id, u32 other, f32 x, f32 y) {
        Msg(at, {0x2A, id, Bits(x), Bits(y), 0, 0, other});
        model.Walk(id, Clock(at), x, y, speed[id]);
    }
};

class AgLoopback : public Fixture {
protected:
    void SetUp() override {
        Run();
        ASSERT_TRUE(AgentSetWorldDims(0, 0, 32768, 32768));
        TestSupport::MapFakeInstall();
        for (const f32* o : {OBSTACLES[0], OBSTACLES[1], OBSTACLES[2]})
            TestSupport::MapFakeAddObstacle(o[0], o[1], o[2]);
        TestSupport::AgentDefRecorderInstall(1);
        TestSupport::AgentDefRecorderCalls().reserve(1 << 18);
        s_logs.reserve(1 << 12);
        Write();
        m_sandbox.SetWorld(&m_writer.script, false);
        StartGameReady();
    }
    void TearDown() override {
        m_sandbox.SetWorld(nullptr, false);
        TestSupport::MapFakeUninstall();
    }

    static constexpr f32 OBSTACLES[3][3] = {{3000, 2600, 120}, {4200, 3300, 150}, {2500, 3900, 100}};

    // The script and its model, written in order of time: each step's model reads where the
    // earlier ones left the agent.
    void Write() {
        ScriptWriter& w = m_writer;
        std::mt19937 random(200);
        auto offset = [&](f32 span) { return (f32)((i32)(random() % (u32)(2 * span + 1)) - (i32)span); };
        auto inRegion = [&] { return 1500.0f + (f32)(random() % 4500); };
        auto clock = ScriptWriter::Clock;
        std::vector<std::pair<u32, std::function<void()>>> events;
        auto at = [&](u32 t, std::function<void()> f) { events.push_back({t, std::move(f)}); };

        at(0, [&] {
            w.Msg(0, {0x1F, T0});
            for (u32 id = 1; id <= AGENTS; ++id)
                w.Add(0, id, 2000 + 150.0f * (f32)(id % 20), 2000 + 150.0f * (f32)(id / 20), id >= HIDDEN_FROM);
            // Out of sight the hidden agents set off; they come into sight mid-move.
            for (u32 id = HIDDEN_FROM; id <= AGENTS; ++id)
                w.MoveTo(0, id, 2000 + 150.0f * (f32)(id % 20) + 400, 5200, true);
        });
        at(REVEAL_AT, [&] {
            for (u32 id = HIDDEN_FROM; id <= AGENTS; ++id)
                w.Msg(REVEAL_AT, {0x20, id});
        });
        // Every other kind once, on agents that do not collide.
        at(1500, [&] {
            w.Msg(1500, {0x22, 2, 7});
            w.Msg(1500, {0x24, 3, 0x1234});
            w.Msg(1500, {0x25, 9, Bits(0), Bits(1), 1});
            w.Msg(1500, {0x26, 10, 0x4});
            w.Msg(1500, {0x2E, 15, Bits(1.0f), Bits(1.0f)});
            w.Msg(1500, {0x2F, 17, 5});
        });
        at(1600, [&] {
            w.Msg(1600, {0x2D, 15});
            w.MoveTo(1600, 11, 5000, 2200);
            w.MoveTo(1600, 13, 2200, 5000);
        });
        at(1700, [&] {
            // A new top speed: the move under way goes on from here at that speed.
            w.Msg(1700, {0x27, 11, Bits(120)});
            w.speed[11] = 120;
            w.model.Walk(11, clock(1700), 5000, 2200, 120);
        });
        at(1800, [&] {
            w.Msg(1800, {0x28, 13});
            f32 x, y;
            w.model.Where(13, clock(1800), &x, &y);
            w.model.Stand(13, clock(1800), x, y);
        });
        at(1900, [&] {
            // Half speed, taking effect with the move that follows at once.
            w.Msg(1900, {0x2B, 14, Bits(0.5f), 1});
            w.speed[14] = SPEED * 0.5f;
            w.MoveTo(1900, 14, 1800, 1800);
        });
        at(TELEPORT_AT, [&] {
            w.Msg(TELEPORT_AT, {0x2C, TELEPORTED, Bits(TELEPORT_X), Bits(TELEPORT_Y), 0});
            w.model.Stand(TELEPORTED, clock(TELEPORT_AT), TELEPORT_X, TELEPORT_Y);
        });
        at(REMOVE_AT, [&] {
            for (u32 id = REMOVED_FROM; id <= REMOVED_TO; ++id) {
                w.Msg(REMOVE_AT, {0x21, id});
                w.model.Remove(id, clock(REMOVE_AT));
            }
        });
        at(SILENCE_AT, [&] { w.Silence(SILENCE_AT, SILENCE_MS); });
        at(BAD_AT, [&] {
            // Bad messages as raw bytes: each is refused with a log line and changes nothing.
            w.Plain(BAD_AT, WireAdd(0, 3000, 3000));                                         // id 0
            w.Plain(BAD_AT, WireAdd(5, 3000, 3000));                                         // an id in use
            w.Plain(BAD_AT, WireAdd(300, std::nanf(""), 3000));                             // no position
            w.Plain(BAD_AT, WireAdd(301, 1e9f, 3000));                                       // outside the world
            w.Plain(BAD_AT, Wire(0x29).U32(9999).F32(3000).F32(3000).U16(0).U16(0).bytes);  // unknown agent
            w.Plain(BAD_AT, Wire(0x2C).U32(1).F32(-1e9f).F32(0).U16(0).bytes);              // off the world
            w.Plain(BAD_AT, Wire(0x27).U32(2).F32(-5).bytes);                               // a negative speed
            w.Plain(BAD_AT, Wire(0x1E).U32(0x80000000u).bytes);                             // elapsed of 2^31
        });
        // Moves every 2 s per agent (staggered), to points and now and then to agents: the
        // colliding agents across the whole region (into the obstacles and each other), the
        // others a short way, so that they also arrive and stand.
        u32 checks = 0;
        for (u32 round = 300; round < END_AT; round += 2000) {
            for (u32 id = 1; id <= AGENTS; ++id) {
                const u32 t = round + id * 7;
                if (t >= SILENCE_AT - 20 && t <= SILENCE_AT + SILENCE_MS + 20)
                    continue;
                if ((id >= HIDDEN_FROM && t < REVEAL_AT + 50) || (t >= 1400 && t <= 2000 && id >= 9 && id <= 17))
                    continue;
                if ((id == TELEPORTED && t >= TELEPORT_AT) || (id >= REMOVED_FROM && id <= REMOVED_TO && t >= REMOVE_AT))
                    continue;
                at(t, [&, t, id] {
                    if (Collides(id)) {
                        const u32 other = 4 * (1 + (id / 4 + 3) % 40);
                        if (id % 12 == 0 && other != id && !(other >= REMOVED_FROM && other <= REMOVED_TO))
                            w.Msg(t, {0x2A, id, Bits(inRegion()), Bits(inRegion()), 0, 0, other});
                        else
                            w.Msg(t, {0x29, id, Bits(inRegion()), Bits(inRegion()), 0, 0});
                    } else {
                        f32 x, y;
                        w.model.Where(id, clock(t), &x, &y);
                        const f32 tx = x + offset(150), ty = y + offset(150);
                        if (id % 10 == 3)
                            w.MoveToAgent(t, id, id + 1, tx, ty);  // no contact: the move ends at the point
                        else
                            w.MoveTo(t, id, tx, ty);
                    }
                    if (++checks % 50 == 0)
                        w.Msg(t, {0x23, id});  // the checksum of the server's copy
                });
            }
        }
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& e : events)
            e.second();
    }

    // One frame: the world plays 16 ms, the client takes what it sent, then its frame runs.
    void Frame() {
        ASSERT_EQ(m_sandbox.StepWorlds(16), 1u);
        m_worldClock = m_sandbox.Worlds()[0].clock;
        const u64 before = MemTestThreadAllocationCount();
        m_now += 16;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (AgentGetTime() != m_worldClock && std::chrono::steady_clock::now() < end) {
            Run();
            Flush();
        }
        ASSERT_EQ(AgentGetTime(), m_worldClock) << "the world's messages did not arrive";
        for (u32 i = 0; i < 2; ++i) {
            Run();
            Flush();
        }
        const bool stalledBefore = Engine()->track.prevTimeSinceSync >= STALL_MS;
        AgentUpdate(16);
        Flush();
        m_frameAllocations = MemTestThreadAllocationCount() - before;
        m_at += 16;
        // A stall or resume the client sent this frame reaches the sandbox before its world
        // plays on: its reader runs on a thread of its own, which a loaded machine may hold
        // back for many frames of the test clock.
        if ((Engine()->track.prevTimeSinceSync >= STALL_MS) == stalledBefore)
            return;
        ++m_sentRecords;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_sandbox.Worlds()[0].records.size() < m_sentRecords && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(m_sandbox.Worlds()[0].records.size(), m_sentRecords) << "the sandbox did not see the stall or resume";
    }

    // The farthest a live, visible agent that does not collide lies from the model.
    f32 WorstDrift(u32* worstId) {
        f32 worst = 0;
        const u32 known = AgentGetTime(), t = AgentGetPredictedTime();
        for (u32 id = 1; id <= AGENTS; ++id) {
            // An agent whose add is still on its way is looked for after some frames (below).
            if (Collides(id) || !m_writer.model.Live(id, known) || !AgentValidate(id))
                continue;
            f32 x, y, mx, my;
            AgentGetPosition(&x, &y, id);
            m_writer.model.LegAt(id, known)->At(t, &mx, &my);
            const f32 d = std::hypot(x - mx, y - my);
            if (d > worst) {
                worst = d;
                *worstId = id;
            }
        }
        return worst;
    }

    static IAgent::Context* Engine() { return IAgent::ContextGet(); }

    ScriptWriter m_writer;
    u32 m_at = 0;  // the world's time after the last frame
    u32 m_worldClock = 0;
    u64 m_frameAllocations = 0;
    size_t m_sentRecords = 0;  // the stalls and resumes the client has sent
    static constexpr u32 STALL_MS = 1250;  // without a sync for this long the client says it stalls
};

TEST_F(AgLoopback, TwoHundredAgentsFollowTheServersWorld) {
    MemTestFailAllocation(0);
    f32 worst = 0;
    u32 worstId = 0, worstAt = 0;
    std::vector<u32> predicted;       // the predicted clock after each frame of the silence
    u64 measured = 0, measuredFrames = 0;
    bool checkedRemoval = false, checkedBad = false;
    size_t refusalsBefore = 0;
    while (m_at < END_AT) {
        Frame();
        if (HasFatalFailure())
            return;
        u32 id = 0;
        const f32 drift = WorstDrift(&id);
        if (drift > worst) {
            worst = drift;
            worstId = id;
            worstAt = m_at;
        }
        if (m_at >= SILENCE_AT && m_at < SILENCE_AT + SILENCE_MS)
            predicted.push_back(AgentGetPredictedTime());
        if (m_at == REVEAL_AT + 160) {
            for (u32 id = HIDDEN_FROM; id <= AGENTS; ++id)
                EXPECT_TRUE(AgentValidate(id)) << id;
        }
        if (!checkedRemoval && m_at >= REMOVE_AT + 160) {
            checkedRemoval = true;
            for (u32 r = REMOVED_FROM; r <= REMOVED_TO; ++r) {
                EXPECT_FALSE(AgentValidate(r)) << r;
                u32 def;
                void* object;
                EXPECT_FALSE(AgentGetDef(r, &def, &object)) << r;
                EXPECT_EQ(Engine()->world[WORLD_SYNC].Get(r), nullptr) << r;
                EXPECT_EQ(Engine()->world[WORLD_ASYNC].Get(r), nullptr) << r;
            }
            EXPECT_EQ(TestSupport::AgentDefRecorderOfKind(NOTIFY_REMOVE).size(), REMOVED_TO - REMOVED_FROM + 1);
        }
        if (m_at + 16 == BAD_AT)
            refusalsBefore = (size_t)LogCount("refused");
        if (!checkedBad && m_at >= BAD_AT + 160) {
            checkedBad = true;
            EXPECT_EQ(LogCount("refused") - refusalsBefore, 8u);
            EXPECT_FALSE(AgentValidate(300));
            EXPECT_FALSE(AgentValidate(301));
            EXPECT_FALSE(AgentValidate(9999));
            EXPECT_NE(GcGetGameConnection(), nullptr);
        }
        if (m_at > WARM_UNTIL && measuredFrames < MEASURED_FRAMES) {
            measured += m_frameAllocations;
            ++measuredFrames;
        }
    }
    EXPECT_LT(worst, 25.0f) << "agent " << worstId << " at " << worstAt << " ms";
    EXPECT_EQ(LogCount("out of sync"), 0u);
    EXPECT_EQ(LogCount("timed event while its movement waits"), 0u);
    EXPECT_EQ(LogCount("resynchronises"), 0u);
    // The teleported agent stands where it was put.
    f32 x, y;
    AgentGetPosition(&x, &y, TELEPORTED);
    EXPECT_EQ(x, TELEPORT_X);
    EXPECT_EQ(y, TELEPORT_Y);
    // The colliding agents met the obstacles and each other on the way: detours and stops.
    EXPECT_GT(TestSupport::AgentDefRecorderOfKind(NOTIFY_ARRIVED).size(), 0u);

    // The silence: full rate until 1,250 ms without a sync, then slower by the rate rule
    // (32 - (32 s - 40,000) / 2,000 in 32nds), and stopped from 3,250 ms.
    ASSERT_GE(predicted.size(), SILENCE_MS / 16 - 1);
    for (size_t k = 1; k < predicted.size(); ++k) {
        const u32 s = (u32)(k + 1) * 16;  // ms without a sync after that frame
        const u32 step = predicted[k] - predicted[k - 1];
        if (s < 1250)
            EXPECT_GE(step, 15u) << s;
        else if (s >= 3250)
            EXPECT_EQ(step, 0u) << s;
        else
            EXPECT_NEAR((double)step, (32.0 - (32 * s - 40000) / 2000) / 2.0, 1.0) << s;
    }
    const std::vector<SbGcWorldRecord> records = m_sandbox.Worlds()[0].records;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, 0x0Bu);
    EXPECT_GE(records[0].atMs, SILENCE_AT + 1250u - 16);  // sent in the frame that reaches 1,250 ms
    EXPECT_LT(records[0].atMs, SILENCE_AT + SILENCE_MS);
    EXPECT_EQ(records[1].id, 0x0Cu);
    EXPECT_GE(records[1].atMs, SILENCE_AT + SILENCE_MS);

    // After warm-up, a thousand frames of the world allocate nothing on the game thread.
    EXPECT_EQ(measuredFrames, MEASURED_FRAMES);
    EXPECT_EQ(measured, 0u);

    // Every agent not removed is there until the quit, which empties both worlds.
    for (u32 id = 1; id <= AGENTS; ++id)
        EXPECT_EQ(AgentValidate(id), id < REMOVED_FROM || id > REMOVED_TO) << id;
    AgentClearAll(1);
    for (const IAgent::World& w : Engine()->world)
        for (const IAgent::CAgent* a : w.agents)
            EXPECT_EQ(a, nullptr);
    for (u32 id = 1; id <= AGENTS; ++id)
        EXPECT_FALSE(AgentValidate(id));
}

}  // namespace
