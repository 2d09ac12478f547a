// The character entries of the agent views' interface: creation and destruction of character
// views, the queries windows make of them (a view's visible values, else the agent's record),
// and what the server sets on a character's record and view.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvMap.h"
#include "Kx/AgentView/AvSelect.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/UiMsg/UiMsg.h"

using IAgentView::CCharData;
using IAgentView::CCharView;
using IAgentView::CharViewFind;

namespace {

constexpr u32 RECORD_HENCHMAN = 0x10;
constexpr u32 MAP_KIND_OUTPOST = 0;

CCharView* RequiredChar(u32 agentId) {
    CCharView* view = CharViewFind(agentId);
    ASSERTMSG(view, "ptr");
    return view;
}

// Stats and values come from the server: a stat past the two, or a float that is not finite, is
// refused and logged.
bool KnownStat(u32 agentId, u32 stat) {
    if (stat < AV_CHAR_STATS)
        return true;
    LogMsg(2, "AgentView: agent %u has no stat %u", agentId, stat);
    return false;
}

bool Finite(u32 agentId, const char* what, f32 value) {
    if (std::isfinite(value))
        return true;
    LogMsg(2, "AgentView: agent %u: %s %g refused", agentId, what, value);
    return false;
}

void Create(u32 agentId, u32 charId, u32 playerId) {
    if (ManagerFindAgent(agentId)) {
        LogMsg(2, "AgentView: agent %u has a view already; character view refused", agentId);
        return;
    }
    auto* view = new CCharView(agentId, charId, CharCliAgentGetRelation(agentId), playerId);
    AvManagerAddView(view);
    AvSelectOnViewCreated(agentId);
    FrameBroadcast(UI_MSG_CHAR_VIEW_CREATED, agentId, 0);
}

// The visible copy of a view, else the record (null when neither).
const CCharData* Shown(u32 agentId) {
    const CCharView* view = CharViewFind(agentId);
    return view ? &view->m_dataVisible : IAgentView::CharDataFind(agentId);
}

void GetStat(u32 agentId, u32 stat, AvCharStat* out) {
    ASSERTMSG(out, "stat");
    const CCharView* view = CharViewFind(agentId);
    *out = IAgentView::CharDataQuery(view ? &view->m_dataVisible : IAgentView::CharDataFind(agentId), stat);
    // A dead character's bar shows empty and full-capped.
    if (view && view->m_dataVisible.Dead())
        out->cap = 1.0f;
}

}  // namespace

void AvCharCreate(u32 agentId, u32 charId) {
    Create(agentId, charId, 0);
}

void AvCharCreatePlayer(u32 agentId, u32 charId, u32 playerId) {
    Create(agentId, charId, playerId);
}

void AvCharDestroy(u32 agentId) {
    if (CCharView* view = CharViewFind(agentId))
        AvManagerRemoveView(view);
    FrameBroadcast(UI_MSG_CHAR_VIEW_DESTROYED, agentId, 0);
}

CCharView* AvCharGetView(u32 agentId) {
    return CharViewFind(agentId);
}

bool AvCharExists(u32 agentId) {
    return CharViewFind(agentId) || IAgentView::CharDataFind(agentId);
}

void AvCharDataReset(u32 agentId) {
    if (CCharData* data = IAgentView::CharDataGet(agentId))
        *data = CCharData{};
}

u32 AvCharGetPlayerId(u32 agentId) {
    const CCharView* view = CharViewFind(agentId);
    return view ? view->m_playerId : 0;
}

bool AvCharIsPlayer(u32 agentId) {
    return AvCharGetPlayerId(agentId) != 0;
}

u32 AvCharGetCategory(u32 agentId) {
    const CCharView* view = CharViewFind(agentId);
    return view ? view->m_category : AV_CHAR_CATEGORY_NONE;
}

u32 AvCharGetStatus(u32 agentId) {
    const CCharData* data = Shown(agentId);
    return data ? data->status : 0;
}

u32 AvCharGetLevel(u32 agentId) {
    const CCharData* data = Shown(agentId);
    return data ? data->level : 255;
}

void AvGetAgentProfessions(u32 agentId, u32* primary, u32* secondary) {
    if (const CCharView* view = CharViewFind(agentId)) {
        view->Professions(primary, secondary);
        return;
    }
    const CCharData* data = IAgentView::CharDataFind(agentId);
    *primary = data ? data->primary : 0;
    *secondary = data ? data->secondary : 0;
}

