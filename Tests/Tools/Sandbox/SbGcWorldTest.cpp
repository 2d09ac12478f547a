// The sandbox's world of agents without a connection: what it sends and when (time syncs every
// syncMs and before each step, nothing during a silence, steps held until its end), the add of
// an agent revealed mid-move and the position checks of the server's copy, read by a client
// engine of its own; the client's clock messages it records, and the loop of a script.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/Agent.h"
#include "Tests/Support/AgentDefRecorder.h"
#include "Tools/Sandbox/SbGcWorld.h"

namespace SbGcWorldTests {

namespace {

constexpr u32 T0 = 5000;

u32 Bits(f32 v) {
    u32 b;
    memcpy(&b, &v, 4);
    return b;
}

f32 Float(u32 b) {
    f32 v;
    memcpy(&v, &b, 4);
    return v;
}

SbGcWorldStep At(u32 at, std::vector<u32> msg, bool hidden = false) {
    return {at, SbGcWorldStepKind::MESSAGE, std::move(msg), hidden, 0, {}};
}

// A standing agent of definition 1 at (x, y), 100 units a second.
std::vector<u32> Add(u32 id, f32 x, f32 y) {
    return {0x20, id, 0, 1, 0, Bits(x), Bits(y), 0, Bits(1), 0, 1, Bits(100), Bits(1), Bits(10), 0,
            0,    0,  0, 0, 0, 0,       0,       0, 0, 0,       0, 0, 0, 0};
}

// The world with its messages captured as the client's receive rows would decode them.
struct Captured {
    std::vector<std::vector<u32>> sent;
    std::vector<std::string> plain;
    CSbGcWorld world;
    explicit Captured(const SbGcWorldScript& script)
        : world(
              script,
              [this](const uintptr_t* slots, u32 count) { sent.emplace_back(slots, slots + count); },
              [this](const void* data, u32 bytes) { plain.emplace_back((const char*)data, bytes); }) {}
    // The ids sent, time syncs written as 0x1E:<elapsed>.
    std::vector<std::string> Ids() const {
        std::vector<std::string> out;
        for (const std::vector<u32>& m : sent) {
            char text[32];
            if (m[0] == 0x1E)
                snprintf(text, sizeof(text), "1E:%u", m[1]);
            else
                snprintf(text, sizeof(text), "%02X", m[0]);
            out.push_back(text);
        }
        return out;
    }
};

using Ids = std::vector<std::string>;

std::vector<std::string> s_logged;
void Sink(u32, const char16_t* text) {
    std::string line;
    for (; *text; ++text)
        line.push_back((char)*text);
    s_logged.push_back(line);
}

// A client engine of its own, on a 32,768-unit map with the recording definition 1, taking
// messages as its receive rows decode them; the lines logged meanwhile (either side's) are kept.
class Client {
public:
    Client() {
        s_logged.clear();
        LogSinkAdd(Sink);
        m_context = PropContextCreate(0);
        m_previous = PropContextGet();
        PropContextSet(m_context);
        AgentSetWorldDims(0, 0, 32768, 32768);
        TestSupport::AgentDefRecorderInstall(1);
    }
    ~Client() {
        AgentClearAll(1);
        PropContextSet(m_previous);
        PropContextDestroy(m_context);
        LogSinkRemove(Sink);
    }
    void Take(const std::vector<u32>& m) {
        std::array<u32, 64> buffer{};
        std::copy(m.begin(), m.end(), buffer.begin());
        const AgentMsgTables tables = AgentMsgGetTables();
        for (u32 i = 0; i < tables.recvCount; ++i)
            if (tables.recvRows[i].desc[0] == m[0])
                tables.recvRows[i].handler(buffer.data(), nullptr);
    }

private:
    PropContext* m_context;
    PropContext* m_previous;
};

TEST(SbGcWorld, SyncsEveryIntervalAndBeforeEachStep) {
    SbGcWorldScript script;
    script.steps = {At(0, {0x1F, T0}), At(0, Add(1, 1000, 1000)), At(250, {0x29, 1, Bits(2000), Bits(1000), 0, 0})};
    Captured c(script);
    for (u32 i = 0; i < 25; ++i)
        c.world.Step(16);
    // Syncs at 100 and 200, one at 250 before the move, and 100 after that one.
    EXPECT_EQ(c.Ids(), (Ids{"1F", "20", "1E:100", "1E:100", "1E:50", "29", "1E:100"}));
    EXPECT_EQ(c.world.Time(), 400u);
    EXPECT_EQ(c.world.Clock(), T0 + 350);
    EXPECT_EQ(c.world.AgentCount(), 1u);
}

TEST(SbGcWorld, SilenceHoldsEveryMessageUntilItsEnd) {
    SbGcWorldScript script;
    script.steps = {At(0, {0x1F, T0}), At(0, Add(1, 1000, 1000)), {150, SbGcWorldStepKind::SILENCE, {}, false, 1000, {}},
                    At(500, {0x24, 1, 7}), {600, SbGcWorldStepKind::PLAIN, {}, false, 0, "raw"}};
    Captured c(script);
    c.world.Step(1100);
    EXPECT_TRUE(c.world.Silent());
    EXPECT_EQ(c.Ids(), (Ids{"1F", "20", "1E:100", "1E:50"}));
    EXPECT_TRUE(c.plain.empty());
    c.world.Step(50);  // 1,150: the silence ends with a sync of all of it, then the held steps
    EXPECT_FALSE(c.world.Silent());
    EXPECT_EQ(c.Ids(), (Ids{"1F", "20", "1E:100", "1E:50", "1E:1000", "24"}));
    EXPECT_EQ(c.plain, std::vector<std::string>{"raw"});
    c.world.Step(100);
    EXPECT_EQ(c.Ids().back(), "1E:100");
    EXPECT_EQ(c.world.Clock(), T0 + 1250);
}

// An agent that set off out of sight is revealed by an add carrying its move; a client engine
// given every message sent takes it without a word, and the server's position checks match
// its copy to the bit.
TEST(SbGcWorld, RevealedAgentCarriesItsMoveAndChecksMatch) {
    SbGcWorldScript script;
    script.steps = {At(0, {0x1F, T0}),
                    At(0, Add(1, 1000, 1000), true),
                    At(0, {0x29, 1, Bits(2000), Bits(1000), 0, 0}, true),
                    At(600, {0x20, 1}),
                    At(700, {0x23, 1}),
                    At(3000, {0x23, 1})};
    Captured c(script);
    c.world.Step(650);
    ASSERT_EQ(c.Ids().back(), "20");
    const std::vector<u32>& add = c.sent.back();
    ASSERT_EQ(add.size(), 29u);
    EXPECT_EQ(add[16], T0 + 10000);  // 1,000 units at 100 a second, from the start out of sight
    EXPECT_EQ(Float(add[20]), 100.0f);
    EXPECT_EQ(Float(add[21]), 0.0f);
    EXPECT_EQ(Float(add[22]), 2000.0f);
    EXPECT_EQ(Float(add[23]), 1000.0f);
    EXPECT_EQ(Float(add[26]), 2000.0f);
    c.world.Step(2400);
    EXPECT_EQ(c.Ids()[c.Ids().size() - 1], "23");

    // The client: its own engine takes every message through its receive rows.
    Client client;
    for (const std::vector<u32>& m : c.sent)
        client.Take(m);
    EXPECT_EQ(AgentGetTime(), T0 + 3000);
    EXPECT_TRUE(AgentValidate(1));
    for (const std::string& line : s_logged)
        EXPECT_EQ(line.find("out of sync"), std::string::npos) << line;
    EXPECT_EQ(s_logged.size(), 0u);
}

TEST(SbGcWorld, RecordsTheClientsClockMessagesAndLoops) {
    SbGcWorldScript script;
    script.syncMs = 0;  // no syncs of its own
    script.steps = {At(0, {0x1F, T0}), At(0, Add(1, 1000, 1000)), At(100, {0x24, 1, 1}), At(300, {0x24, 1, 2})};
    script.loopFrom = 2;
    script.loopMs = 1000;
    Captured c(script);
    c.world.Step(1400);
    EXPECT_EQ(c.Ids(), (Ids{"1F", "20", "1E:100", "24", "1E:200", "24", "1E:800", "24", "1E:200", "24"}));
    EXPECT_EQ(c.sent.back()[2], 2u);
    c.world.OnClientMessage(0x0B);
    c.world.Step(10);
    c.world.OnClientMessage(0x0C);
    c.world.OnClientMessage(0x24);  // not a clock message
    ASSERT_EQ(c.world.Records().size(), 2u);
    EXPECT_EQ(c.world.Records()[0].id, 0x0Bu);
    EXPECT_EQ(c.world.Records()[0].atMs, 1400u);
    EXPECT_EQ(c.world.Records()[0].clock, T0 + 1300);
    EXPECT_EQ(c.world.Records()[1].id, 0x0Cu);
    EXPECT_EQ(c.world.Records()[1].atMs, 1410u);
}

}  // namespace

namespace {

// The built-in world of thv-sandbox --world wander: 40 colliding agents wandering for over a
// loop of its script, taken by a client without a refusal or a position out of sync; the
// agents met each other (arrivals at agents, moves given up); an unknown name is refused.
TEST(SbGcWorld, TheWanderWorldPlaysCleanly) {
    SbGcWorldScript script;
    EXPECT_FALSE(SbGcWorldBuiltIn("nowhere", &script));
    ASSERT_TRUE(SbGcWorldBuiltIn("wander", &script));
    Captured c(script);
    Client client;
    size_t taken = 0, checks = 0;
    for (u32 ms = 0; ms < script.loopMs + 5000; ms += 50) {
        c.world.Step(50);
        for (; taken < c.sent.size(); ++taken) {
            client.Take(c.sent[taken]);
            checks += c.sent[taken][0] == 0x23;
        }
        AgentUpdate(50);
    }
    EXPECT_EQ(c.world.AgentCount(), 40u);
    for (u32 id = 1; id <= 40; ++id)
        EXPECT_TRUE(AgentValidate(id)) << id;
    EXPECT_GE(checks, 20u);
    EXPECT_GT(TestSupport::AgentDefRecorderOfKind(NOTIFY_MOVE_ENDED).size(), 0u);
    for (const std::string& line : s_logged)
        ADD_FAILURE() << line;
}

}  // namespace

}  // namespace SbGcWorldTests
