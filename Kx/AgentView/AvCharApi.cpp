// The character entries of the agent views' interface: creation and destruction of character
// views, the queries windows make of them (a view's visible values, else the agent's record),
// and what the server sets on a character's record and view.
#include <algorithm>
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
#include "Kx/Const/ConstEffect.h"
#include "Kx/UiMsg/UiMsg.h"

using IAgentView::CCharData;
using IAgentView::CCharView;
using IAgentView::CharViewFind;

namespace {

// Mask that AvCharRecordFlag tests against the view's RecordFlags().
constexpr u32 RECORD_HENCHMAN = 0x10;
// Map kind in which the ally updates are skipped and a new stat maximum also fills the stat's
// value.
constexpr u32 MAP_KIND_OUTPOST = 0;

// For queries that make sense only while the agent has a view: their callers use the result
// without a null test, so asking for an agent without one is an error of the caller. The other
// queries fall back on the record or a default instead.
CCharView* RequiredChar(u32 agentId) {
    CCharView* view = CharViewFind(agentId);
    ASSERTMSG(view, "ptr");
    return view;
}

// Stats and values come from the server: a stat past the two, or a float that is not finite, is
// refused and logged.
bool KnownStat(u32 agentId, u32 stat) {
    // The stat indexes the record's stats array right after this test. It is unsigned, so one
    // upper bound covers every bad value: 0 and 1 pass, 2 is refused.
    if (stat < AV_CHAR_STATS)
        return true;
    LogMsg(2, "AgentView: agent %u has no stat %u", agentId, stat);
    return false;
}

// Must run before any comparison of the value: a NaN compares false with everything, so it would
// slip past range tests such as the one for positive damage. The text in what only names the value
// in the log.
bool Finite(u32 agentId, const char* what, f32 value) {
    if (std::isfinite(value))
        return true;
    LogMsg(2, "AgentView: agent %u: %s %g refused", agentId, what, value);
    return false;
}

// Shared by both creation entries; playerId is 0 for a character that no player controls. The view
// is handed to the manager first, then the selection code is told and the frames last, so that the
// message goes out for a view that is already registered.
void Create(u32 agentId, u32 charId, u32 playerId) {
    // The game view starts the agent views when the server says where to look (0xac): a server
    // that adds agents before that, or after the game view has gone, finds no manager to hold them.
    if (!AvManagerIsRunning()) {
        LogMsg(2, "AgentView: agent %u arrived while the agent views are not running; character view refused",
               agentId);
        return;
    }
    // Tested before anything is allocated, so a repeated creation leaves the existing view as it
    // was, sends no message and has nothing to free.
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
    // The two sources can differ: many setters write the record at once but only queue an effect
    // for the view, so the visible copy trails the record until that effect is shown. Preferring
    // the copy keeps windows in step with what is on screen.
    const CCharView* view = CharViewFind(agentId);
    return view ? &view->m_dataVisible : IAgentView::CharDataFind(agentId);
}

// Fills the whole of out, so callers need not prepare it. Without a view or a record a null
// pointer goes on to CharDataQuery. The rule for the dead applies only to a view's visible values;
// a record read without a view is returned as queried.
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
    // Sent even when the agent had no view, so a listener cannot conclude from the message that
    // one existed.
    FrameBroadcast(UI_MSG_CHAR_VIEW_DESTROYED, agentId, 0);
}

CCharView* AvCharGetView(u32 agentId) {
    return CharViewFind(agentId);
}

// True also for an agent known only by its record; AvCharGetView tells whether it has a view.
bool AvCharExists(u32 agentId) {
    return CharViewFind(agentId) || IAgentView::CharDataFind(agentId);
}

// Puts the record back to its default values. An existing view keeps its visible copy and no
// message is sent, so windows that read the copy see no change from this call.
void AvCharDataReset(u32 agentId) {
    if (CCharData* data = IAgentView::CharDataGet(agentId))
        *data = CCharData{};
}

