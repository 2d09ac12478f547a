// The mission client's tests: its server messages as the transport decodes them into its real
// handlers, fakes of the modules it asks that record each call, a content archive for its files,
// the UI messages heard, and the requests it sends (the test has no game connection: each is
// logged as dropped).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Time.h"
#include "Base/Services/Deploy.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Mission/MissionMsgTables.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Support/DroppedRequests.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/MsgRecord.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"

namespace MissionTest {

using TestSupport::MsgArg;

struct Fakes {
    std::vector<std::string> calls;  // hooks and module calls, in order
    std::vector<std::pair<std::vector<u32>, u32>> requested;  // files and flags
    std::vector<std::pair<void (*)(), bool>> callbacks;       // completion callbacks, their list
    std::vector<u32> allComposites;                           // every item composite's files
    std::map<u32, std::vector<u32>> composites;               // a composite's files
    bool loadingScreen = false;
    bool mapCreated = false;
    u32 guildCounter = 0;
    u32 partyId = 0;
};
inline Fakes s_fakes;

// A UI message heard: its id and payload words (records copied out as words).
struct Heard {
    u32 msg;
    std::vector<uintptr_t> words;
    std::map<u32, std::u16string> texts;  // the texts of the payload, by word, copied while valid
};
// The words of payloads that are texts.
inline const std::pair<u32, u32> TEXT_WORDS[] = {
    {UI_MSG_SERVER_TEXT_PAIR, 0},       {UI_MSG_SERVER_TEXT_PAIR, 1}, {UI_MSG_MISSION_EVENT_TEXT_ALT, 0},
    {UI_MSG_MISSION_19B, 0},            {UI_MSG_TOURNAMENT_NOTICE, 2}, {UI_MSG_CLOCK_CHANGED, 2},
};
inline std::vector<Heard> s_heard;
inline UiMapLoadMsg s_mapLoad;
inline std::u16string s_mapPath;
inline u32 s_mapLoadAnswer = 1;  // what the frame writes into the map load's result word
inline std::vector<u32> s_skillFiles;
inline std::u16string s_text;  // the text of the last text broadcast

inline i32 RecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId < 0x10000000u || hdr.msgId >= 0x20000000u)
        return FrameDefProc(hdr, wparam, lparam);
    Heard h{hdr.msgId, {}, {}};
    switch (hdr.msgId) {
        case UI_MSG_START_LOADING: {
            const auto* m = (const UiStartLoadingMsg*)wparam;
            h.words = {m->mapId, m->sameMap, m->trackDownloads};
            break;
        }
        case UI_MSG_GAME_JOIN_RESULT: {
            const auto* m = (const UiJoinResultMsg*)wparam;
            h.words = {m->reason};
            for (u32 w : m->words)
                h.words.push_back(w);
            break;
        }
        case UI_MSG_MAP_LOAD: {
            auto* m = (UiMapLoadMsg*)wparam;
            s_mapLoad = *m;
            s_mapPath = m->path;
            *m->result = s_mapLoadAnswer;
            h.words = {m->mapId, m->mapKind, m->connectFlags};
            break;
        }
        case UI_MSG_DISTRICT_CHANGED:
            h.words = {wparam};
            break;
        case UI_MSG_GAME_DISCONNECTED:
        case UI_MSG_STORE_SUMMARY: {
            const u32* words = (const u32*)wparam;
            h.words.assign(words, words + lparam);
            break;
        }
        default: {
            const uintptr_t* words = (const uintptr_t*)wparam;
            if (words)
                h.words.assign(words, words + lparam);
            break;
        }
    }
    if (hdr.msgId == UI_MSG_MANIFEST_SKILL_FILES)
        s_skillFiles.assign((const u32*)h.words[1], (const u32*)h.words[1] + h.words[0]);
    for (const auto& [msg, word] : TEXT_WORDS) {
        if (msg == hdr.msgId && word < h.words.size() && h.words[word])
            h.texts[word] = (const char16_t*)h.words[word];
    }
    if (h.texts.count(0))
        s_text = h.texts[0];
    s_heard.push_back(h);
    return 0;
}

