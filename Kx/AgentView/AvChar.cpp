// The character records and views: the record per agent id and its stats, the view's
// construction and destruction, its label colour and name, its answers to query masks and rays,
// its life-state flags, its fade, the fill of its health bar, and the module's start and stop.
#include "Kx/AgentView/AvChar.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/BlockPool.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Deploy.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Text/Text.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvMap.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvSelect.h"
#include "Kx/AgentView/AvTrail.h"
#include "Kx/AgentView/AvUtil.h"
#include "Kx/Char/CharData.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/Programmer/ConstColor.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Party/Party.h"
#include "Kx/UiMsg/UiMsg.h"

namespace IAgentView {

namespace {

// Words of the character client's description block of a character.
constexpr u32 DESC_APPEARANCE = 3;
// These are indexes of 32-bit words, not byte offsets: RecordWord(DESC_FLAGS) reads record[4].
constexpr u32 DESC_FLAGS = 4;
constexpr u32 DESC_PROFESSION = 5;
constexpr u32 DESC_LEVEL = 7;
constexpr u32 APPEARANCE_SLOT_FORM = 6;

// Flags of the description block read by the view.
constexpr u32 RECORD_RESURRECTABLE = 0x8;
constexpr u32 RECORD_HENCHMAN = 0x10;
constexpr u32 RECORD_HERO = 0x20;
// A mask of several flags, 0x2000 together with the hero and henchman bits; Professions needs just
// one of them set.
constexpr u32 RECORD_CREATURE_PROFESSION = 0x2030;
constexpr u32 RECORD_UNTARGETABLE = 0x10000;

constexpr u32 MAP_FLAG_TEAM_COLOURS = 0x40000;
constexpr u32 MAP_KIND_OUTPOST = 0;
constexpr u32 MAP_KIND_GAME = 1;

// Label colours (ARGB).
constexpr u32 COLOUR_DEAD = 0xFFA0A0A0;
constexpr u32 COLOUR_HOSTILE = 0xFFFF0000;
constexpr u32 COLOUR_NEUTRAL = 0xFFA0FF00;
constexpr u32 COLOUR_FRIEND = 0xFF00FF00;
constexpr u32 COLOUR_SELF = 0xFF40FF40;
constexpr u32 COLOUR_PLAYER_LINKED = 0xFF9BBEFF;
constexpr u32 COLOUR_PLAYER = 0xFF6060FF;
constexpr u32 ALPHA_TARGET_CIRCLE = 192;
constexpr u32 ALPHA_HOVER_CIRCLE = 96;
constexpr u32 ALPHA_DIM = 192;

constexpr u32 CATEGORY_HOSTILE = 3;
constexpr u32 CATEGORY_NEUTRAL = 6;

// Names: with a guild tag, in an outpost for the own guild, for a ranked guild; a dead creature.
constexpr TextId TEXT_NAME_WITH_TAG = 2067;
constexpr TextId TEXT_NAME_OWN_GUILD = 2068;
constexpr TextId TEXT_NAME_RANKED_GUILD = 32577;
constexpr TextId TEXT_NAME_DEAD = 2027;
constexpr u32 PARAM_TAG = TEXT_PARAM_LITERAL1 + 1;

// Query-mask bits.
constexpr u32 MASK_PLAYERS = 0x100;
constexpr u32 MASK_HENCHMEN = 0x20;
constexpr u32 MASK_NPC_MARKER = 0x4;
constexpr u32 MASK_DEAD_SPENT = 0x20000;
constexpr u32 MASK_NOT_FOCUS = 0x2000000;
constexpr u32 MASK_DEAD_PENALTY = 0x4000000;
constexpr u32 MASK_NEUTRAL_PENALTY = 0x8000000;
constexpr u32 STATUS_SPENT = 0x4;
constexpr u32 STATUS_MARKED = 0x200;
constexpr u32 STATUS_SITTING = 0x1000;
// The model effect of status 0x4 and the model status 0x200 attaches.
constexpr u32 MODEL_EFFECT_STATUS = 3;
constexpr u32 FILE_STATUS_MARK = 195371;
// Per category 1..6: its bit of the type tag, the mask bit that excludes it dead and alive.
constexpr u32 CATEGORY_TAG_BIT[6] = {0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
// Indexed by category - 1, like the tag table above: category 3 is excluded dead by 0x2000 and
// alive by 0x100000. The tag bits leave out 0x4 and 0x20, which QueryMask tests on their own for
// NPC markers and henchmen.
constexpr u32 CATEGORY_DEAD_BIT[6] = {0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000};
constexpr u32 CATEGORY_ALIVE_BIT[6] = {0x40000, 0x80000, 0x100000, 0x200000, 0x400000, 0x800000};

// The pick's span of a standing and of a lying character, as fractions of its height.
constexpr f32 PICK_STANDING_TOP = 0.8f;
// Used twice: a standing character's span begins this far above the ground, and a lying one's
// reaches up to it.
constexpr f32 PICK_FOOT = 0.2f;

// The bar is built again when its fill moved this much (or reached 0 or 1).
constexpr f32 BAR_FILL_STEP = 0.005f;

// With one of these bits set, UpdateMarkerFill looks after the bar even at full health.
constexpr u32 MARKED_BITS = AV_FLAG_HIGHLIGHT | AV_FLAG_TARGET | AV_FLAG_MARKED;

f32 Clamp01(f32 value) {
    return std::clamp(value, 0.0f, 1.0f);
}

// Alpha is kept, and each colour channel is scaled with the fraction cut off: 0xFF at 3/4 is 765 /
// 4 = 191, or 0xBF.
u32 ScaleRgb(u32 argb, u32 numerator, u32 denominator) {
    u32 out = argb & 0xFF000000;
    for (u32 shift = 0; shift < 24; shift += 8)
        out |= (((argb >> shift) & 0xFF) * numerator / denominator) << shift;
    return out;
}

u32 WithAlpha(u32 argb, u32 alpha) {
    return (argb & 0x00FFFFFF) | (alpha << 24);
}

// The array holds pointers into the pool, so a view's m_data stays valid when the array grows. An
// id without a record has a null entry. Records live until AvCharShutdown, beyond the views that
// use them.
struct CharModule {
    TArray<CCharData*> records;  // by agent id
    CBlockPool recordPool;
    CCharView* nullView = nullptr;
};

CharModule& Module() {
    static CharModule s_module;
    return s_module;
}

// Built in place in pool memory, so a record goes back through BlockPoolFree with the same size,
// never through delete.
CCharData* NewRecord() {
    void* block = BlockPoolAlloc(&Module().recordPool, sizeof(CCharData), "IAgentView::CCharData");
    return new (block) CCharData();
}

}  // namespace

// ---- Stats ----

f32 CharStat::Displayed() const {
    // A cap below the value limits what is shown without changing the value: value 0.9 with cap
    // 0.6 shows 0.6.
    return Clamp01(std::min(cap, value));
}

void CharStat::Advance(f32 seconds) {
    if (rate != 0)
        value = Clamp01(value + rate * seconds);
    if (capRate != 0)
        cap = Clamp01(cap + capRate * seconds);
}

void CharStat::SetMax(u32 newMax) {
    // Returning here also keeps the divisions by the new maximum below away from zero.
    if (!newMax) {
        *this = CharStat{0, 0, 1, 1, 0};
        return;
    }
    // With no old maximum there are no points to convert, so the fraction and the rates stand as
    // they are.
    if (max) {
        const f32 m = (f32)newMax, o = (f32)max;
        // The change of maximum is added as points, not as a proportion. At 0.5 of 100, a new
        // maximum of 120 gives (50 + 20) / 120, about 0.58; at 1.0 it gives (100 + 20) / 120 and
        // stays full.
        f32 gain = m - o;
        if (gain > 0)
            gain = std::min(gain, m - o * value);
        value = (o * value + gain) / m;
        // Rescaled to keep the same points per second: 0.02 of 100 is 2 points, which is about
        // 0.0167 of 120.
        rate *= o / m;
        capRate *= o / m;
    }
    max = newMax;
}

// The amount is added to the capped value, and the result is the change that really took place:
// 0.95 plus 0.2 with a cap of 1 stores 1 and returns 0.05.
f32 CharStat::Add(f32 amount) {
    const f32 before = value;
    value = Clamp01(std::min(cap, value) + amount);
    return value - before;
}

// ---- Records ----

CCharData* CharDataGet(u32 agentId) {
    CharModule& m = Module();
    // The limit is checked only when the array has to grow, so a wild id cannot claim a huge
    // array. With 10 entries, id 40 grows it to 41 and clears entries 10 to 40, since the test
    // below takes a null entry as "no record yet". Callers must expect null past the limit.
    if (agentId >= m.records.Count()) {
        if (agentId > DeployGetU32("agent.maxId")) {
            LogMsg(2, "AgentView: character record for agent %u refused: past the agent limit", agentId);
            return nullptr;
        }
        const u32 old = m.records.Count();
        m.records.SetCount(agentId + 1);
        for (u32 i = old; i <= agentId; ++i)
            m.records[i] = nullptr;
    }
    if (!m.records[agentId])
        m.records[agentId] = NewRecord();
    return m.records[agentId];
}

// Never makes a record: an id past the array and an empty entry both give null.
CCharData* CharDataFind(u32 agentId) {
    const CharModule& m = Module();
    return agentId < m.records.Count() ? m.records[agentId] : nullptr;
}

// Runs over the records whether or not their agents have a view, so an agent's stats are current
// when its view is made.
void CharDataAdvanceAll(f32 elapsed) {
    CharModule& m = Module();
    for (u32 i = 0; i < m.records.Count(); ++i)
        if (CCharData* data = m.records[i])
            for (CharStat& stat : data->stats)
                stat.Advance(elapsed);
}

AvCharStat CharDataQuery(const CCharData* data, u32 stat) {
    if (!data)
        return {1.0f, 0, 0, 0, 0};
    const CharStat& s = data->stats[stat];
    // The dead show an empty bar that does not move, whatever the record holds, but keep their
    // maximum, cap and status.
    if (data->Dead())
        return {0, s.max, 0, std::max(s.cap, 0.0f), data->status};
    return {s.Displayed(), s.max, s.rate, std::max(s.cap, 0.0f), data->status};
}

// ---- The view ----

CCharView::CCharView(u32 agentId, u32 charId, u32 category, u32 playerId)
    : CAgentView(agentId, AV_TYPE_CHAR), m_charId(charId), m_playerId(playerId), m_category(category) {
    // Agent 0 is the null view that AvCharInit makes. It gets no body and no record, so m_data
    // must not be used for it; the destructor stops early for the same reason.
    if (!agentId)
        return;
    // Player id 0 means no player, so it is ruled out before the comparison.
    if (playerId && playerId == AvProcs().missionGetPlayerId())
        m_viewFlags |= VIEW_SELF;
    // The body comes first because the status effect, tilt and idle animation below work on the
    // model.
    AvProcs().charBuildComposite(this);
    if (CharDataAppearanceUnpack(APPEARANCE_SLOT_FORM, RecordWord(DESC_APPEARANCE)) == 1)
        m_viewFlags |= VIEW_APPEARANCE_FLAG;
    // Views are made for the agent engine's agents, whose ids lie within its limit.
    m_data = CharDataGet(agentId);
    ASSERTMSG(m_data, "m_data");
    // Level 255 marks a record whose level was never set. It is then taken from the character's
    // description; a level set before the view existed is kept.
    if (m_data->level == 255)
        m_data->level = (u8)RecordWord(DESC_LEVEL);
    // From here there are two copies: m_data takes changes at once, while m_dataVisible is what
    // the view shows and can lag behind until an effect has played. The copy follows the level fix
    // so that both start equal.
    m_dataVisible = *m_data;
    RestartFidget();
    if ((m_dataVisible.status & STATUS_SPENT) && m_model)
        ModelAddEffect(m_model, MODEL_EFFECT_STATUS);
    if (m_dataVisible.Dead()) {
        m_viewFlags |= VIEW_DEAD;
        SetTilt(true);
    }
    if (m_dataVisible.status & STATUS_SITTING)
        SetPose();
    else
        ChooseAndPlay(ChooseIdle());
    if (m_dataVisible.status & STATUS_MARKED)
        AddLink(AV_CHAR_LINK_STATUS, 0, FILE_STATUS_MARK, 1.0f, AV_CHAR_LINK_ONCE | AV_CHAR_LINK_UNLOADED);
    // The new view has no ally flag yet, so this call decides it for the first time.
    UpdateAlly();
}

CCharView::~CCharView() {
    StopLipSync();
    // Each of these loops reads the head again, so they rely on the free or cancel call taking the
    // entry off its list.
    while (EffectChar* e = m_effectQueue.Head())
        EffectCharFree(e);
    while (ActionChar* a = m_actionQueue.Head())
        CharActionFree(a);
    while (ActionChar* a = m_actionSidelineQueue.Head())
        CharActionFree(a);
    while (CTrigger* t = m_triggerList.Head())
        AvTriggerCancel(t);
    // The null view owns no record, and the next step writes through m_data.
    if (!m_agentId)
        return;
    // A view that was no ally leaves nothing behind for the next one.
    if (!(m_viewFlags & VIEW_ALLY))
        *m_data = CCharData{};
    if (IsPlayer() && (m_animFlags & CHAR_ANIM_FLAG_EMOTE))
        AvProcs().musicDropCue(m_agentId);
    // A view in combat holds a reference on the manager's alert only while it is also an ally, so
    // only then is one given back. UpdateAlly keeps the same balance when the ally flag changes.
    if (m_viewFlags & VIEW_COMBAT) {
        m_viewFlags &= ~VIEW_COMBAT;
        if (m_viewFlags & VIEW_ALLY)
            AvManagerAlertRelease();
    }
    if (m_viewFlags & VIEW_DANCER) {
        // The animation is cleared first so that EndEmoteProps finds no emote still playing.
        m_animation = CHAR_ANIM_NONE;
        EndEmoteProps();
    }
    if (m_viewFlags & VIEW_REPORT_REMOVE)
        FrameBroadcast(UI_MSG_CHAR_VIEW_REMOVED, m_agentId, 0);
    AvProcs().charReleaseComposite(this);
}

u32 CCharView::RecordWord(u32 word) const {
    // Fetched anew at each call, so a changed description is seen at once. A view without a
    // character or record reads 0, that is, no flags set.
    const u32* record = m_charId ? CharCliCharGetRecord(m_charId) : nullptr;
    return record ? record[word] : 0;
}

u32 CCharView::RecordFlags() const {
    return RecordWord(DESC_FLAGS);
}

void CCharView::Professions(u32* primary, u32* secondary) const {
    *primary = m_dataVisible.primary;
    *secondary = m_dataVisible.secondary;
    // Only a missing primary profession is filled in, from the low byte of the description word;
    // the secondary stays as the record has it.
    if (!*primary && (RecordFlags() & RECORD_CREATURE_PROFESSION))
        *primary = RecordWord(DESC_PROFESSION) & 0xFF;
}

u32 CCharView::LabelColour(bool light) const {
    const bool dead = m_viewFlags & VIEW_DEAD;
    u32 base = COLOUR_FRIEND;
    if (dead)
        base = COLOUR_DEAD;
    else if (m_category == CATEGORY_HOSTILE)
        base = COLOUR_HOSTILE;
    else if (m_category == CATEGORY_NEUTRAL)
        base = COLOUR_NEUTRAL;
    const u32 kind = AvMapGetKind();
    // Players in an outpost return from this branch, so neither death nor category colours their
    // labels there.
    if (IsPlayer() && kind == MAP_KIND_OUTPOST) {
        if (m_viewFlags & VIEW_SELF)
            return COLOUR_SELF;
        CharCliPlayerLinks links;
        CharCliPlayerGetLinkList(m_playerId, &links);
        return links.value <= 1 ? COLOUR_PLAYER_LINKED : COLOUR_PLAYER;
    }
    if (kind == MAP_KIND_GAME && (AvMapGetFlags() & MAP_FLAG_TEAM_COLOURS)) {
        // A team's colour wins over the category's, and a dead member keeps it at three quarters
        // of the brightness. A hostile without a team colour gets the grey of the dead when there
        // are two or more teams.
        if (const u32 team = m_dataVisible.team) {
            const u32 colour = light ? ConstColorGetTeamArgbLight(team) : ConstColorGetTeamArgb(team);
            return dead ? ScaleRgb(colour, 3, 4) : colour;
        }
        if (m_category == CATEGORY_HOSTILE && AvProcs().missionGetTeamCount() >= 2)
            return COLOUR_DEAD;
    }
    return base;
}

// Null covers both an agent without a name and a name that fails validation; only the second is
// logged. Callers can hand any other result to the text encoder.
const char16_t* CharName(u32 agentId) {
    const char16_t* name = CharCliAgentGetName(agentId);
    if (!name || TextValidateCoded(name))
        return name;
    LogMsg(2, "AgentView: agent %u: its name is no coded text", agentId);
    return nullptr;
}

const char16_t* CCharView::DisplayName() const {
    const char16_t* name = CharName(m_agentId);
    if (!name)
        return nullptr;
    if (IsPlayer()) {
        const u32 guild = m_data ? m_data->guild : 0;
        const char16_t* tag = guild ? GuildCliGetTag(guild) : nullptr;
        // The own character under a controlled name goes without its guild tag, as does a player
        // whose guild has none.
        const bool ownControlled = (m_viewFlags & VIEW_SELF) && CharCliGetControlledName();
        if (!tag || !*tag || ownControlled)
            return name;
        TextId id = TEXT_NAME_WITH_TAG;
        if (AvMapGetKind() == MAP_KIND_OUTPOST) {
            // The own guild is tested first, so its members get that form even when the ranked
            // test would also hold.
            if (guild == GuildCliGetOwnRecord())
                id = TEXT_NAME_OWN_GUILD;
            else if (GuildCliIsAllianceMember(guild) && GuildCliGetEntryValue(guild) > 1)
                id = TEXT_NAME_RANKED_GUILD;
        }
        return TextEncode(id, TEXT_PARAM_SEGMENT1, name, PARAM_TAG, tag, 0);
    }
    if (m_viewFlags & VIEW_DEAD)
        return TextEncode(TEXT_NAME_DEAD, TEXT_PARAM_SEGMENT1, name, 0);
    return name;
}

void CCharView::Describe(u32 selected, AvSelectLook* out) {
    out->colour = WithAlpha(LabelColour(false), selected ? ALPHA_TARGET_CIRCLE : ALPHA_HOVER_CIRCLE);
    out->art = (AvMapGetFlags() & MAP_FLAG_TEAM_COLOURS) && m_category == CATEGORY_HOSTILE ? SELECT_ART_DASHED
                                                                                          : SELECT_ART_DOUBLE_RING;
}

void CCharView::GetLabels(AvLabel* first, AvLabel* second) {
    const u32 colour = LabelColour(true);
    *first = {DisplayName(), 0, colour, WithAlpha(colour, ALPHA_DIM), 0};
    // A caller that wants one label passes null here; otherwise the second label is emptied so
    // that no old text remains in it.
    if (second)
        *second = {};
}

u32 CCharView::QueryMask(u32 mask, u32* penalty) {
    *penalty = 0;
    const u32 flags = RecordFlags();
    if (flags & RECORD_UNTARGETABLE)
        return 0;
    // Each of these three matches is enough by itself and skips the type and category test below.
    // The exclusions further down still apply.
    const bool direct = ((mask & MASK_PLAYERS) && IsPlayer()) || ((mask & MASK_HENCHMEN) && (flags & RECORD_HENCHMAN)) ||
                        ((mask & MASK_NPC_MARKER) && (m_viewFlags & VIEW_NPC_MARKER));
    const bool known = m_category >= 1 && m_category <= 6;
    // Without a direct match, both the view's type bit and its category's tag bit must be in the
    // mask: category 3 needs 0x8. The range check also guards the index, since category - 1 must
    // lie in 0..5.
    if (!direct && (!(mask & m_type) || !known || !(mask & CATEGORY_TAG_BIT[m_category - 1])))
        return 0;
    if (m_viewFlags & VIEW_DEAD) {
        // Among the dead, only those whose description allows resurrection can match at all.
        if (!(flags & RECORD_RESURRECTABLE))
            return 0;
        if (known && (mask & CATEGORY_DEAD_BIT[m_category - 1]))
            return 0;
        if ((mask & MASK_DEAD_SPENT) && (m_dataVisible.status & STATUS_SPENT))
            return 0;
        if (mask & MASK_DEAD_PENALTY)
            *penalty = 1;
    } else if (known && (mask & CATEGORY_ALIVE_BIT[m_category - 1])) {
        return 0;
    }
    if ((mask & MASK_NOT_FOCUS) && (m_viewFlags & VIEW_FOCUS))
        return 0;
    // The penalty is a mark, not a sum: a dead neutral that meets both penalty bits still answers
    // 1.
    if ((mask & MASK_NEUTRAL_PENALTY) && m_category == CATEGORY_NEUTRAL)
        *penalty = 1;
    return 1;
}

bool CCharView::PickTest(const f32 origin[3], const f32 direction[3], f32* distance) {
    if (!m_alpha)
        return false;
    // Up is towards smaller z. With the feet at z 0 and height 100, a standing character is tested
    // from -80 to -20 and a lying one from -20 to 0.
    const f32 z = m_position[2], h = Height();
    const bool lying = m_viewFlags & VIEW_DEAD;
    AvRayCylinder test{{m_position[0], m_position[1]},
                       Radius(),
                       lying ? z - PICK_FOOT * h : z - PICK_STANDING_TOP * h,
                       lying ? z : z - PICK_FOOT * h,
                       {origin[0], origin[1], origin[2]},
                       {direction[0], direction[1], direction[2]},
                       *distance};
    if (!AvUtilRayCylinder(&test))
        return false;
    *distance = test.distance;
    return true;
}

// On a game map the flag follows the party, or the character client's link for other creatures.
// Elsewhere players and henchmen are allies, and the rest keep the flag they had.
void CCharView::UpdateAlly() {
    bool ally = m_viewFlags & VIEW_ALLY;
    const u32 flags = RecordFlags();
    if (AvMapGetKind() == MAP_KIND_GAME) {
        if (IsPlayer())
            ally = PartyCliFindMemberByPlayer(0, m_playerId) != nullptr;
        else if (flags & (RECORD_HENCHMAN | RECORD_HERO))
            ally = PartyCliFindMemberByAgent(0, m_agentId) != nullptr;
        else
            ally = CharCliAgentIsLinked(m_agentId);
    } else if (IsPlayer() || (flags & RECORD_HENCHMAN)) {
        ally = true;
    }
    // Leaving when nothing changed is what keeps the alert references balanced; below this point
    // the flag really flips, so a view in combat takes or returns exactly one.
    if (ally == bool(m_viewFlags & VIEW_ALLY))
        return;
    m_viewFlags ^= VIEW_ALLY;
    if (m_viewFlags & VIEW_COMBAT) {
        if (ally)
            AvManagerAlertAddRef();
        else
            AvManagerAlertRelease();
    }
}

void CCharView::SetFocus(bool on) {
    if (on)
        m_viewFlags |= VIEW_FOCUS;
    else
        m_viewFlags &= ~VIEW_FOCUS;
}

void CCharView::SetFade(f32 target, u32 milliseconds) {
    m_fadeTarget = target;
    if (milliseconds) {
        // The rate is opacity per second: from 1 to 0 in 500 ms is -2. A duration of 0 takes the
        // other branch, which also avoids the division by zero.
        m_fadeRate = (target - m_fade) / ((f32)milliseconds / 1000.0f);
    } else {
        m_fade = target;
        m_fadeRate = 0;
    }
    const u32 opacity = (u32)(Clamp01(m_fade) * 255.0f);
    SetViewOpacity(opacity);
    // Anything short of full counts: a fade of 0.999 becomes 254 and still sets the mark.
    SetCinematicHidden(opacity < 255);
}

void CCharView::Update(f32 elapsed) {
    CAgentView::Update(elapsed);
    if (m_viewFlags & VIEW_FOCUS)
        AvManagerSetFocusPoint(m_position);
    if (m_fade != m_fadeTarget) {
        const f32 next = m_fade + m_fadeRate * elapsed;
        // Held at the target so that a long frame cannot overshoot: 0.1 at rate -2 for 0.1 s would
        // be -0.1 and stops at 0. Reaching it exactly ends the fade, since the outer test compares
        // for equality.
        m_fade = m_fadeRate >= 0 ? std::min(next, m_fadeTarget) : std::max(next, m_fadeTarget);
        // A zero rate would never close the gap, so the fade jumps to its target.
        if (m_fadeRate == 0)
            m_fade = m_fadeTarget;
        const u32 opacity = (u32)(Clamp01(m_fade) * 255.0f);
        SetViewOpacity(opacity);
        SetCinematicHidden(opacity < 255);
    }
    // The effects that wait for no action; the shown values then follow the record unless an
    // effect still waits (else the bar would drop before the hit shows).
    PlayEffects(nullptr, false);
    if (m_effectQueue.Empty())
        for (u32 i = 0; i < AV_CHAR_STATS; ++i)
            m_dataVisible.stats[i].value = std::min(m_data->stats[i].cap, m_data->stats[i].value);
    StepActions();
    // A movement animation while the character moves or turns on the spot (unless something of
    // a higher priority plays); when it stops, its idle. The own character's walk marks the
    // trail, unless the views follow someone else.
    const u32 move = m_agentId ? ChooseMovement() : CHAR_ANIM_NONE;
    if (move != CHAR_ANIM_NONE) {
        // Equal priority is enough to replace the running animation, and the movement already
        // playing is not started again.
        if (move != m_animation && CharAnimGetRow(move).priority >= Priority())
            ChooseAndPlay(move);
        if ((m_viewFlags & VIEW_SELF) && !AvManagerIsObserving())
            AvMapImageRecord(m_position[0], m_position[1]);
    } else if (m_agentId && (m_animFlags & CHAR_ANIM_FLAG_MOVING)) {
        if (IsPlayer())
            RestartFidget();
        ChooseAndPlay(ChooseIdle());
    }
    UpdateLipSync();
    EndEmoteProps();
    // The visible copy moves by its own rates, so the bar keeps gliding while a waiting effect
    // holds back the record's value. The dead are left still.
    if (!(m_viewFlags & VIEW_DEAD))
        for (CharStat& stat : m_dataVisible.stats)
            stat.Advance(elapsed);
    UpdateMarkerFill();
}

void CCharView::UpdateMarkerFill() {
    const f32 health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH].Displayed();
    // An unmarked view at full health has no need of a new bar.
    if (!(m_flags & MARKED_BITS) && !(health < 1.0f))
        return;
    const f32 fill = Clamp01(health);
    // The ends are drawn exactly even for a small move: from 0.997 to 1 is only 0.003, below the
    // step, and would otherwise leave the bar just short of full.
    const bool edge = (fill == 0.0f || fill == 1.0f) && fill != m_markerFill;
    if (std::fabs(fill - m_markerFill) >= BAR_FILL_STEP || edge) {
        m_markerFill = fill;
        AvProcs().charBuildBar(this, fill);
    }
}

bool CCharView::Animate(bool notVisible, f32 elapsed, TArray<HGrModel>* renderList) {
    UpdateFade();
    const f32 step = AnimationStep(elapsed);
    ApplySequenceChange();
    // Cleared before the early returns, so the flag stands only when this call added something to
    // draw.
    m_flags &= ~AV_FLAG_DRAWN;
    if (!m_model)
        return false;
    const u32 before = renderList->Count();
    // The model is updated even when the view is not visible, so its animation keeps its time.
    // Whether it drew is read from the growth of the list.
    ModelUpdate(m_model, step, renderList, 0);
    if (notVisible)
        return false;
    if (renderList->Count() != before)
        m_flags |= AV_FLAG_DRAWN;
    return true;
}

CCharView* CharViewFind(u32 agentId) {
    // The cast holds because the manager's character lookup gives only views of the character
    // type; null stays null.
    return static_cast<CCharView*>(AvManagerFindChar(agentId));
}

CCharView* CharNullView() {
    return Module().nullView;
}

// Agent 0 gets the null view, but another id without a view still gives null, so callers must test
// the result.
CCharView* CharViewOrNull(u32 agentId) {
    return agentId ? CharViewFind(agentId) : CharNullView();
}

void CharLog(u32 agentId, const char16_t* text) {
    if (const char16_t* name = CharName(agentId))
        AvLogNamed(2, name, u"%s", text);
    else
        AvLogf(2, u"AgentView: agent %u: %s", agentId, text);
}

}  // namespace IAgentView

using namespace IAgentView;

void AvCharInit() {
    CharModule& m = Module();
    ASSERTMSG(!m.nullView, "!s_nullView");
    // Agent 0 makes the constructor stop early, so this view needs no character, player or record.
    m.nullView = new CCharView(0, 0, 1, 0);
}

void AvCharShutdown() {
    CharModule& m = Module();
    ASSERTMSG(m.nullView, "s_nullView");
    CharActionsShutdown();
    CharDancersShutdown();
    // Deleted after the action and dancer shutdowns and before the link shutdown, so its
    // destructor runs while the links still stand.
    delete m.nullView;
    CharLinksShutdown();
    m.nullView = nullptr;
    // No view may be alive here, since a view's destructor can write its record. The blocks return
    // to the pool before the pool is destroyed, and the array is cleared so that no lookup finds a
    // freed record.
    for (u32 i = 0; i < m.records.Count(); ++i)
        if (CCharData* data = m.records[i])
            BlockPoolFree(&m.recordPool, data, sizeof(CCharData));
    m.records.Clear();
    BlockPoolDestroy(&m.recordPool, "IAgentView::CCharData");
}