// 0 stands both for an agent without a view and for a view made by AvCharCreate, which is what
// AvCharIsPlayer relies on.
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

// 255 means that neither a view nor a record is known. Levels are stored in a byte, so it is also
// the highest value a record can hold.
u32 AvCharGetLevel(u32 agentId) {
    const CCharData* data = Shown(agentId);
    return data ? data->level : 255;
}

// A view answers through its own Professions method rather than through the raw visible bytes.
// Without one the record's bytes are used, and both results are 0 when there is no record either,
// so the outputs are written on each path.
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

// Reads the view's record and not its visible copy; AvCharSetTeamColor writes both together.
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
    // Keeps the low 16 bits only: 0x12345 is stored as 0x2345. The visible copy is not touched and
    // no message is sent.
    if (CCharData* data = IAgentView::CharDataGet(agentId))
        data->guild = (u16)value;
}

// The same write, made only while the agent has a view; otherwise the value is dropped.
void AvCharSetDataWordNow(u32 agentId, u32 value) {
    if (CharViewFind(agentId))
        AvCharSetDataWord(agentId, value);
}

// The immediate form: record and visible copy change together and the message goes out at once,
// whereas AvCharSetLevel leaves the view's part to a queued effect. The message carries the stored
// byte, so a level of 300 is kept and announced as 44.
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
    // Record and visible copy are written before the broadcast, so a window that asks again while
    // handling it gets the new pair. The message is masked to match the stored bytes.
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
    // With a view the new index goes into both copies. Without one there is no visible copy to
    // change, and the selection code is asked to refresh the agent instead.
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

// Writes record and visible copy at once with no queued effect, so the new value does not wait
// behind effects still in the queue. The value is checked for being finite but is not limited to a
// range here.
void AvCharSetStatValue(u32 agentId, u32 stat, f32 value) {
    CCharData* data = agentId ? IAgentView::CharDataGet(agentId) : nullptr;
    if (!data || !KnownStat(agentId, stat) || !Finite(agentId, "stat value", value))
        return;
    data->stats[stat].value = value;
    if (CCharView* view = CharViewFind(agentId))
        view->m_dataVisible.stats[stat].value = value;
}

// Touches the view only: the fade is not kept in the record, so a call for an agent without a view
// has no lasting result.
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
        // The manager holds views of other types too; the cast is valid only after this test.
        if (view->m_type == AV_TYPE_CHAR)
            static_cast<CCharView*>(view)->UpdateAlly();
    });
}

// ---- Setters shown by effects ----

namespace {

// The record of an agent the server names (0 and ids past the limit refused, logged).
CCharData* ServerRecord(u32 agentId, const char* what) {
    CCharData* data = agentId ? IAgentView::CharDataGet(agentId) : nullptr;
    if (!data)
        LogMsg(2, "AgentView: %s of agent %u refused", what, agentId);
    return data;
}

// Null means that the agent has no view, and the caller then settles for the record or sends the
// message itself. The entry comes back already queued, so its parameters must be filled in before
// anything plays the queue.
IAgentView::EffectChar* Effect(u32 agentId, u32 code) {
    CCharView* view = CharViewFind(agentId);
    return view ? view->QueueEffect(code) : nullptr;
}

// Clears value and rate of each stat; maximum, cap and cap rate stay, so they are still there if
// the character is revived.
void ZeroStats(CCharData* data) {
    for (IAgentView::CharStat& s : data->stats) {
        s.value = 0;
        s.rate = 0;
    }
}

// Both words are cut down to the reported bits, so callers may pass a raw status and a raw
// difference.
void BroadcastStatus(u32 agentId, u32 status, u32 changed) {
    FrameBroadcastWords(UI_MSG_CHAR_STATUS_CHANGED,
                        {agentId, status & AV_CHAR_STATUS_REPORTED, changed & AV_CHAR_STATUS_REPORTED});
}

}  // namespace

