// Character actions: what the server says a character does, queued on its view and played in
// order; an action with a hit point holds the view busy on a trigger until that point, where the
// effects reported with it are shown. A late queue catches up, a view busy too long lets go, a
// flush plays or drops everything. The timed triggers of a character view, its combat stance,
// and the shared sequence queue of every action with the deferred calls that wait for it.
#include <cmath>
#include <cstring>
#include <limits>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Model/MdlApi.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvSelect.h"
#include "Kx/AgentView/AvUtil.h"
#include "Kx/UiMsg/UiMsg.h"

namespace IAgentView {

namespace {

// Per trigger type: the animation flags set while one is pending, and whether a flush fires it
// (else cancels it).
struct TriggerRow {
    u32 flags;
    bool flushFires;
};
constexpr TriggerRow TRIGGER_ROWS[AV_CHAR_TRIGGER_TYPES] = {
    {0, true},     {0, true},  {0, true},  {0x40, true},  {0x100, true}, {0x200, true}, {0, true},  {0, true},
    {0, true},     {0, false}, {0x80, false}, {0, false}, {0, false},    {0, true},     {0, true},  {0, true},
    {0, true},     {0, false}, {0, true},  {0, true},     {0, false},    {0, true},
};

constexpr f32 COMBAT_STANCE_SECONDS = 4.0f;
constexpr u32 MODEL_EFFECT_HIT_FLASH = 8;
// A queue whose head is this old catches up until its head is younger than the second age; a
// view busy with a head older than the third lets go.
constexpr f64 CATCH_UP_AGE = 2.0;
constexpr f64 CAUGHT_UP_AGE = 0.05;
constexpr f64 CONGESTION_AGE = 6.0;
// The sequence queue is congested when its head is older than this while the clock is past the
// second (the first seconds of a map load everything at once).
constexpr f64 SEQUENCE_CONGESTION_AGE = 5.0;
constexpr f64 SEQUENCE_CONGESTION_CLOCK = 30.0;
// A pass of the queue ends after this many actions, the rest waiting for the next frame; a flush
// frees what is left after this many rounds. Both are far past anything a server sends in a
// frame, so reaching them is logged.
constexpr u32 MAX_ACTIONS_A_PASS = 500;
constexpr u32 MAX_FLUSH_ROUNDS = 100;
// The interruption's effect model, and the model a bow's string shows at its release.
constexpr u32 FILE_INTERRUPTED = 22223;
constexpr u32 FILE_BOW_STRING = 8502;

// Hold flags by code: bit 0x1 held on trigger 6 (on 8 with bit 0x4), bit 0x2 on trigger 7.
u32 HoldFlags(u32 code) {
    switch (code) {
        case AV_CHAR_ACTION_STRIKE_BEGIN:
        case AV_CHAR_ACTION_SKILL_STRIKE: return 0x5;
        case AV_CHAR_ACTION_STRIKE_BEGIN_ALT:
        case AV_CHAR_ACTION_SKILL_STRIKE_ALT: return 0x2;
        case AV_CHAR_ACTION_PROJECTILE:
        case AV_CHAR_ACTION_SKILL_RELEASE: return 0x1;
        default: return 0;
    }
}

u32 HoldTrigger(u32 holdFlags) {
    if (holdFlags & 0x1)
        return holdFlags & 0x4 ? AV_CHAR_TRIGGER_HIT : AV_CHAR_TRIGGER_RELEASE;
    return AV_CHAR_TRIGGER_SECOND_RELEASE;
}

bool OpensContext(u32 code) {
    return HoldFlags(code) || code == AV_CHAR_ACTION_PROJECTILE_HIT;
}

bool KeepsContext(u32 code) {
    return code == AV_CHAR_ACTION_ATTACK_STOP || code == AV_CHAR_ACTION_SKILL_ATTACK_STOP ||
           code == AV_CHAR_ACTION_SKILL_CAST_STOP || code == AV_CHAR_ACTION_SKILL_TIME;
}

struct ActionModule {
    // Every queued action of all views in queuing order, and the deferred calls behind them.
    TList<ActionChar> sequence{LINK_OFFSET(ActionChar, sequenceLink)};
    u32 contextCode = 0;
    u32 contextAgent = 0;
    bool contextOpen = false;
    bool longAttack = false;
    f32 skillTimeOverride = std::numeric_limits<f32>::infinity();
};

ActionModule& Actions() {
    static ActionModule s_actions;
    return s_actions;
}

// Deferred calls at the head of the sequence queue run once what they waited for is gone.
void RunDeferredAtHead() {
    TList<ActionChar>& sequence = Actions().sequence;
    while (ActionChar* head = sequence.Head()) {
        if (head->code != AV_CHAR_ACTION_DEFERRED)
            break;
        void (*callback)() = head->callback;
        ActionCharFree(head);
        callback();
    }
}

// The null view has no agent for the manager to deliver its triggers to.
void NullViewTrigger(CTrigger* trigger) {
    if (CCharView* view = CharNullView())
        view->OnTrigger(trigger);
}

// Plays the action's linked effects, each on its own view's queue through it (a damage before a
// death there marked fatal first); an effect whose agent has no view is dropped.
void PlayActionEffects(ActionChar* action) {
    while (EffectChar* e = action->effects.Head()) {
        CCharView* owner = CharViewOrNull(e->agent);
        if (!owner) {
            EffectCharFree(e);
            continue;
        }
        owner->MarkFatal(e);
        owner->PlayEffects(e, false);
    }
}

bool Pending(const CTrigger* t, u32 type) {
    return t->m_type == type && !t->m_fired;
}

}  // namespace

// ---- The module state ----

void CharActionFree(ActionChar* action) {
    ActionCharFree(action);
    RunDeferredAtHead();
}

ActionChar* CharActionContext() {
    const ActionModule& m = Actions();
    if (!m.contextOpen)
        return nullptr;
    CCharView* view = CharViewOrNull(m.contextAgent);
    if (!view)
        return nullptr;
    for (ActionChar* a = view->m_actionQueue.Head(); a; a = view->m_actionQueue.Next(a))
        if (a->code == m.contextCode)
            return a;
    return nullptr;
}

void CharSetLongAttack() {
    Actions().longAttack = true;
}

void CharSetSkillTimeOverride(f32 seconds) {
    Actions().skillTimeOverride = seconds;
}

f32 CharTakeSkillTimeOverride() {
    const f32 over = Actions().skillTimeOverride;
    Actions().skillTimeOverride = std::numeric_limits<f32>::infinity();
    return over;
}

void CharActionsShutdown() {
    ActionModule& m = Actions();
    while (ActionChar* a = m.sequence.Head())
        ActionCharFree(a);
    m.contextOpen = false;
    m.longAttack = false;
    m.skillTimeOverride = std::numeric_limits<f32>::infinity();
}

bool CharSequenceQueueCongested() {
    const ActionChar* head = Actions().sequence.Head();
    const f64 clock = AvTriggerClock();
    return head && clock - head->time > SEQUENCE_CONGESTION_AGE && clock > SEQUENCE_CONGESTION_CLOCK;
}

void CharFlushNullView() {
    if (CCharView* view = CharNullView())
        view->FlushQueues();
}

// ---- Triggers ----

CTrigger* CCharView::Schedule(u32 type, f32 delay, uintptr_t context, uintptr_t extra) {
    ASSERT(type < AV_CHAR_TRIGGER_TYPES);
    CTrigger* t = m_agentId ? AvTriggerCreateForAgent(type, delay, context, extra, m_agentId)
                            : AvTriggerCreate(type, delay, context, extra, NullViewTrigger);
    m_triggerList.LinkTail(t);
    m_animFlags |= TRIGGER_ROWS[type].flags;
    return t;
}

CTrigger* CCharView::FindTrigger(u32 type) const {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (Pending(t, type))
            return t;
    return nullptr;
}

void CCharView::CancelTriggers(u32 type, bool all) {
    bool kept = false, cancelled = false;
    for (CTrigger* t = m_triggerList.Head(); t;) {
        CTrigger* next = m_triggerList.Next(t);
        if (Pending(t, type)) {
            if (t->m_actions.Empty() && (all || !cancelled)) {
                AvTriggerCancel(t);
                cancelled = true;
            } else {
                kept = true;
            }
        }
        t = next;
    }
    if (!kept)
        m_animFlags &= ~TRIGGER_ROWS[type].flags;
}

u32 CCharView::FireAll(bool flushing) {
    TArray<CTrigger*> present;
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (!t->m_fired)
            present.Add(t);
    u32 done = 0;
    for (CTrigger* t : present) {
        // One fired before may have cancelled it.
        bool still = false;
        for (CTrigger* c = m_triggerList.Head(); c && !still; c = m_triggerList.Next(c))
            still = c == t && !c->m_fired;
        if (!still)
            continue;
        if (!flushing || TRIGGER_ROWS[t->m_type].flushFires)
            AvTriggerFire(t);
        else
            AvTriggerCancel(t);
        ++done;
    }
    return done;
}

void CCharView::OnTrigger(CTrigger* trigger) {
    const u32 type = trigger->m_type;
    ASSERT(type < AV_CHAR_TRIGGER_TYPES);
    // The type's flags stay while another of its triggers is pending.
    bool other = false;
    for (CTrigger* t = m_triggerList.Head(); t && !other; t = m_triggerList.Next(t))
        other = t != trigger && Pending(t, type);
    if (!other)
        m_animFlags &= ~TRIGGER_ROWS[type].flags;
    switch (type) {
        case AV_CHAR_TRIGGER_COMBAT_END: LeaveCombat(); break;
        case AV_CHAR_TRIGGER_LINK: AddLink(AV_CHAR_LINK_IMPACT, 0, FILE_BOW_STRING, 1.0f, AV_CHAR_LINK_ONCE); break;
        case AV_CHAR_TRIGGER_ANIMATION_END: OnAnimationEnd((u32)trigger->m_context); break;
        case AV_CHAR_TRIGGER_WIND_UP: OnWindUpDone(trigger); break;
        case AV_CHAR_TRIGGER_CAST_LOOP: OnCastLoopDone(trigger); break;
        case AV_CHAR_TRIGGER_FIDGET: OnFidget(); break;
        case AV_CHAR_TRIGGER_FOOTSTEP: AvProcs().charFootstep(this, (u32)trigger->m_context); break;
        case AV_CHAR_TRIGGER_PICK_UP_DONE: AvProcs().itemPickUpDone(m_agentId); break;
        case AV_CHAR_TRIGGER_SWING:
            if (m_flags & AV_FLAG_DRAWN)
                AvProcs().charSwingSound(this);
            break;
        case AV_CHAR_TRIGGER_KNOCK_DOWN: {
            f32 seconds;
            const u32 bits = (u32)trigger->m_context;
            std::memcpy(&seconds, &bits, 4);
            OnKnockDownContinues(seconds);
            break;
        }
        case AV_CHAR_TRIGGER_RELEASE: ReleaseHeld(trigger, false); break;
        case AV_CHAR_TRIGGER_SECOND_RELEASE:
            if (trigger->m_context)
                HitReaction((u32)trigger->m_context, AV_CHAR_DAMAGE_FATAL, 0);
            ReleaseHeld(trigger, true);
            break;
        case AV_CHAR_TRIGGER_HIT: OnHit(trigger); break;
        case AV_CHAR_TRIGGER_HIT_FLASH_END:
            m_viewFlags &= ~VIEW_HIT_FLASH;
            if (m_model)
                ModelRemoveEffect(m_model, MODEL_EFFECT_HIT_FLASH);
            break;
        case AV_CHAR_TRIGGER_PROJECTILE_HIT:
            while (ActionChar* a = trigger->m_actions.Head()) {
                PlayActionEffects(a);
                CharActionFree(a);
            }
            break;
        default: break;
    }
}

// ---- Combat stance ----

void CCharView::EnterCombat() {
    if (!m_agentId)
        return;
    if (m_viewFlags & VIEW_COMBAT) {
        CancelTriggers(AV_CHAR_TRIGGER_COMBAT_END, false);
    } else {
        m_viewFlags |= VIEW_COMBAT;
        if (m_viewFlags & VIEW_ALLY)
            AvManagerAlertAddRef();
        if (m_animation == CHAR_ANIM_IDLE || m_animation == CHAR_ANIM_FIDGET)
            ChooseAndPlay(CHAR_ANIM_COMBAT_IDLE);
    }
    Schedule(AV_CHAR_TRIGGER_COMBAT_END, COMBAT_STANCE_SECONDS);
}

void CCharView::LeaveCombat() {
    if (!(m_viewFlags & VIEW_COMBAT))
        return;
    m_viewFlags &= ~VIEW_COMBAT;
    if (m_viewFlags & VIEW_ALLY)
        AvManagerAlertRelease();
    if (m_animation == CHAR_ANIM_COMBAT_IDLE || m_animation == CHAR_ANIM_COMBAT_FIDGET)
        ChooseAndPlay(CHAR_ANIM_IDLE);
}

// ---- The queue ----

ActionChar* CCharView::QueueAction(u32 code) {
    ActionModule& m = Actions();
    ActionChar* a = ActionCharAlloc();
    a->code = code;
    a->agent = m_agentId;
    a->time = (f32)AvTriggerClock();
    m_actionQueue.LinkTail(a);
    m.sequence.LinkTail(a);
    if (code == AV_CHAR_ACTION_ATTACK || code == AV_CHAR_ACTION_SKILL_ATTACK) {
        a->p[3].u = m.longAttack;
        m.longAttack = false;
    }
    if (OpensContext(code)) {
        m.contextCode = code;
        m.contextAgent = m_agentId;
        m.contextOpen = true;
    } else if (!KeepsContext(code)) {
        m.contextOpen = false;
    }
    return a;
}

void CCharView::Hold(ActionChar* action, u32 type) {
    CTrigger* t = FindTrigger(type);
    if (!t)
        t = Schedule(type, 0);
    t->m_actions.LinkTail(action);
    EnterCombat();
    m_actionSidelineQueue.LinkTail(action);
    m_animFlags |= CHAR_ANIM_FLAG_BUSY;
}

void CCharView::StopAttack(ActionChar* action) {
    const bool skill = action->code == AV_CHAR_ACTION_SKILL_ATTACK_STOP;
    AvProcs().charRemoveHeldLinks(this);
    CharSetSkillTimeOverride(std::numeric_limits<f32>::infinity());
    if (m_animFlags & TRIGGER_ROWS[AV_CHAR_TRIGGER_WIND_UP].flags)
        CancelTriggers(AV_CHAR_TRIGGER_WIND_UP, false);
    for (u32 type : {AV_CHAR_TRIGGER_LINK, AV_CHAR_TRIGGER_SWING, AV_CHAR_TRIGGER_HIT, AV_CHAR_TRIGGER_RELEASE,
                     AV_CHAR_TRIGGER_SECOND_RELEASE})
        CancelTriggers(type, false);
    const u32 n = m_animation;
    const bool swinging = skill ? n == CHAR_ANIM_SKILL_ATTACK
                                : n == CHAR_ANIM_WIND_UP || (n >= CHAR_ANIM_ATTACK && n <= CHAR_ANIM_ATTACK_FOLLOW_UP);
    if (swinging)
        ChooseAndPlay(MovementOrIdle());
    if (skill) {
        AvProcs().charStartEffectModel(this, FILE_INTERRUPTED, 0);
        FrameBroadcastWords(UI_MSG_CHAR_SKILL_ENDED, {m_agentId, m_skillId});
    }
    CharActionFree(action);
    m_skillId = 0;
    m_streakClass = 0;
}

void CCharView::StopCast(ActionChar* action) {
    CharSetSkillTimeOverride(std::numeric_limits<f32>::infinity());
    if (m_animFlags & TRIGGER_ROWS[AV_CHAR_TRIGGER_CAST_LOOP].flags)
        CancelTriggers(AV_CHAR_TRIGGER_CAST_LOOP, false);
    CancelTriggers(AV_CHAR_TRIGGER_RELEASE, false);
    if (m_animFlags & CHAR_ANIM_FLAG_CASTING)
        ChooseAndPlay(MovementOrIdle());
    AvProcs().charStartEffectModel(this, FILE_INTERRUPTED, 0);
    AvProcs().charEffectSound(this, 0);
    FrameBroadcastWords(UI_MSG_CHAR_SKILL_ENDED, {m_agentId, m_skillId});
    CharActionFree(action);
    m_skillId = 0;
    m_streakClass = 0;
}

// A projectile's landing: the action waits on the trigger of its key (the projectile launched
// with that key lands then), out of the sequence queue so that deferred calls do not wait for it.
void CCharView::ProjectileHit(ActionChar* action) {
    action->sequenceLink.Unlink();
    CTrigger* t = nullptr;
    for (CTrigger* c = m_triggerList.Head(); c && !t; c = m_triggerList.Next(c))
        if (Pending(c, AV_CHAR_TRIGGER_PROJECTILE_HIT) && c->m_context == action->p[0].u)
            t = c;
    if (!t)
        t = Schedule(AV_CHAR_TRIGGER_PROJECTILE_HIT, 0, action->p[0].u, 1);
    m_actionSidelineQueue.LinkTail(action);
    t->m_actions.LinkTail(action);
    RunDeferredAtHead();
}

void CCharView::HandleAction(ActionChar* a) {
    if (const u32 hold = HoldFlags(a->code)) {
        Hold(a, HoldTrigger(hold));
        return;
    }
    switch (a->code) {
        case AV_CHAR_ACTION_ATTACK_STOP:
        case AV_CHAR_ACTION_SKILL_ATTACK_STOP: StopAttack(a); break;
        case AV_CHAR_ACTION_SKILL_CAST_STOP: StopCast(a); break;
        case AV_CHAR_ACTION_PROJECTILE_HIT: ProjectileHit(a); break;
        case AV_CHAR_ACTION_EQUIP:
        case AV_CHAR_ACTION_UNEQUIP:
            AvProcs().charEquip(this, a->p[0].u, a->code == AV_CHAR_ACTION_EQUIP ? a->p[1].u : 0);
            CharActionFree(a);
            break;
        case AV_CHAR_ACTION_COMPOSITE_NOTIFY:
            AvProcs().charCompositeNotify(this);
            CharActionFree(a);
            break;
        case AV_CHAR_ACTION_SKILL_TIME:
            CharSetSkillTimeOverride(a->p[0].f);
            CharActionFree(a);
            break;
        case AV_CHAR_ACTION_ATTACK: Attack(a); break;
        case AV_CHAR_ACTION_SKILL_ATTACK: SkillAttack(a); break;
        case AV_CHAR_ACTION_SKILL_CAST: SkillCast(a); break;
        case AV_CHAR_ACTION_EMOTE: Emote(a); break;
        case AV_CHAR_ACTION_CHEER: Cheer(a); break;
        case AV_CHAR_ACTION_SEQUENCE_A:
        case AV_CHAR_ACTION_SEQUENCE_B: PlayServerSequence(a); break;
        case AV_CHAR_ACTION_PICK_UP: PickUp(a); break;
        default:
            // Codes are queued only by this module's entries.
            ASSERTMSG(false, "No valid case for switch variable 'action->code'");
    }
}

bool CCharView::ProcessQueue() {
    u32 handled = 0;
    while (ActionChar* a = m_actionQueue.Head()) {
        if (Busy())
            break;
        if (handled == MAX_ACTIONS_A_PASS) {
            LogMsg(2, "AgentView: agent %u played %u actions in one pass; the rest waits", m_agentId, handled);
            return false;
        }
        HandleAction(a);
        ++handled;
    }
    // Busy: the actions with hold flags at the head wait on their triggers too.
    while (ActionChar* a = Busy() ? m_actionQueue.Head() : nullptr) {
        const u32 hold = HoldFlags(a->code);
        if (!hold)
            break;
        Hold(a, HoldTrigger(hold));
    }
    return true;
}

void CCharView::StepActions() {
    if (m_viewFlags & VIEW_DYING) {
        m_animFlags &= ~CHAR_ANIM_FLAG_BUSY;
        m_viewFlags &= ~VIEW_DYING;
        CancelTriggers(AV_CHAR_TRIGGER_COMBAT_END, true);
        LeaveCombat();
        m_viewFlags |= VIEW_DEAD;
        AvManagerApplyNameMasks(this);
        FlushActions();
        SetTilt(true);
        ChooseAndPlay(CHAR_ANIM_DYING);
        NotifyNameText(m_flags, m_flags, true);
        AvSelectRefresh(m_agentId);
        return;
    }
    ActionChar* head = m_actionQueue.Head();
    if (!head)
        return;
    const f64 now = AvTriggerClock();
    if (Busy()) {
        if (now - head->time <= CONGESTION_AGE)
            return;
        CharLog(m_agentId, u"ActionChar queue congestion");
        m_animFlags &= ~CHAR_ANIM_FLAG_BUSY;
    }
    if (now - head->time < CATCH_UP_AGE) {
        ProcessQueue();
        return;
    }
    // Catching up: every trigger pending now fires, then the queue runs, until the head is
    // recent (or a round changed nothing, or a pass reached its limit).
    while ((head = m_actionQueue.Head()) && now - head->time >= CAUGHT_UP_AGE) {
        const u32 fired = FireAll(false);
        if (!ProcessQueue() || (!fired && head == m_actionQueue.Head()))
            break;
    }
}

void CCharView::FlushActions() {
    if (!Busy())
        ProcessQueue();
    const auto pending = [this] {
        for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
            if (!t->m_fired)
                return true;
        return !m_actionQueue.Empty();
    };
    for (u32 round = 0; pending(); ++round) {
        if (round == MAX_FLUSH_ROUNDS) {
            LogMsg(2, "AgentView: agent %u still had actions after %u flush rounds; they are dropped", m_agentId,
                   round);
            break;
        }
        FireAll(true);
        ProcessQueue();
    }
    FireAll(true);
    // What is left goes; the effects of a dropped action play with their own queue.
    while (ActionChar* a = m_actionSidelineQueue.Head())
        CharActionFree(a);
    while (ActionChar* a = m_actionQueue.Head())
        CharActionFree(a);
    while (CTrigger* t = m_triggerList.Head())
        AvTriggerCancel(t);
    m_animFlags &= ~CHAR_ANIM_FLAG_BUSY;
}

void CCharView::FlushQueues() {
    PlayEffects(nullptr, true);
    FlushActions();
}

// ---- The hit point and the releases ----

void CCharView::OnHit(CTrigger* trigger) {
    if ((m_flags & AV_FLAG_DRAWN) && !trigger->m_actions.Empty()) {
        EffectChar* damage = nullptr;
        bool fatal = false;
        for (ActionChar* a = trigger->m_actions.Head(); a; a = trigger->m_actions.Next(a))
            for (EffectChar* e = a->effects.Head(); e; e = a->effects.Next(e)) {
                if (e->code == AV_CHAR_EFFECT_DAMAGE)
                    damage = e;
                else if (e->code == AV_CHAR_EFFECT_KNOCK_DOWN ||
                         (e->code == AV_CHAR_EFFECT_CHANGE_STATUS && (e->p[0].u & AV_CHAR_STATUS_DEAD)))
                    fatal = true;
            }
        if (damage) {
            if (fatal)
                damage->p[4].u |= AV_CHAR_DAMAGE_FATAL;
            HitReaction(damage->agent, damage->p[4].u, 0);
            if (CTrigger* second = FindTrigger(AV_CHAR_TRIGGER_SECOND_RELEASE)) {
                second->m_context = damage->agent;
                second->m_extra = m_agentId;
            }
            damage->p[4].u |= AV_CHAR_DAMAGE_REACTION_SHOWN;
        }
    }
    CTrigger* release = FindTrigger(AV_CHAR_TRIGGER_RELEASE);
    if (!release)
        release = Schedule(AV_CHAR_TRIGGER_RELEASE, 0);
    while (ActionChar* a = trigger->m_actions.Head())
        release->m_actions.LinkTail(a);
}

void CCharView::ReleaseHeld(CTrigger* trigger, bool second) {
    m_animFlags &= ~CHAR_ANIM_FLAG_BUSY;
    bool any = false;
    while (ActionChar* a = trigger->m_actions.Head()) {
        any = true;
        if (!second) {
            if (a->code == AV_CHAR_ACTION_STRIKE_BEGIN)
                AvProcs().charRemoveHeldLinks(this);
            else if (a->code == AV_CHAR_ACTION_PROJECTILE)
                AvProcs().charLaunchProjectile(this, a);
            else if (a->code == AV_CHAR_ACTION_SKILL_STRIKE || a->code == AV_CHAR_ACTION_SKILL_RELEASE)
                FrameBroadcastWords(UI_MSG_CHAR_SKILL_STRUCK, {m_agentId, m_skillId});
        }
        PlayActionEffects(a);
        CharActionFree(a);
    }
    if (any && (second || !FindTrigger(AV_CHAR_TRIGGER_SECOND_RELEASE))) {
        m_skillId = 0;
        m_streakClass = 0;
    }
}

}  // namespace IAgentView

// ---- The entries ----

using namespace IAgentView;

void AvCharRunDeferred(void (*callback)()) {
    TList<ActionChar>& sequence = Actions().sequence;
    if (sequence.Empty()) {
        callback();
        return;
    }
    ActionChar* a = ActionCharAlloc();
    a->code = AV_CHAR_ACTION_DEFERRED;
    a->callback = callback;
    sequence.LinkTail(a);
}
