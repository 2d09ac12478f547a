// The character client on the game connection to the sandbox: a frame that records every
// character UI message (id, then the payload words, or the bare value), scripts played by the
// sandbox's game server, and the log lines of dropped messages.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"
#include "Tools/Sandbox/SbGameScript.h"

namespace CharTest {

constexpr uintptr_t ANY = ~(uintptr_t)0;  // an expected word that is a pointer

struct Heard {
    u32 msg;
    std::vector<uintptr_t> words;  // the payload's words, or {value} for a bare value
    std::u16string text = u"";     // the text the payload points to, where one is noted
    bool operator==(const Heard& o) const {
        if (msg != o.msg || words.size() != o.words.size() || text != o.text)
            return false;
        for (size_t i = 0; i < words.size(); ++i) {
            if (words[i] != o.words[i] && words[i] != ANY && o.words[i] != ANY)
                return false;
        }
        return true;
    }
};

// The word of a payload that points to its text, for the messages that carry one.
inline int TextWord(u32 msg) {
    switch (msg) {
        case UI_MSG_NOTICE_TEXT: return 2;
        case UI_MSG_DIALOG_TEXT_ADDED: return 0;
        case UI_MSG_RECORD_LIST: return 0;
        case UI_MSG_DIALOG_OPTION_ADDED: return 1;
        case UI_MSG_CHAT_TEXT:
        case UI_MSG_CHAT_AGENT_TEXT:
        case UI_MSG_CHAT_NAMED_TEXT:
        case UI_MSG_CHAT_PLAYER_TEXT: return 1;
        default: return -1;
    }
}

// The completion messages whose reward list the recorder reads.
inline bool IsCompletion(u32 msg) {
    return msg == UI_MSG_CHALLENGE_NOTICE || msg == UI_MSG_SERVER_NOTICE || msg == UI_MSG_SERVER_NOTICE_FLAGS ||
           msg == UI_MSG_ACCOUNT_BIT_SET;
}

inline std::vector<Heard> s_heard;

// The first and last ids the character client broadcasts.
constexpr u32 UI_MSG_CHAR_FIRST = UI_MSG_CHAR_VIEW_CREATED, UI_MSG_CHAR_LAST = UI_MSG_SCORE_SLICE;

inline bool IsCharMsg(u32 id) {
    const bool item = id >= UI_MSG_ITEM_BAG_ADDED && id <= UI_MSG_ITEM_NOTICE_16C;
    return id >= UI_MSG_CHAR_FIRST && id <= UI_MSG_CHAR_LAST && !item;
}

inline i32 RecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (IsCharMsg(hdr.msgId)) {
        Heard h{hdr.msgId, {}};
        if (lparam) {
            const uintptr_t* words = (const uintptr_t*)wparam;
            h.words.assign(words, words + lparam);
            // A list of team tokens is heard as its count and its tokens.
            if (hdr.msgId == UI_MSG_OBSERVER_TEAMS && lparam == 2) {
                const u32* tokens = (const u32*)words[1];
                h.words.assign(1, words[0]);
                h.words.insert(h.words.end(), tokens, tokens + words[0]);
            }
            // A completion's reward list is heard after the payload, as its first four u32 words
            // (the first record's kind and three values).
            if (IsCompletion(hdr.msgId) && lparam >= 3 && words[1] && words[2]) {
                const u32* reward = (const u32*)words[2];
                h.words.insert(h.words.end(), reward, reward + 4);
            }
            const int t = TextWord(hdr.msgId);
            if (t >= 0 && (uintptr_t)t < lparam && words[t])
                h.text = (const char16_t*)words[t];
        } else if (wparam) {
            h.words = {wparam};
        }
        s_heard.push_back(h);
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
            s += w == ANY ? std::string(" *") : " " + std::to_string(w);
        s += " }";
        if (!h.text.empty())
            s += " \"" + std::string(h.text.begin(), h.text.end()) + "\"";
        s += "\n";
    }
    return s;
}

// The character client's handlers, each counted once it has run.
inline std::map<u32, MsgHandler> s_real;
inline u32 s_taken;
inline u32 Counted(const void* msg, void* arg) {
    u32 id;
    memcpy(&id, msg, 4);
    const u32 r = s_real[id](msg, arg);
    ++s_taken;
    return r;
}

// Dropped messages, as logged.
inline std::vector<std::string> s_drops;
inline void LogSink(u32, const char16_t* text) {
    std::string s;
    for (const char16_t* p = text; *p; ++p)
        s.push_back((char)*p);
    if (s.find("CharCli: message") != std::string::npos && s.find("dropped") != std::string::npos)
        s_drops.push_back(s);
}

class Fixture : public GcTest::Fixture {
public:
    FrameId m_root = 0;
    std::vector<ProtoHandler> m_wrapped;
    std::vector<u32> m_files;
    static inline Fixture* s_self = nullptr;
    static u32 RequestFiles(u32 count, const u32* ids, u32 flags) {
        for (u32 i = 0; i < count; ++i)
            s_self->m_files.push_back(ids[i]);
        s_self->m_files.push_back(flags);
        return 1;
    }
    Fixture() {
        s_self = this;
        s_heard.clear();
        s_drops.clear();
        s_taken = 0;
        u32 count = 0;
        const ProtoHandler* handlers = CharCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i) {
            s_real[handlers[i].id] = handlers[i].handler;
            m_wrapped.push_back({handlers[i].id, Counted});
        }
        GcRowsSetHandlers(GC_ROWS_CHAR, m_wrapped.data(), count);
        CharCliProcs procs{};
        procs.requestFiles = RequestFiles;
        CharCliSetProcs(&procs);
        LogSinkAdd(LogSink);
        m_root = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (u32 id = UI_MSG_CHAR_FIRST; id <= UI_MSG_CHAR_LAST; ++id) {
            if (IsCharMsg(id))
                FrameRegisterBroadcast(m_root, id);
        }
    }
    ~Fixture() override {
        Stop();
        LogSinkRemove(LogSink);
        GcRowsSetHandlers(GC_ROWS_CHAR, nullptr, 0);
        CharCliMapReset();
        CharCliSetProcs(nullptr);
        FrameDestroy(m_root);
        FrameResetGlobals();
        s_self = nullptr;
    }
    // Connects with the script played as soon as the game session is keyed.
    void Play(const std::string& text) {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse(text, &script, &fault)) << fault;
        m_sandbox.SetGameScript(script, true);
        StartGameReady();
        ASSERT_TRUE(Pump([&] { return s_taken >= script.messages.size(); }));
    }
    // Plays more server messages on the open session.
    void More(const std::string& text) {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse(text, &script, &fault)) << fault;
        const u32 before = s_taken;
        m_sandbox.SetGameScript(script, false);
        ASSERT_GE(m_sandbox.PlayGameScript(), 1u);
        ASSERT_TRUE(Pump([&] { return s_taken >= before + script.messages.size(); }));
    }
};

}  // namespace CharTest