void AvCharSetLevel(u32 agentId, u32 level) {
    CCharData* data = ServerRecord(agentId, "level");
    if (!data)
        return;
    data->level = (u8)level;
    // With a view the message is not sent here, since the change is still waiting in the effect
    // queue. Without one nothing will show it later, so it is announced at once.
    if (IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_LEVEL))
        e->p[0].u = level & 0xFF;
    else
        FrameBroadcastWords(UI_MSG_CHAR_LEVEL_CHANGED, {agentId, level & 0xFF});
}

void AvCharSetStatMax(u32 agentId, u32 stat, u32 max) {
    CCharData* data = ServerRecord(agentId, "stat maximum");
    if (!data || !KnownStat(agentId, stat))
        return;
    // Queued before the record is changed, because the result also tells whether there is a view.
    // Without one only the maximum is stored and the adjustments below are skipped.
    IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_STAT_MAX);
    if (!e) {
        data->stats[stat].max = max;
        return;
    }
    // A dead character's maximum is stored directly, bypassing SetMax, so its stats are left as
    // the status change set them.
    if (data->Dead())
        data->stats[stat].max = max;
    else
        data->stats[stat].SetMax(max);
    // Comes after the maximum is set so that the value ends at 1.0 whatever SetMax made of it.
    if (AvMapGetKind() == MAP_KIND_OUTPOST)
        data->stats[stat].value = 1.0f;
    // A view that shows no maximum yet takes it at once (the bar needs it for its numbers).
    CCharView* view = CharViewFind(agentId);
    // The view cannot be null here: an effect was queued above, which needs one.
    if (!view->m_dataVisible.stats[stat].max)
        view->m_dataVisible.stats[stat].max = max;
    e->p[0].u = stat;
    e->p[1].u = max;
}

void AvCharSetStatRate(u32 agentId, u32 stat, f32 rate) {
    CCharData* data = ServerRecord(agentId, "stat rate");
    if (!data || !KnownStat(agentId, stat) || !Finite(agentId, "stat rate", rate))
        return;
    // The record takes the rate at once; a view learns of it through the effect. Without a view
    // nothing more happens and no message is sent.
    data->stats[stat].rate = rate;
    if (IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_STAT_RATE)) {
        e->p[0].u = stat;
        e->p[1].f = rate;
    }
}

void AvCharSetStatCap(u32 agentId, u32 stat, f32 cap, f32 capRate) {
    CCharData* data = ServerRecord(agentId, "stat cap");
    // Cap and cap rate are both checked before either is written, so a bad rate does not leave a
    // new cap paired with the old rate.
    if (!data || !KnownStat(agentId, stat) || !Finite(agentId, "stat cap", cap) ||
        !Finite(agentId, "stat cap rate", capRate))
        return;
    data->stats[stat].cap = cap;
    data->stats[stat].capRate = capRate;
    if (IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_STAT_CAP)) {
        e->p[0].u = stat;
        e->p[1].f = cap;
        e->p[2].f = capRate;
    }
}

void AvCharApplyStatChange(u32 agentId, u32 source, u32 stat, f32 amount, u32 skillId, u32 flags) {
    CCharData* data = ServerRecord(agentId, "stat change");
    if (!data || !KnownStat(agentId, stat) || !Finite(agentId, "stat change", amount))
        return;
    CCharView* view = CharViewFind(agentId);
    f32 applied = 0;
    // Flag bit 0x1 matters only without a view: it then leaves the record unchanged. With a view
    // the change is made whatever the flag says.
    if (view || !(flags & 0x1))
        applied = data->stats[stat].Add(amount);
    if (!view)
        return;
    IAgentView::EffectChar* e = view->QueueEffect(AV_CHAR_EFFECT_STAT_CHANGE);
    e->p[0].u = source;
    e->p[1].u = stat;
    // The effect carries both the amount asked for and what Add returned for it, as the two may
    // differ.
    e->p[2].f = amount;
    e->p[3].f = applied;
    e->p[4].u = skillId;
    e->p[5].u = flags;
}

