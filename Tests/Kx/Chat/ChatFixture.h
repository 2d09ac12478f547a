// The chat modules on the server client against the sandbox: the chat log started as the root
// frame starts it, chat lines recorded as the root frame hears them (and added to the log as
// it adds them), and fakes of the modules chat asks (party, trade partner, player names,
// sound) given through the wiring slots.
#pragma once

#include <map>

#include "Kx/Chat/Chat.h"
#include "Kx/Chat/ChatEdit.h"
#include "Kx/Chat/ChatFilter.h"
#include "Kx/Chat/ChatInt.h"
#include "Kx/Chat/ChatModules.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Friend/Friend.h"
#include "Kx/Pref/Pref.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"

namespace ChatTest {

struct Line {
    u32 channel;
    std::u16string coded;
    bool operator==(const Line&) const = default;
};

struct Fakes {
    std::map<std::u16string, u32> players;  // name -> player id
    std::map<u32, std::u16string> shown;    // player id -> shown text
    std::vector<std::pair<u32, u8>> party;  // {player id, flags}
    std::u16string tradePartner;
    u32 self = 0;
    std::u16string guildOwnName;
    std::vector<std::pair<std::u16string, bool>> guildMembers;
    std::vector<std::u16string> sounds;
    u32 logins = 0;
};
inline Fakes s_fakes;
inline std::vector<Line> s_lines;
inline std::vector<std::u16string> s_nameSets;  // copies of the name sets broadcast

inline i32 ChatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_CHAT_TEXT) {
        const uintptr_t* words = (const uintptr_t*)wparam;
        const auto* coded = (const char16_t*)words[1];
        s_lines.push_back({(u32)words[0], coded});
        ChatLogAdd(coded, (u32)words[0]);
        return 0;
    }
    if (hdr.msgId == UI_MSG_CHAT_NAME_SET) {
        const uintptr_t* words = (const uintptr_t*)wparam;
        s_nameSets.emplace_back((const char16_t*)words[0], words[1]);
        return 0;
    }
    return RecorderProc(hdr, wparam, lparam);
}

inline void InstallFakes() {
    ChatModuleProcs p{};
    p.playerFindByName = [](const char16_t* name) -> u32 {
        auto it = s_fakes.players.find(name);
        return it == s_fakes.players.end() ? 0 : it->second;
    };
    p.playerGetText = [](u32 id) -> const char16_t* {
        auto it = s_fakes.shown.find(id);
        return it == s_fakes.shown.end() ? nullptr : it->second.c_str();
    };
    p.partyFindPlayer = [](u32 party, u32 id) {
        for (auto& [player, flags] : s_fakes.party) {
            if (!party && player == id)
                return true;
        }
        return false;
    };
    p.partyGetPlayerCount = [](u32 party) -> u32 { return party ? 0 : (u32)s_fakes.party.size(); };
    p.partyGetPlayer = [](u32 party, u32 index, u32* id, u8* flags) {
        if (party || index >= s_fakes.party.size())
            return false;
        *id = s_fakes.party[index].first;
        *flags = s_fakes.party[index].second;
        return true;
    };
    p.tradeIsPartner = [](const char16_t* name) { return !s_fakes.tradePartner.empty() && s_fakes.tradePartner == name; };
    p.missionGetPlayerId = [] { return s_fakes.self; };
    p.guildGetOwnName = []() -> const char16_t* {
        return s_fakes.guildOwnName.empty() ? nullptr : s_fakes.guildOwnName.c_str();
    };
    p.guildEnumMembers = [](u32* index, bool* online) -> const char16_t* {
        if (*index >= s_fakes.guildMembers.size())
            return nullptr;
        const auto& m = s_fakes.guildMembers[(*index)++];
        *online = m.second;
        return m.first.c_str();
    };
    p.loginAgain = [] { ++s_fakes.logins; };
    p.sndPlay = [](const char16_t* path, u32 flags) {
        s_fakes.sounds.push_back(path + std::u16string(u"|") + (char16_t)(u'0' + (flags >> 4)));
    };
    ChatSetModuleProcs(&p);
}

class Fixture : public GcTest::Fixture {
public:
    FrameId m_frame = 0;
    Fixture() {
        s_fakes = {};
        s_lines.clear();
        s_nameSets.clear();
        s_heard.clear();
        PrefLoad();
        InstallFakes();
        ChatFilterReset();
        m_frame = FrameCreate(0, 0, 0, ChatProc, 0, nullptr);
        for (u32 msg : {(u32)UI_MSG_CHAT_TEXT, (u32)UI_MSG_CHAT_NAME_SET, (u32)UI_MSG_ACCOUNT_TIMER_WARNING,
                        (u32)UI_MSG_FRIEND_ADDED, (u32)UI_MSG_FRIEND_ADD_FAILED, (u32)UI_MSG_FRIEND_REMOVED,
                        (u32)UI_MSG_FRIEND_RENAMED, (u32)UI_MSG_FRIEND_CHANGED})
            FrameRegisterBroadcast(m_frame, msg);
        ChatStart();
    }
    ~Fixture() override {
        ChatEditDisable();
        ChatStop();
        FriendClear();
        CommCliReset();
        ChatFilterReset();
        ChatSetModuleProcs(nullptr);
        FrameDestroy(m_frame);
        FrameResetGlobals();
        PrefUnload();
    }
    // Posts an application message as the authentication connection does.
    void Post(u32 kind, const void* data, u32 bytes) {
        ASSERT_EQ(EvtPostMessage(m_context, 0, kind, data, bytes), 1u);
        Run();
    }
    template <class T>
    void PostRecord(u32 kind, const T& record) {
        Post(kind, &record, sizeof(record));
    }
    // Lines of a channel, as coded strings.
    std::vector<std::u16string> LinesOf(u32 channel) const {
        std::vector<std::u16string> out;
        for (const Line& l : s_lines) {
            if (l.channel == channel)
                out.push_back(l.coded);
        }
        return out;
    }
};

// The coded line the chat shows for a text id with literal parameters.
inline std::u16string Coded(TextId id, const char16_t* a = nullptr, const char16_t* b = nullptr) {
    if (b)
        return TextEncode(id, TEXT_PARAM_LITERAL1, a, TEXT_PARAM_LITERAL1 + 1, b, 0u);
    if (a)
        return TextEncode(id, TEXT_PARAM_LITERAL1, a, 0u);
    return TextEncodeId(id);
}

}  // namespace ChatTest
