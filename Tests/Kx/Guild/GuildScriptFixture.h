// The guild client fed by the sandbox's game-session scripts: the client's own handlers, wrapped
// to count what they took, and Play, which sends script lines and waits until every message was
// handled. The guild client's tests and the guild windows' tests stand on it.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Kx/Guild/Guild.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Tests/Kx/Chat/ChatFixture.h"
#include "Tools/Sandbox/SbGameScript.h"

namespace GuildScriptTest {

inline std::map<u32, MsgHandler> s_real;
inline u32 s_taken = 0;
inline u32 Counted(const void* msg, void* arg) {
    u32 id;
    memcpy(&id, msg, 4);
    const u32 r = s_real[id](msg, arg);
    ++s_taken;
    return r;
}

class Fixture : public ChatTest::Fixture {
public:
    Fixture() {
        s_taken = 0;
        u32 count = 0;
        const ProtoHandler* handlers = GuildCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i) {
            s_real[handlers[i].id] = handlers[i].handler;
            m_wrapped.push_back({handlers[i].id, Counted});
        }
        GcRowsSetHandlers(GC_ROWS_GUILD, m_wrapped.data(), count);
    }
    ~Fixture() override {
        Stop();
        GcRowsSetHandlers(GC_ROWS_GUILD, nullptr, 0);
        if (m_context)
            GuildCliReset();
    }
    // Plays script lines (server messages and "on" answers): the first call joins the game
    // server with them.
    void Play(const std::string& text) {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse(text, &script, &fault)) << fault;
        const u32 before = s_taken;
        if (!m_ready) {
            m_sandbox.SetGameScript(script, true);
            StartGameReady();
            m_ready = true;
        } else {
            m_sandbox.SetGameScript(script, false);
            ASSERT_EQ(m_sandbox.PlayGameScript(), 1u);
        }
        ASSERT_TRUE(Pump([&] { return s_taken >= before + script.messages.size(); }));
        std::string broken;
        EXPECT_TRUE(GuildCliCheckInvariants(&broken)) << broken;
    }
    // The requests of an id as the game server decoded them.
    std::vector<SbGcRequest> Sent(u32 id) {
        Settle(30);
        return RequestsOf(id, 0);
    }

    std::vector<ProtoHandler> m_wrapped;
    bool m_ready = false;
};

}  // namespace GuildScriptTest