void AvCharApplyDamage(u32 agentId, u32 source, f32 amount, u32 skillId, u32 flags) {
    CCharData* data = ServerRecord(agentId, "damage");
    if (!data || !Finite(agentId, "damage", amount))
        return;
    // Damage takes health: a positive amount is a gain only when the server flags it so.
    if (amount > 0 && !(flags & AV_CHAR_DAMAGE_NO_CHANGE)) {
        LogMsg(2, "AgentView: agent %u: positive damage %g taken as 0", agentId, amount);
        amount = 0;
    }
    f32 applied = 0;
    if (!(flags & AV_CHAR_DAMAGE_NO_CHANGE))
        applied = data->stats[AV_CHAR_STAT_HEALTH].Add(amount);
    if (IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_DAMAGE)) {
        e->p[0].u = source;
        e->p[1].f = amount;
        e->p[2].f = applied;
        e->p[3].u = skillId;
        e->p[4].u = flags;
    }
}

void AvCharAddEnergy(u32 agentId, u32 stat, f32 amount) {
    CCharData* data = ServerRecord(agentId, "energy");
    if (!data || !Finite(agentId, "energy", amount))
        return;
    // The stat is a parameter, but only energy is accepted; the record is therefore indexed with
    // the constant below.
    if (stat != AV_CHAR_STAT_ENERGY) {
        LogMsg(2, "AgentView: agent %u: energy added to stat %u refused", agentId, stat);
        return;
    }
    data->stats[AV_CHAR_STAT_ENERGY].Add(amount);
    if (IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_ADD_ENERGY)) {
        e->p[0].u = stat;
        e->p[1].f = amount;
    }
}

// Sets the whole status as a state rather than as an event: the stats are zeroed whenever the dead
// bit is set, even if it was set before. AvCharChangeStatus does so only when the bit newly
// appears.
void AvCharSetStatus(u32 agentId, u32 status) {
    CCharData* data = ServerRecord(agentId, "status");
    if (!data)
        return;
    data->status = status;
    if (data->Dead())
        ZeroStats(data);
    CCharView* view = CharViewFind(agentId);
    if (!view) {
        // No old status is compared here, so every reported bit is announced as changed.
        BroadcastStatus(agentId, status, AV_CHAR_STATUS_REPORTED);
        return;
    }
    view->QueueEffect(AV_CHAR_EFFECT_SET_STATUS)->p[0].u = status;
    // The view's dead flag and tilt follow at once, ahead of the queued effect, and are also
    // undone at once when the bit is clear.
    const bool dead = status & AV_CHAR_STATUS_DEAD;
    if (dead)
        view->m_viewFlags |= CCharView::VIEW_DEAD;
    else
        view->m_viewFlags &= ~CCharView::VIEW_DEAD;
    view->SetTilt(dead);
}

void AvCharChangeStatus(u32 agentId, u32 status) {
    CCharData* data = ServerRecord(agentId, "status");
    if (!data)
        return;
    const u32 old = data->status;
    data->status = status;
    // status & ~old leaves only the bits that have just been set. A character dead before and
    // after keeps its stats; one that dies now has values and rates cleared.
    if ((status & ~old) & AV_CHAR_STATUS_DEAD)
        ZeroStats(data);
    if (CCharView* view = CharViewFind(agentId))
        view->QueueEffect(AV_CHAR_EFFECT_CHANGE_STATUS)->p[0].u = status;
    else if ((status ^ old) & AV_CHAR_STATUS_REPORTED)
        BroadcastStatus(agentId, status, status ^ old);
}

void AvCharSetTag(u32 agentId, u32 tag) {
    CCharView* view = CharViewFind(agentId);
    if (!view)
        return;
    // Tags still waiting are dropped in both cases, so the latest call wins. Without this an older
    // queued tag could be shown after the clearing below, which does not go through the queue.
    view->DropEffects(AV_CHAR_EFFECT_TAG);
    if (tag) {
        view->QueueEffect(AV_CHAR_EFFECT_TAG)->p[0].u = tag;
        return;
    }
    view->m_tag = 0;
    FrameBroadcastWords(UI_MSG_CHAR_TAG_CHANGED, {agentId, 0});
}

