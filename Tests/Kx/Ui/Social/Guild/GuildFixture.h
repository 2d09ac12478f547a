// The guild windows' fixture: the guild client fed by the sandbox's game-session scripts, the
// guild context with its transaction manager, and recording fakes of what the windows reach
// beyond the guild client: the chat log's lines, UI sounds and the error boxes' texts.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Kx/Guild/Guild.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Social/Guild/GuildContext.h"
#include "Kx/Ui/Social/Guild/GuildTransaction.h"
#include "Tests/Kx/Chat/ChatFixture.h"
#include "Tools/Sandbox/SbGameScript.h"

namespace GuildUiTest {

using Coded = std::u16string;

inline Coded C(const char16_t* s) {
    return s ? Coded(s) : Coded();
}

struct Seen {
    std::vector<std::pair<u32, Coded>> lines;  // chat log: {channel, coded text}
    std::vector<u32> sounds;
    std::vector<Coded> boxes;  // the error and message boxes' texts, in order
    bool observer = false;
    u32 mapKind = 0;
};
inline Seen s_seen;

// The game's message box stands in here: it records the text it is given.
inline i32 RecordingBoxProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == 72)
        s_seen.boxes.push_back(C((const char16_t*)wparam));
    return FrameDefProc(hdr, wparam, lparam);
}

inline std::map<u32, MsgHandler> s_realHandlers;
inline u32 s_handled = 0;
inline u32 CountedHandler(const void* msg, void* arg) {
    u32 id;
    memcpy(&id, msg, 4);
    const u32 r = s_realHandlers[id](msg, arg);
    ++s_handled;
    return r;
}

class Fixture : public ChatTest::Fixture {
public:
    Fixture() {
        s_seen = {};
        s_handled = 0;
        u32 count = 0;
        const ProtoHandler* handlers = GuildCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i) {
            s_realHandlers[handlers[i].id] = handlers[i].handler;
            m_wrapped.push_back({handlers[i].id, CountedHandler});
        }
        GcRowsSetHandlers(GC_ROWS_GUILD, m_wrapped.data(), count);
        GmUiProcs p{};
        p.commPostText = [](u32 channel, const char16_t* coded) { s_seen.lines.push_back({channel, C(coded)}); };
        p.uiSoundPlay = [](u32 file) { s_seen.sounds.push_back(file); };
        p.missionIsObserver = [] { return s_seen.observer; };
        p.missionGetMapKind = [] { return s_seen.mapKind; };
        GmSetUiProcs(&p);
        UiModuleProcs ui{};
        ui.msgBoxProc = RecordingBoxProc;
        UiSetModuleProcs(&ui);
        GuildContextCreate();
    }
    ~Fixture() override {
        GuildContextDestroy();
        Stop();
        GcRowsSetHandlers(GC_ROWS_GUILD, nullptr, 0);
        if (m_context)
            GuildCliReset();
        UiSetModuleProcs(nullptr);
        GmSetUiProcs(nullptr);
    }
    // Plays script lines (server messages and "on" answers): the first call joins the game
    // server with them.
    void Play(const std::string& text) {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse(text, &script, &fault)) << fault;
        const u32 before = s_handled;
        if (!m_ready) {
            m_sandbox.SetGameScript(script, true);
            StartGameReady();
            m_ready = true;
        } else {
            m_sandbox.SetGameScript(script, false);
            m_sandbox.PlayGameScript();
        }
        ASSERT_TRUE(ChatTest::Fixture::Pump([&] { return s_handled >= before + script.messages.size(); }));
        std::string broken;
        EXPECT_TRUE(GuildCliCheckInvariants(&broken)) << broken;
    }
    // Lets requests reach the sandbox and its answers come back.
    void Settle(u32 ms = 50) { GcTest::Fixture::Settle(ms); }
    std::vector<SbGcRequest> Sent(u32 id) {
        Settle(30);
        return RequestsOf(id, 0);
    }

    std::vector<ProtoHandler> m_wrapped;
    bool m_ready = false;
};

// Guild records: 3 "Alpha" (own, level 45, full record), 4 "Beta" (level 20).
inline const char* GUILD_RECORDS =
    "0x120 3 [1] \"Alpha\" \"ALP\" 45 2 1 2 3 4 5 600 7 1 50 44 33 22 0\n"
    "0x120 4 [2] \"Beta\" \"BET\" 20 9 1 2 3 4 5 600 7 1 50 44 33 22 0\n";

}  // namespace GuildUiTest
