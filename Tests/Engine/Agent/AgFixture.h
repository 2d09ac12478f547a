// The agent engine's test fixture: a fresh engine in a property context of its own on a
// 32,768-unit map, the recording definition 1, the map fake, and messages handed to the engine's
// receive rows as the message layer decodes them (the id, then one 32-bit slot per field).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/Agent.h"
#include "Tests/Support/AgentDefRecorder.h"
#include "Tests/Support/MapFake.h"

namespace AgTest {

// One decoded message.
struct Msg {
    std::vector<u32> slots;
    explicit Msg(u32 id) : slots{id} {}
    Msg& U(u32 v) {
        slots.push_back(v);
        return *this;
    }
    Msg& F(f32 v) {
        u32 bits;
        memcpy(&bits, &v, 4);
        slots.push_back(bits);
        return *this;
    }
};

// The values of an add message; a standing agent of definition 1 by default.
struct Add {
    u32 id = 1;
    u32 defData = 0;
    u32 def = 1;
    u32 flags = 0x1;
    f32 x = 1000, y = 1000;
    u32 plane = 0;
    f32 dirX = 1, dirY = 0;
    u32 facing = 1;
    f32 maxSpeed = 100, moveSpeed = 1, radius = 10;
    u32 team = 0;
    f32 teamRadius = 0;
    u32 stopMove = 0, stopRot = 0, timeUpdate = 0, detours = 0;
    f32 velX = 0, velY = 0, targetX = 0, targetY = 0;
    u32 targetPlane = 0, targetAgent = 0;
    f32 segX = 0, segY = 0;
    u32 segPlane = 0;

    Msg Build() const {
        Msg m(0x20);
        m.U(id).U(defData).U(def).U(flags).F(x).F(y).U(plane).F(dirX).F(dirY).U(facing).F(maxSpeed).F(moveSpeed);
        m.F(radius).U(team).F(teamRadius).U(stopMove).U(stopRot).U(timeUpdate).U(detours).F(velX).F(velY);
        m.F(targetX).F(targetY).U(targetPlane).U(targetAgent).F(segX).F(segY).U(segPlane);
        return m;
    }
};

inline std::vector<std::string>& Logged() {
    static std::vector<std::string> s_lines;
    return s_lines;
}

inline void LogSink(u32, const char16_t* text) {
    std::string line;
    for (; *text; ++text)
        line.push_back(*text < 128 ? (char)*text : '?');
    Logged().push_back(line);
}

inline u32 CountLogged(const std::string& part) {
    u32 n = 0;
    for (const std::string& line : Logged())
        if (line.find(part) != std::string::npos)
            ++n;
    return n;
}

// Hands a decoded message to the engine's receive row of its id; the handler's answer.
inline u32 Deliver(const Msg& m) {
    const AgentMsgTables tables = AgentMsgGetTables();
    for (u32 i = 0; i < tables.recvCount; ++i)
        if (tables.recvRows[i].desc[0] == m.slots[0]) {
            std::vector<u32> buffer = m.slots;
            buffer.resize(64, 0);
            return tables.recvRows[i].handler(buffer.data(), nullptr);
        }
    ADD_FAILURE() << "no receive row for " << m.slots[0];
    return 0;
}

inline AgentPoint Pt(f32 x, f32 y, u32 plane = 0) {
    return AgentPoint{x, y, plane, nullptr};
}

class AgentFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(m_contextFlags);
        PropContextSet(m_context);
        ASSERT_TRUE(AgentSetWorldDims(0, 0, 32768, 32768));
        TestSupport::MapFakeInstall();
        TestSupport::AgentDefRecorderInstall(1);
        Logged().clear();
        LogSinkAdd(LogSink);
    }
    void TearDown() override {
        LogSinkRemove(LogSink);
        AgentClearAll(1);
        TestSupport::MapFakeUninstall();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Adds an agent through the server's message.
    void AddAgent(const Add& a) { ASSERT_EQ(Deliver(a.Build()), 1u); }
    void TimeSync(u32 elapsed) { Deliver(Msg(0x1E).U(elapsed)); }
    // Both clocks by frames of at most 16 ms: the predicted clock's frame, then the server's
    // sync for it.
    void Run(u32 ms) {
        while (ms) {
            const u32 step = ms < 16 ? ms : 16;
            AgentUpdate(step);
            TimeSync(step);
            ms -= step;
        }
    }
    AgentPoint Where(u32 id) {
        AgentPoint p;
        AgentGetLocation(&p, id);
        return p;
    }

    PropContext* m_context = nullptr;
    u32 m_contextFlags = 0;  // a fixture that draws sets PROP_CONTEXT_INTERACTIVE
};

}  // namespace AgTest
