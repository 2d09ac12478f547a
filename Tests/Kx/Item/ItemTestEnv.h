// The item client on the game connection to the sandbox: a frame that records every item UI
// message (id and payload words), scripts played by the sandbox's game server, and the
// client's own consistency check after each run.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Engine/Frame/FrameInt.h"
#include "Kx/Item/ItemCliInt.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"
#include "Tools/Sandbox/SbGameScript.h"

namespace ItemTest {

struct Heard {
    u32 msg;
    std::vector<uintptr_t> words;
    bool operator==(const Heard&) const = default;
};

inline std::vector<Heard> s_heard;

inline i32 RecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId >= UI_MSG_ITEM_BAG_ADDED && hdr.msgId <= UI_MSG_ITEM_NOTICE_16C) {
        const uintptr_t* words = (const uintptr_t*)wparam;
        s_heard.push_back({hdr.msgId, std::vector<uintptr_t>(words, words + lparam)});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

inline std::string Show(const std::vector<Heard>& list) {
    std::string s;
    for (const Heard& h : list) {
        char buf[32];
        snprintf(buf, sizeof(buf), "%#x {", h.msg);
        s += buf;
        for (uintptr_t w : h.words)
            s += " " + std::to_string(w);
        s += " }\n";
    }
    return s;
}

// The item client's handlers, each counted once it has run.
inline std::map<u32, MsgHandler> s_real;
inline u32 s_taken;
inline u32 Counted(const void* msg, void* arg) {
    u32 id;
    memcpy(&id, msg, 4);
    const u32 r = s_real[id](msg, arg);
    ++s_taken;
    return r;
}

class Fixture : public GcTest::Fixture {
public:
    FrameId m_root = 0;
    std::vector<ProtoHandler> m_wrapped;
    Fixture() {
        s_heard.clear();
        s_taken = 0;
        u32 count = 0;
        const ProtoHandler* handlers = ItemCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i) {
            s_real[handlers[i].id] = handlers[i].handler;
            m_wrapped.push_back({handlers[i].id, Counted});
        }
        GcRowsSetHandlers(GC_ROWS_ITEM, m_wrapped.data(), count);
        ItemCliSetProcs(nullptr);
        m_root = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (u32 id = UI_MSG_ITEM_BAG_ADDED; id <= UI_MSG_ITEM_NOTICE_16C; ++id)
            FrameRegisterBroadcast(m_root, id);
    }
    ~Fixture() override {
        Stop();
        GcRowsSetHandlers(GC_ROWS_ITEM, nullptr, 0);
        ItemCliReset();
        ItemCliSetProcs(nullptr);
        FrameDestroy(m_root);
        FrameResetGlobals();
    }
    // Connects with the script played as soon as the game session is keyed.
    void Play(const std::string& text) {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse(text, &script, &fault)) << fault;
        m_sandbox.SetGameScript(script, true);
        StartGameReady();
        ASSERT_TRUE(Drain((u32)script.messages.size()));
    }
    // Plays more lines on the open session.
    void More(const std::string& text) {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse(text, &script, &fault)) << fault;
        m_sandbox.SetGameScript(script, false);
        const u32 before = Taken();
        ASSERT_EQ(m_sandbox.PlayGameScript(), 1u);
        ASSERT_TRUE(Pump([&] { return Taken() >= before + script.messages.size(); }));
    }
    // Item messages the client has taken so far.
    u32 Taken() { return s_taken; }
    bool Drain(u32 n) { return Pump([&] { return Taken() >= n; }); }
    void ExpectConsistent() {
        std::string fault;
        EXPECT_TRUE(ItemClient::CheckInvariants(&fault)) << fault;
    }
};

}  // namespace ItemTest
