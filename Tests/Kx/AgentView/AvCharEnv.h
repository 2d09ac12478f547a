// The character views behind the real character client on the game connection to the sandbox:
// agents made by the server's add message get their views through the client's view table as
// the program wires it; the map kind, map id, team count and player are the test's; the health
// bar's builds are recorded.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Map/Map.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvMap.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/Const/ConstMission.h"
#include "Tests/Kx/Char/CharAgentEnv.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/MapFake.h"

namespace AvCharTest {

constexpr u32 MAP_OUTPOST = 0;
constexpr u32 MAP_GAME = 1;
constexpr u32 MONSTER = CHAR_CLASS_MONSTER_BASE;
constexpr u32 PLAYER_BASE = CHAR_CLASS_PLAYER_BASE;
// The foe of a fight (a monster of class 1 beside the own character).
constexpr u32 FOE = 201;

// A message word as the sandbox's script writes it, and a float's bits as one.
inline std::string Num(u32 v) {
    return std::to_string(v);
}

inline std::string FloatBits(f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    return Num(bits);
}

// The UI messages of the id heard so far.
inline std::vector<CharTest::Heard> HeardOf(u32 msg) {
    std::vector<CharTest::Heard> out;
    for (const CharTest::Heard& h : CharTest::s_heard)
        if (h.msg == msg)
            out.push_back(h);
    return out;
}

// A map id whose record shows team colours (flag 0x40000), and one whose record does not.
inline u32 MapWithFlag(bool teamColours) {
    for (u32 id = 1; id < MISSION_MAPS; ++id)
        if (bool(ConstMissionGet(id)[MISSION_WORD_FLAGS] & 0x40000) == teamColours)
            return id;
    return 0;
}

class Env : public CharTest::CharAgentFixture {
protected:
    static inline u32 s_mapKind = MAP_GAME;
    static inline u32 s_mapId = 0;
    static inline u32 s_teams = 0;
    static inline std::vector<std::pair<u32, f32>> s_bars;  // agent, fill

    // Connects, starts the views on a map of the kind and id, and brings in the controlled
    // player's character (agent CharTest::ME, player CharTest::PLAYER).
    void Begin(u32 mapKind = MAP_GAME, u32 mapId = 0) {
        s_mapKind = mapKind;
        s_mapId = mapId;
        s_teams = 0;
        s_bars.clear();
        Play("");
        ASSERT_TRUE(AgentSetWorldDims(0, 0, 32768, 32768));
        MapLoad(u"no such map");
        TestSupport::MapFakeFillAvProcs(&m_av);
        m_av.charInit = AvCharInit;
        m_av.charShutdown = AvCharShutdown;
        m_av.charAdvanceStats = IAgentView::CharDataAdvanceAll;
        m_av.charSetFocus = [](IAgentView::CAgentView* view, bool on) {
            static_cast<IAgentView::CCharView*>(view)->SetFocus(on);
        };
        m_av.charGetCategory = AvCharGetCategory;
        m_av.charBuildBar = [](IAgentView::CAgentView* view, f32 fill) { s_bars.push_back({view->m_agentId, fill}); };
        m_av.missionGetMapKind = [] { return s_mapKind; };
        m_av.missionGetMapId = [] { return s_mapId; };
        m_av.missionGetPlayerId = []() -> u32 { return CharTest::PLAYER; };
        m_av.missionGetTeamCount = [] { return s_teams; };
        AvSetModuleProcs(&m_av);
        AvInitialize();
        m_views.charCreate = AvCharCreate;
        m_views.charCreatePlayer = AvCharCreatePlayer;
        m_views.charDestroy = AvCharDestroy;
        m_views.charDataReset = AvCharDataReset;
        m_views.charSetProfessions = AvCharSetProfessions;
        m_views.charSetTeamColor = AvCharSetTeamColor;
        m_views.charSetStatValue = AvCharSetStatValue;
        m_views.charSetLevelNow = AvCharSetLevelNow;
        CharCliSetViewProcs(&m_views);
        m_begun = true;
        AddChar(CharTest::ME, PLAYER_BASE + CharTest::PLAYER, 1000, 1000);
        ASSERT_EQ(AgTest::Deliver(AgTest::Msg(0x22).U(CharTest::ME).U(1)), 1u);
    }
    ~Env() override {
        if (!m_begun)
            return;
        AvShutdown();
        AvSetModuleProcs(nullptr);
        MapDestroy();
    }
    // A fight: Begin, the setters of what happens to a character and the actions through the
    // client's view table, the foe beside the own character, whose health maximum is 480; one
    // frame played, the heard messages cleared.
    void BeginFight() {
        Begin();
        m_views.charSetLevel = AvCharSetLevel;
        m_views.charSetStatMax = AvCharSetStatMax;
        m_views.charSetStatRate = AvCharSetStatRate;
        m_views.charSetStatCap = AvCharSetStatCap;
        m_views.charApplyStatChange = AvCharApplyStatChange;
        m_views.charApplyDamage = AvCharApplyDamage;
        m_views.charAddEnergy = AvCharAddEnergy;
        m_views.charSetStatus = AvCharSetStatus;
        m_views.charChangeStatus = AvCharChangeStatus;
        m_views.charSetTag = AvCharSetTag;
        m_views.charQueueStrikeBegin = AvCharQueueStrikeBegin;
        m_views.charQueueStrikeBeginAlt = AvCharQueueStrikeBeginAlt;
        m_views.charQueueAttackStop = AvCharQueueAttackStop;
        m_views.charQueueSkillStrike = AvCharQueueSkillStrike;
        m_views.charQueueSkillStrikeAlt = AvCharQueueSkillStrikeAlt;
        m_views.charQueueSkillAttackStop = AvCharQueueSkillAttackStop;
        m_views.charQueueSkillRelease = AvCharQueueSkillRelease;
        m_views.charQueueSkillCastStop = AvCharQueueSkillCastStop;
        m_views.charQueueSkillTime = AvCharQueueSkillTime;
        CharCliSetViewProcs(&m_views);
        More("0x55 1 0 0 0 0 0 1 3 \"foe\"");
        AddChar(FOE, MONSTER + 1, 1200, 1000);
        More("0x9e 42 " + Num(CharTest::ME) + " 480");
        Frame();
        CharTest::s_heard.clear();
    }
    // The views start again on another map (the views of the last one go).
    void Restart(u32 mapKind, u32 mapId) {
        s_mapKind = mapKind;
        s_mapId = mapId;
        AvMapShutdown();
        AvMapInit();
    }
    static IAgentView::CCharView* View(u32 agent) { return AvCharGetView(agent); }
    // One frame of the views.
    static void Frame(f32 seconds = 0.016f) { AvFrameUpdate(seconds); }

    GrFake::ScopedDevice m_device;
    AvModuleProcs m_av{};
    CharCliViewProcs m_views{};
    bool m_begun = false;
};

}  // namespace AvCharTest