// The first map of the tables whose region kind (word 3) is the given one.
inline u32 MapOfRegion(u32 region) {
    for (u32 m = 0; m < MISSION_MAPS; ++m) {
        if (ConstMissionGet(m)[3] == region)
            return m;
    }
    ADD_FAILURE() << "no map of region kind " << region;
    return 0;
}

inline void Call(const char* name) {
    s_fakes.calls.push_back(name);
}

// Installs the fakes; the table installed, for a test to change a member of.
inline MissionModuleProcs InstallFakes() {
    MissionModuleProcs p{};
    p.accountOnConnect = [] { Call("AccountCliOnConnect"); };
    p.guildClearOwnGuild = [] { Call("GuildCliClearOwnGuild"); };
    p.accountReset = [] { Call("AccountCliReset"); };
    p.cinematicReset = [] { Call("CinematicCliReset"); };
    p.commReset = [] { Call("CommCliReset"); };
    p.partyReset = [] { Call("PartyCliReset"); };
    p.charMapReset = [] { Call("CharCliMapReset"); };
    p.itemReset = [] { Call("ItemCliReset"); };
    p.guildMapReset = [] { Call("GuildCliMapReset"); };
    p.tradeReset = [] { Call("TradeCliReset"); };
    p.guildGetCounter = [] { return s_fakes.guildCounter; };
    p.guildLeaveAll = [] { Call("GuildCliLeaveAll"); };
    p.requestFiles = [](u32 count, const u32* ids, u32 flags) {
        s_fakes.requested.push_back({std::vector<u32>(ids, ids + count), flags});
    };
    p.callWhenDone = [](void (*fn)(), bool list) { s_fakes.callbacks.push_back({fn, list}); };
    p.removeCallback = [](void (*)()) { Call("DnRemoveCallback"); };
    p.cancelAll = [] { Call("DnCancelAll"); };
    p.isLoadingScreenActive = [] { return s_fakes.loadingScreen; };
    p.compositeGetAllFiles = [](TArray<u32>* files) {
        for (u32 file : s_fakes.allComposites)
            files->Add(file);
    };
    p.compositeGetManifestFiles = [](u32 count, const u32* ids, TArray<u32>* files) {
        for (u32 i = 0; i < count; ++i)
            for (u32 file : s_fakes.composites[ids[i]])
                files->Add(file);
    };
    p.mapIsCreated = [] { return s_fakes.mapCreated; };
    p.mapEnvFade = [](u32 a, u32 b, f32 seconds) {
        s_fakes.calls.push_back("MapEnvFade " + std::to_string(a) + " " + std::to_string(b) + " " +
                                std::to_string(seconds));
    };
    p.mapFireworksStart = [](const u32 files[6], u32 mode) {
        std::string s = "MapFireworksStart";
        for (u32 i = 0; i < 6; ++i)
            s += " " + std::to_string(files[i]);
        s_fakes.calls.push_back(s + " mode " + std::to_string(mode));
    };
    p.mapFireworksStop = [] { Call("MapFireworksStop"); };
    p.avApplyServerValue = [](u32 v) { s_fakes.calls.push_back("AvApplyServerValue " + std::to_string(v)); };
    p.partyGetPartyId = [] { return s_fakes.partyId; };
    MissionSetModuleProcs(&p);
    return p;
}