// The category lives only in the view: without one the call does nothing, and AvCharGetCategory
// goes on answering with its default.
void AvCharSetCategory(u32 agentId, u32 category) {
    if (IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_CATEGORY))
        e->p[0].u = category;
}

void AvCharQueueCameraShake(u32 agentId) {
    Effect(agentId, AV_CHAR_EFFECT_CAMERA_SHAKE);
}

void AvCharSetAttackTiming(u32 agentId, f32 interval, f32 modifier) {
    CCharView* view = CharViewFind(agentId);
    // The server's pair: an attack divides by neither, so zero and non-finite values are refused.
    if (!view || interval == 0 || modifier == 0 || !std::isfinite(interval) || !std::isfinite(modifier)) {
        LogMsg(2, "AgentView: attack timing %g, %g of agent %u refused", interval, modifier, agentId);
        return;
    }
    // Interval and modifier are accepted or refused together, so the stored pair always comes from
    // one call. A refused call leaves the previous pair in force.
    view->m_attackInterval = interval;
    view->m_attackModifier = modifier;
}

// ---- Queued actions ----

namespace {

// The action of the code at the tail of the agent's view's queue; null without a view.
IAgentView::ActionChar* Queue(u32 agentId, u32 code) {
    CCharView* view = CharViewFind(agentId);
    return view ? view->QueueAction(code) : nullptr;
}

}  // namespace

// This entry and the next eight queue an action without parameters, so they ignore the result and
// do nothing for an agent without a view.
void AvCharQueueStrikeBegin(u32 agentId) {
    Queue(agentId, AV_CHAR_ACTION_STRIKE_BEGIN);
}

void AvCharQueueStrikeBeginAlt(u32 agentId) {
    Queue(agentId, AV_CHAR_ACTION_STRIKE_BEGIN_ALT);
}

void AvCharQueueAttackStop(u32 agentId) {
    Queue(agentId, AV_CHAR_ACTION_ATTACK_STOP);
}

void AvCharQueueSkillStrike(u32 agentId) {
    Queue(agentId, AV_CHAR_ACTION_SKILL_STRIKE);
}

void AvCharQueueSkillStrikeAlt(u32 agentId) {
    Queue(agentId, AV_CHAR_ACTION_SKILL_STRIKE_ALT);
}

void AvCharQueueSkillAttackStop(u32 agentId) {
    Queue(agentId, AV_CHAR_ACTION_SKILL_ATTACK_STOP);
}

void AvCharQueueSkillRelease(u32 agentId) {
    Queue(agentId, AV_CHAR_ACTION_SKILL_RELEASE);
}

void AvCharQueueSkillCastStop(u32 agentId) {
    Queue(agentId, AV_CHAR_ACTION_SKILL_CAST_STOP);
}

void AvCharQueueCompositeNotify(u32 agentId) {
    Queue(agentId, AV_CHAR_ACTION_COMPOSITE_NOTIFY);
}

void AvCharQueueSkillTime(u32 agentId, f32 seconds) {
    // Zero seconds are accepted; negative and non-finite times are refused before the queue is
    // touched.
    if (!std::isfinite(seconds) || seconds < 0) {
        LogMsg(2, "AgentView: agent %u: skill time %g refused", agentId, seconds);
        return;
    }
    if (IAgentView::ActionChar* a = Queue(agentId, AV_CHAR_ACTION_SKILL_TIME))
        a->p[0].f = seconds;
}

void AvCharQueueEquip(u32 agentId, u32 slot, u32 itemId) {
    // This test lets the result of Queue be used below without a null check; the plain action
    // entries skip the agent silently instead of logging it.
    if (!CharViewFind(agentId)) {
        LogMsg(2, "AgentView: equipment of agent %u without a view refused", agentId);
        return;
    }
    IAgentView::ActionChar* a = Queue(agentId, AV_CHAR_ACTION_EQUIP);
    a->p[0].u = slot;
    a->p[1].u = itemId;
}