void AvCharGetEnergy(u32 agentId, AvCharStat* out) {
    GetStat(agentId, AV_CHAR_STAT_ENERGY, out);
}

void AvCharGetHealth(u32 agentId, AvCharStat* out) {
    GetStat(agentId, AV_CHAR_STAT_HEALTH, out);
}

u32 AvCharGetTag(u32 agentId) {
    return RequiredChar(agentId)->m_tag;
}

u32 AvCharGetTeamColor(u32 agentId) {
    return RequiredChar(agentId)->m_data->team;
}

u32 AvCharGetColors(u32 agentId, bool light) {
    return RequiredChar(agentId)->LabelColour(light);
}

bool AvCharRecordFlag(u32 agentId) {
    const CCharView* view = CharViewFind(agentId);
    return view && (view->RecordFlags() & RECORD_HENCHMAN);
}

// ---- Setters ----

void AvCharSetDataWord(u32 agentId, u32 value) {
    if (CCharData* data = IAgentView::CharDataGet(agentId))
        data->guild = (u16)value;
}

void AvCharSetDataWordNow(u32 agentId, u32 value) {
    if (CharViewFind(agentId))
        AvCharSetDataWord(agentId, value);
}

void AvCharSetLevelNow(u32 agentId, u32 level) {
    CCharData* data = IAgentView::CharDataGet(agentId);
    if (!data)
        return;
    data->level = (u8)level;
    if (CCharView* view = CharViewFind(agentId))
        view->m_dataVisible.level = (u8)level;
    FrameBroadcastWords(UI_MSG_CHAR_LEVEL_CHANGED, {agentId, level & 0xFF});
}

void AvCharSetProfessions(u32 agentId, u32 primary, u32 secondary) {
    // The server names the agent: 0 is refused here rather than asserted.
    CCharData* data = agentId ? IAgentView::CharDataGet(agentId) : nullptr;
    if (!data) {
        LogMsg(2, "AgentView: professions of agent %u refused", agentId);
        return;
    }
    data->primary = (u8)primary;
    data->secondary = (u8)secondary;
    if (CCharView* view = CharViewFind(agentId)) {
        view->m_dataVisible.primary = (u8)primary;
        view->m_dataVisible.secondary = (u8)secondary;
    }
    FrameBroadcastWords(UI_MSG_CHAR_PROFESSIONS_CHANGED, {agentId, primary & 0xFF, secondary & 0xFF});
}

void AvCharSetTeamColor(u32 agentId, u32 index) {
    CCharData* data = agentId ? IAgentView::CharDataGet(agentId) : nullptr;
    if (!data) {
        LogMsg(2, "AgentView: team colour of agent %u refused", agentId);
        return;
    }
    data->team = (u8)index;
    if (CCharView* view = CharViewFind(agentId))
        view->m_dataVisible.team = (u8)index;
    else
        AvSelectRefresh(agentId);
}

void AvCharSetDataByte7(u32 agentId, u32 value) {
    CCharData* data = agentId ? IAgentView::CharDataGet(agentId) : nullptr;
    if (!data)
        return;
    data->pose = (u8)value;
    if (CCharView* view = CharViewFind(agentId))
        view->m_dataVisible.pose = (u8)value;
}

void AvCharSetStatValue(u32 agentId, u32 stat, f32 value) {
    CCharData* data = agentId ? IAgentView::CharDataGet(agentId) : nullptr;
    if (!data || !KnownStat(agentId, stat) || !Finite(agentId, "stat value", value))
        return;
    data->stats[stat].value = value;
    if (CCharView* view = CharViewFind(agentId))
        view->m_dataVisible.stats[stat].value = value;
}

void AvCharSetOpacityTarget(u32 agentId, f32 opacity, u32 durationMs) {
    CCharView* view = CharViewFind(agentId);
    if (view && Finite(agentId, "opacity", opacity))
        view->SetFade(opacity, durationMs);
}

void AvCharUpdateAlly(u32 agentId) {
    if (AvMapGetKind() == MAP_KIND_OUTPOST)
        return;
    if (CCharView* view = CharViewFind(agentId))
        view->UpdateAlly();
}

void AvCharUpdateAllyAll() {
    if (AvMapGetKind() == MAP_KIND_OUTPOST)
        return;
    AvManagerForEachView([](IAgentView::CAgentView* view) {
        if (view->m_type == AV_TYPE_CHAR)
            static_cast<CCharView*>(view)->UpdateAlly();
    });
}