// The UI messages the mission client broadcasts.
inline const u32 HEARD_IDS[] = {
    UI_MSG_START_LOADING,      UI_MSG_GAME_JOIN_RESULT,     UI_MSG_MAP_LOAD,         UI_MSG_GAME_DISCONNECTED,
    UI_MSG_MANIFEST_SKILL_FILES, UI_MSG_PLAYER_FLAGS,       UI_MSG_SERVER_TEXT_PAIR, UI_MSG_MISSION_EVENT_TEXT_ALT,
    UI_MSG_CHAR_CREATED,       UI_MSG_CHAR_CREATE_READY,    UI_MSG_CHAR_CREATE_FAILED, UI_MSG_CREDITS_ROLL,
    UI_MSG_MISSION_193,        UI_MSG_MISSION_19B,          UI_MSG_DISTRICT_CHANGED, UI_MSG_STORE_SUMMARY,
    UI_MSG_FEATS_CHANGED,      UI_MSG_CLOCK_STOPPED,        UI_MSG_CLOCK_CHANGED,    UI_MSG_OBJECTIVE_ADDED,
    UI_MSG_OBJECTIVE_REMOVED,  UI_MSG_OBJECTIVE_CHANGED,    UI_MSG_SCORE_SET,        UI_MSG_SCORE_REMOVED,
    UI_MSG_OBSERVE_LIST,       UI_MSG_TOURNAMENT_NOTICE,    UI_MSG_TOURNAMENT_TABLE, UI_MSG_TOURNAMENT_BRACKET,
    UI_MSG_PARTY_BATTLES,
};

class Fixture : public ::testing::Test {
public:
    TestSupport::TestArchive m_archive;  // opened in the default context, before the clock's
    ChatTest::ClockScope m_clock;
    TestSupport::LogLines m_log;
    TestSupport::DroppedRequests m_dropped{m_log, "Mission"};
    FrameId m_frame = 0;
    std::map<u32, MsgHandler> m_handlers;

    Fixture() {
        s_fakes = {};
        s_heard.clear();
        s_skillFiles.clear();
        s_text.clear();
        s_mapLoadAnswer = 1;
        PrefLoad();
        InstallFakes();
        u32 count = 0;
        const ProtoHandler* handlers = MissionCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i)
            m_handlers[handlers[i].id] = handlers[i].handler;
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (u32 msg : HEARD_IDS)
            FrameRegisterBroadcast(m_frame, msg);
    }
    ~Fixture() override {
        MissionCliManifestReset();
        MissionSetModuleProcs(nullptr);
        FrameDestroy(m_frame);
        FrameResetGlobals();
        PrefUnload();
        DeployReset();
    }
    void Msg(u32 id, const std::vector<MsgArg>& args = {}) {
        const std::vector<u8> record = TestSupport::MsgRecord(MissionMsgReplies(), id, args);
        ASSERT_TRUE(m_handlers.count(id)) << std::hex << id;
        EXPECT_EQ(m_handlers[id](record.data(), nullptr), 1u);
    }
    // A deployment that sets one of the client's limits (a mission.* row) to the value.
    void Limit(const char* row, u32 value) {
        const std::string path = m_archive.Dir().File("Deploy.txt");
        TestSupport::WriteFile(path, "version = 1\n" + std::string(row) + " = " + std::to_string(value) + "\n");
        ASSERT_TRUE(DeployLoadFile(path.c_str()));
        ASSERT_EQ(DeployGetU32(row), value);
    }
    // The instance: player 5 on the map, district 2, language 3.
    void Instance(u32 mapId, u32 kind, u32 observer = 0) { Msg(0x198, {5u, mapId, kind, 2u, 3u, observer}); }
    void Clear() {
        s_heard.clear();
        s_fakes.calls.clear();
        s_fakes.requested.clear();
        m_dropped.Mark();
    }
    // The requests dropped for want of a connection since the last Clear, and all of them.
    std::vector<u32> Sent() const { return m_dropped.SinceMark(); }
    std::vector<u32> Requests() const { return m_dropped.All(); }
    static std::vector<u32> Ids() {
        std::vector<u32> out;
        for (const Heard& h : s_heard)
            out.push_back(h.msg);
        return out;
    }
};

}  // namespace MissionTest