void AvCharQueueUnequip(u32 agentId, u32 slot) {
    if (!CharViewFind(agentId)) {
        LogMsg(2, "AgentView: equipment of agent %u without a view refused", agentId);
        return;
    }
    Queue(agentId, AV_CHAR_ACTION_UNEQUIP)->p[0].u = slot;
}

void AvCharSetWeaponSet(u32 agentId, bool holstered) {
    if (!CharViewFind(agentId))
        return;
    // Slots 0 and 1 only. Holstering queues an unequip for both whatever they hold. Drawing queues
    // an equip from the agent's properties, and a slot whose property is 0 is left as it is, not
    // emptied.
    for (u32 slot = 0; slot < 2; ++slot) {
        if (holstered)
            AvCharQueueUnequip(agentId, slot);
        else if (const u32 item = CharCliAgentGetProp(agentId, slot))
            AvCharQueueEquip(agentId, slot, item);
    }
}

// The agent only decides whether the call counts: CharSetLongAttack receives no agent, so nothing
// ties the setting to this one.
void AvCharSetLongAttack(u32 agentId) {
    if (CharViewFind(agentId))
        IAgentView::CharSetLongAttack();
}

// The variant goes into p[2] and p[1] is not written here. Slot numbers are fixed per action code,
// so changing one means changing the code that reads it as well.
void AvCharQueueAttack(u32 agentId, u32 target, u32 variant) {
    if (IAgentView::ActionChar* a = Queue(agentId, AV_CHAR_ACTION_ATTACK)) {
        a->p[0].u = target;
        a->p[2].u = variant;
    }
}

void AvCharQueueEmote(u32 agentId, u32 seqId, u32 options, u32 variant) {
    if (IAgentView::ActionChar* a = Queue(agentId, AV_CHAR_ACTION_EMOTE)) {
        a->p[0].u = seqId;
        a->p[1].u = options;
        a->p[2].u = variant;
    }
}

namespace {

void QueueWithLevel(u32 agentId, u32 code, u32 value, u32 level) {
    if (IAgentView::ActionChar* a = Queue(agentId, code)) {
        a->p[0].u = value;
        a->p[1].u = level;
    }
}

}  // namespace

void AvCharQueueCheer(u32 agentId, u32 value, u32 level) {
    QueueWithLevel(agentId, AV_CHAR_ACTION_CHEER, value, level);
}

void AvCharQueueSequenceA(u32 agentId, u32 seqId, u32 level) {
    QueueWithLevel(agentId, AV_CHAR_ACTION_SEQUENCE_A, seqId, level);
}

void AvCharQueueSequenceB(u32 agentId, u32 seqId, u32 level) {
    QueueWithLevel(agentId, AV_CHAR_ACTION_SEQUENCE_B, seqId, level);
}

void AvCharQueuePickUp(u32 agentId, u32 value) {
    if (IAgentView::ActionChar* a = Queue(agentId, AV_CHAR_ACTION_PICK_UP))
        a->p[0].u = value;
}

void AvCharQueueSkillAttack(u32 agentId, u32 target, u32 skillId) {
    if (IAgentView::ActionChar* a = Queue(agentId, AV_CHAR_ACTION_SKILL_ATTACK)) {
        a->p[0].u = target;
        a->p[2].u = skillId;
    }
}

// The skill goes into p[1] here but into p[2] for a skill attack; the two layouts must not be
// mixed up.
void AvCharQueueSkillCast(u32 agentId, u32 target, u32 skillId) {
    if (IAgentView::ActionChar* a = Queue(agentId, AV_CHAR_ACTION_SKILL_CAST)) {
        a->p[0].u = target;
        a->p[1].u = skillId;
    }
}

void AvCharSetLipSync(u32 agentId, HSound sound) {
    if (CCharView* view = CharViewFind(agentId))
        view->SetLipSyncSound(sound);
}

void AvCharStopLipSync(u32 agentId) {
    if (CCharView* view = CharViewFind(agentId))
        view->StopLipSync();
}

// Acts on the view at once instead of queueing an action. 0 is returned when there is no view.
i32 AvCharPlaySequence(u32 agentId, u32 seqId, bool loop, u32 variant) {
    CCharView* view = CharViewFind(agentId);
    return view ? view->PlayScripted(seqId, loop, variant) : 0;
}

void AvCharStopSequence(u32 agentId) {
    if (CCharView* view = CharViewFind(agentId))
        view->StopScripted();
}

// ---- Effects shown in order with the actions ----

void AvCharSetAura(u32 agentId, u32 auraId, u32 on) {
    // The table limit is tested before the view is looked up, so a bad id is logged even for an
    // agent that has no view.
    if (auraId >= CONST_AURAS) {
        LogMsg(2, "AgentView: agent %u: aura %u past the table refused", agentId, auraId);
        return;
    }
    if (IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_AURA)) {
        e->p[0].u = auraId;
        e->p[1].u = on;
    }
}

void AvCharShowNumberText(u32 agentId, u32 number) {
    if (IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_NUMBER_TEXT))
        e->p[0].u = number;
}

void AvCharShowColoredNumberText(u32 agentId, u32 colourKind, u32 number) {
    if (IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_COLOURED_NUMBER_TEXT)) {
        e->p[0].u = colourKind;
        e->p[1].u = number;
    }
}

void AvCharShowEngagement(u32 agentId, u32 otherAgent, u32 kind) {
    if (IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_ENGAGEMENT)) {
        e->p[0].u = otherAgent;
        e->p[1].u = kind;
    }
}

void AvCharStartEffectOnChar(u32 agentId, u32 targetAgent, u32 effectId) {
    if (effectId >= CONST_EFFECTS) {
        LogMsg(2, "AgentView: agent %u: effect %u past the table refused", agentId, effectId);
        return;
    }
    if (IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_ON_CHAR)) {
        e->p[0].u = targetAgent;
        e->p[1].u = effectId;
    }
}

void AvCharStartEffectAtPoint(const f32 point[2], u32 plane, u32 agentId, u32 effectId, u32 lifetime, u32 tint) {
    // The effect belongs to a place and not to a character, so it is queued on the shared null
    // view and the agent travels as a parameter. While there is no null view the call is dropped
    // without a log line.
    CCharView* view = IAgentView::CharNullView();
    if (!view)
        return;
    if (effectId >= CONST_EFFECTS || !std::isfinite(point[0]) || !std::isfinite(point[1])) {
        LogMsg(2, "AgentView: effect %u at a point refused", effectId);
        return;
    }
    IAgentView::EffectChar* e = view->QueueEffect(AV_CHAR_EFFECT_AT_POINT);
    e->p[0].u = agentId;
    e->p[1].u = effectId;
    e->p[2].f = point[0];
    e->p[3].f = point[1];
    e->p[4].u = plane & 0xFFFF;
    // Lifetime fills the low byte and tint the next one. Each is capped at 255 rather than masked,
    // so a large lifetime cannot spill into the tint: lifetime 300 and tint 2 give 255 | 512 =
    // 767.
    e->p[5].u = std::min(lifetime, 255u) | (std::min(tint, 255u) << 8);
    // No view waits for the null view's effects: unless an action holds it, it plays now.
    view->PlayEffects(nullptr, false);
}

void AvCharShowNumber(u32 agentId, u32 a, u32 b) {
    if (IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_NUMBER)) {
        e->p[0].u = a;
        e->p[1].u = b;
    }
}

// A zero time is accepted. The knock-down exists only as an effect on the view, and the record is
// not changed.
void AvCharKnockDown(u32 agentId, f32 seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        LogMsg(2, "AgentView: agent %u: knock-down of %g s refused", agentId, seconds);
        return;
    }
    if (IAgentView::EffectChar* e = Effect(agentId, AV_CHAR_EFFECT_KNOCK_DOWN))
        e->p[0].f = seconds;
}
