// Character effects: what happens to a character (damage, stat changes, status, level, tag,
// category) changes its record at once and is shown by an effect queued on its view and played
// in order in the view's next update; the life states (dying, dead, resurrection) that status
// changes drive.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Base/Services/Random.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Text/Text.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvMap.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvSelect.h"
#include "Kx/AgentView/AvUtil.h"
#include "Kx/Const/ConstEffect.h"
#include "Kx/UiMsg/UiMsg.h"

namespace IAgentView {

namespace {

// Shows what happened to a character on screen some time after it happened. QueueEffect appends an
// effect to the view's queue and ties it to the action in progress, if there is one. PlayEffects
// takes effects from the head, PlayEffect unlinks each, acts on its code and frees it, and the
// results land in m_dataVisible, the values the view displays. MarkFatal has to run before the
// damage is played, since ShowDamage hands the fatal flag on to HitReaction, which then leaves out
// the flinch. Status effects end in ChangeVisibleStatus, which calls Die and Resurrect when the
// dead bit flips.
constexpr u32 STATUS_MODEL_EFFECT = 0x4;
constexpr u32 MODEL_EFFECT_STATUS = 3;
constexpr u32 MODEL_EFFECT_HIT_FLASH = 8;
constexpr f32 HIT_FLASH_SECONDS = 0.15f;
constexpr u32 MAP_KIND_OUTPOST = 0;
constexpr u32 CATEGORY_OWN = 1;
constexpr u32 CATEGORY_HOSTILE = 3;

// The colours of a health change's number.
constexpr u32 COLOUR_GAIN = 0xFF00FFFF;
constexpr u32 COLOUR_HOSTILE_DAMAGE = 0xFFFFFF00;
constexpr u32 COLOUR_DAMAGE = 0xFFFF8080;

// Effect models of a level gained, of a stat change's gain and of a loss of health.
constexpr u32 FILE_LEVEL_UP = 9190;
constexpr u32 FILE_STAT_GAIN = 9185;
constexpr u32 FILE_HEALTH_LOSS = 9182;

// The floating texts of numbers, their colours by kind, and the engagement's texts by kind.
constexpr TextId TEXT_NUMBER = 1149;
constexpr TextId TEXT_COLOURED_NUMBER = 1150;
constexpr u32 FLOAT_KIND_TEXT = 2;
constexpr u32 COLOUR_NUMBER = 0xFF00FF00;
constexpr u32 NUMBER_COLOURS[4] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96};
constexpr u32 COLOUR_NUMBER_OTHER = 0xFFFFFFFF;
constexpr u32 COLOUR_ENGAGEMENT = 0xFFFFFF00;
constexpr TextId ENGAGEMENT_TEXTS[6] = {471, 473, 475, 476, 478, 480};
// An aura's model is made for a character of this radius.
constexpr f32 AURA_RADIUS = 14.0f;

// Status bits that play animations, show a model or move the hands.
constexpr u32 STATUS_MARKED = 0x200;
constexpr u32 STATUS_SITTING = 0x1000;
constexpr u32 STATUS_STANCE_B = 0x2000;
constexpr u32 STATUS_STANCE_A = 0x4000;
constexpr u32 STATUS_STOWED = 0x8000;
constexpr u32 STATUS_FORM = 0x7FFF0000;
constexpr u32 FILE_STATUS_MARK = 195371;

// A pain sound's model event by the amount of damage.
constexpr u32 PainEvent(f32 amount) {
    // The limits belong to the stronger sound: -0.2 gives 2, exactly -0.25 gives 3, and -0.5 or a
    // greater loss gives 4.
    return amount > -0.25f ? 2 : amount > -0.5f ? 3 : 4;
}

// A knock-down counts like a death here, so the blow before it is marked fatal too and shows no
// flinch. For a status change p[0] is the whole new status word, not the bits that changed.
bool IsDeath(const EffectChar* e) {
    return e->code == AV_CHAR_EFFECT_KNOCK_DOWN ||
           (e->code == AV_CHAR_EFFECT_CHANGE_STATUS && (e->p[0].u & AV_CHAR_STATUS_DEAD));
}

}  // namespace

// With an action in context the effect sits in two lists, the view's queue and the action's. The
// action pointer is also what makes PlayEffects stop at this effect unless it is told to go
// further.
EffectChar* CCharView::QueueEffect(u32 code) {
    EffectChar* e = EffectCharAlloc();
    e->code = code;
    e->agent = m_agentId;
    m_effectQueue.LinkTail(e);
    if (ActionChar* action = CharActionContext()) {
        e->action = action;
        action->effects.LinkTail(e);
    }
    return e;
}

// Remembers the latest damage while walking and flags it when a death follows. With damage A,
// damage B, then a knock-down, only B is marked. The walk stops before the effect given as the
// end, so that one is not examined; null walks the whole queue.
void CCharView::MarkFatal(const EffectChar* through) {
    EffectChar* damage = nullptr;
    for (EffectChar* e = m_effectQueue.Head(); e && e != through; e = m_effectQueue.Next(e)) {
        if (e->code == AV_CHAR_EFFECT_DAMAGE)
            damage = e;
        else if (damage && IsDeath(e))
            damage->p[4].u |= AV_CHAR_DAMAGE_FATAL;
    }
}

void CCharView::DropEffects(u32 code) {
    for (EffectChar* e = m_effectQueue.Head(); e;) {
        // The successor is read first because the effect no longer exists after the free.
        EffectChar* next = m_effectQueue.Next(e);
        if (e->code == code)
            EffectCharFree(e);
        e = next;
    }
}

// Plays in two passes: first up to and including the given effect, whether or not those effects
// are tied to actions, then onward from the new head. If the given effect is not in the queue, the
// first pass empties it.
void CCharView::PlayEffects(const EffectChar* through, bool all) {
    if (through) {
        while (EffectChar* e = m_effectQueue.Head()) {
            // Compared before playing, because PlayEffect frees the effect.
            const bool last = e == through;
            PlayEffect(e);
            if (last)
                break;
        }
    }
    while (EffectChar* e = m_effectQueue.Head()) {
        // An effect still tied to an action holds back everything behind it, which keeps the order
        // of the queue; the caller overrides this with all.
        if (e->action && !all)
            break;
        PlayEffect(e);
    }
}

void CCharView::PlayEffect(EffectChar* e) {
    const ActionChar* action = e->action;
    const AvParam* p = e->p;
    // The effect leaves the queue before it acts but is freed only after the switch, because p
    // points into it. A case must therefore break rather than return.
    m_effectQueue.Unlink(e);
    switch (e->code) {
        case AV_CHAR_EFFECT_AURA: {
            // The aura's number is also the link's key, so a later removal finds what the add
            // attached. A radius of 21 asks for a scale of 21 / 14 = 1.5, which AddLink replaces
            // by the skeleton's link scale when that is not 1.
            const ConstAura* aura = p[0].u < CONST_AURAS ? ConstAuraGet(p[0].u) : nullptr;
            if (p[1].u && aura && aura->file)
                AddLink(AV_CHAR_LINK_AURA, p[0].u, aura->file, Radius() / AURA_RADIUS,
                        AV_CHAR_LINK_ONCE | AV_CHAR_LINK_UNLOADED);
            else if (!p[1].u)
                RemoveLink(AV_CHAR_LINK_AURA, p[0].u);
            break;
        }
        case AV_CHAR_EFFECT_NUMBER_TEXT: {
            const u32 colour = COLOUR_NUMBER;
            PostFloatingText(FLOAT_KIND_TEXT, TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, p[0].u, 0), &colour, 8, 0);
            break;
        }
        case AV_CHAR_EFFECT_COLOURED_NUMBER_TEXT: {
            // Kinds 0 to 3 index the table; a larger one takes the fallback colour.
            const u32 colour = p[0].u < 4 ? NUMBER_COLOURS[p[0].u] : COLOUR_NUMBER_OTHER;
            PostFloatingText(FLOAT_KIND_TEXT, TextEncode(TEXT_COLOURED_NUMBER, TEXT_PARAM_NUM1, p[1].u, 0), &colour,
                             8, 0);
            break;
        }
        case AV_CHAR_EFFECT_ENGAGEMENT: ShowEngagement(p, action); break;
        case AV_CHAR_EFFECT_ON_CHAR:
            if (const ConstEffect* effect = ConstEffectGet(p[1].u); effect && effect->file)
                AvProcs().charStartEffectModel(this, effect->file, p[0].u);
            break;
        case AV_CHAR_EFFECT_AT_POINT: {
            const f32 point[2] = {p[2].f, p[3].f};
            // p[5] packs two bytes: 0x0203 passes 3 and then 2.
            AvProcs().charEffectAtPoint(p[1].u, point, p[4].u & 0xFFFF, p[5].u & 0xFF, (p[5].u >> 8) & 0xFF);
            break;
        }
        case AV_CHAR_EFFECT_NUMBER: PostFloatingNumber(p[1].u, m_agentId, 1); break;
        case AV_CHAR_EFFECT_KNOCK_DOWN: KnockDown(p[0].f); break;
        case AV_CHAR_EFFECT_CAMERA_SHAKE: {
            // The message carries u32 words, so both floats travel as their bit patterns.
            f32 magnitude = 16.0f, duration = 0.25f;
            u32 words[2];
            std::memcpy(&words[0], &magnitude, 4);
            std::memcpy(&words[1], &duration, 4);
            FrameBroadcastWords(UI_MSG_CAMERA_SHAKE, {words[0], words[1], m_agentId});
            break;
        }
        case AV_CHAR_EFFECT_DAMAGE: ShowDamage(p, action); break;
        case AV_CHAR_EFFECT_TAG:
            m_tag = (u8)p[0].u;
            FrameBroadcastWords(UI_MSG_CHAR_TAG_CHANGED, {m_agentId, p[0].u});
            break;
        case AV_CHAR_EFFECT_LEVEL:
            m_dataVisible.level = (u8)p[0].u;
            AvProcs().charStartEffectModel(this, FILE_LEVEL_UP, 0);
            FrameBroadcastWords(UI_MSG_CHAR_LEVEL_CHANGED, {m_agentId, p[0].u & 0xFF});
            break;
        case AV_CHAR_EFFECT_CATEGORY:
            m_category = p[0].u;
            AvSelectRefresh(m_agentId);
            break;
        case AV_CHAR_EFFECT_STAT_CHANGE: ShowStatChange(p); break;
        case AV_CHAR_EFFECT_STAT_CAP:
            m_dataVisible.stats[p[0].u].cap = p[1].f;
            m_dataVisible.stats[p[0].u].capRate = p[2].f;
            break;
        case AV_CHAR_EFFECT_STAT_MAX: {
            CharStat& s = m_dataVisible.stats[p[0].u];
            // Die has zeroed the stat's value and rate, and for a dead character only the maximum
            // is written here.
            if (m_dataVisible.Dead())
                s.max = p[1].u;
            else
                s.SetMax(p[1].u);
            // Comes after both branches, so in an outpost the value ends at 1 whatever was done
            // above.
            if (AvMapGetKind() == MAP_KIND_OUTPOST)
                s.value = 1.0f;
            break;
        }
        case AV_CHAR_EFFECT_STAT_RATE: m_dataVisible.stats[p[0].u].rate = p[1].f; break;
        case AV_CHAR_EFFECT_ADD_ENERGY: m_dataVisible.stats[AV_CHAR_STAT_ENERGY].Add(p[1].f); break;
        // Both codes apply the same whole status word; they differ only for IsDeath, which looks
        // at the second alone.
        case AV_CHAR_EFFECT_SET_STATUS:
        case AV_CHAR_EFFECT_CHANGE_STATUS: ChangeVisibleStatus(p[0].u); break;
        default: break;
    }
    EffectCharFree(e);
}

// ---- Damage and stat changes ----

void CCharView::HitFlash() {
    // A hit during a running flash neither restarts nor lengthens it, so one end trigger is
    // pending per flash.
    if (!AvManagerIsActive() || (m_viewFlags & VIEW_HIT_FLASH))
        return;
    m_viewFlags |= VIEW_HIT_FLASH;
    if (m_model)
        ModelAddEffect(m_model, MODEL_EFFECT_HIT_FLASH);
    Schedule(AV_CHAR_TRIGGER_HIT_FLASH_END, HIT_FLASH_SECONDS);
}

// The fraction is only used for the number on screen, while the displayed health moves by the
// separate change. A number appears when the own character is the victim or the source, or when
// the victim is the focus being observed.
void CCharView::ShowHealthChange(u32 source, f32 fraction, f32 change, u32 skill, u32 flags) {
    const CCharView* sourceView = CharViewFind(source);
    const bool self = m_viewFlags & VIEW_SELF;
    const bool observed = !self && (m_viewFlags & VIEW_FOCUS) && AvManagerIsObserving();
    if (self || (sourceView && (sourceView->m_viewFlags & VIEW_SELF)) || observed) {
        // Points come from the displayed maximum: 480 * -0.125 gives -60.
        const f64 points = (f64)m_dataVisible.stats[AV_CHAR_STAT_HEALTH].max * fraction;
        const i32 amount = (i32)std::lround(points);
        u32 colour = COLOUR_DAMAGE;
        if (flags & AV_CHAR_DAMAGE_NO_CHANGE)
            colour = COLOUR_GAIN;
        else if (!observed && m_category == CATEGORY_HOSTILE)
            colour = COLOUR_HOSTILE_DAMAGE;
        // An amount rounded to 0 counts as a gain only with the no-change flag, which
        // ShowStatChange sets for positive amounts. Otherwise it is reported as damage of 0.
        const bool positive = amount >= 1 || (amount == 0 && (flags & AV_CHAR_DAMAGE_NO_CHANGE));
        if ((observed || colour == COLOUR_DAMAGE) && !positive)
            FrameBroadcastWords(UI_MSG_CHAR_DAMAGE_TAKEN, {(u32)-amount, skill, 0});
        // A fully transparent character gets no floating number; damage to it is announced by a
        // message instead, unless it is only being observed.
        if (m_alpha) {
            if (skill)
                PostFloatingSkill(skill, (u32)amount, source, 0);
            else
                PostFloatingNumber((u32)amount, source, 0);
        } else if (!observed && colour == COLOUR_DAMAGE) {
            FrameBroadcastWords(UI_MSG_CHAR_HIDDEN_DAMAGE, {colour, 1});
        }
    }
    // Die leaves health at 0, and changes that arrive after it must not move it: Resurrect expects
    // to find 0.
    if (!m_dataVisible.Dead())
        m_dataVisible.stats[AV_CHAR_STAT_HEALTH].Add(change);
}

// Parameters are the source, the amount as a fraction of maximum health, the change to displayed
// health, the skill and the flags. The flash, combat state and sounds follow even when the
// no-change flag suppresses the number.
void CCharView::ShowDamage(const AvParam* p, const ActionChar* action) {
    u32 flags = p[4].u;
    const f32 amount = p[1].f;
    if (!(flags & AV_CHAR_DAMAGE_NO_CHANGE))
        ShowHealthChange(p[0].u, amount, p[2].f, p[3].u, flags & AV_CHAR_DAMAGE_HEAVY);
    HitFlash();
    EnterCombat();
    // The chance grows with the loss: -0.2 is compared as 0.4. A positive amount gives a negative
    // bound.
    if (amount != 0 && RandomFloat() < -2 * amount)
        AvProcs().charPainSound(this, PainEvent(amount));
    // The attacker is known only through the action. Damage without one, or whose attacker has no
    // view, ends here without a hit reaction.
    CCharView* by = action ? CharViewFind(action->agent) : nullptr;
    if (!by)
        return;
    by->EnterCombat();
    u32 soundArg = 0;
    // These flags are changed in the local copy only and reach charHitShown through HitReaction.
    if (action->code == AV_CHAR_ACTION_SKILL_RELEASE) {
        flags |= AV_CHAR_DAMAGE_NO_HIT_SOUND;
    } else if (action->code == AV_CHAR_ACTION_PROJECTILE_HIT) {
        flags |= AV_CHAR_DAMAGE_SOUND_ARG;
        soundArg = action->p[1].u;
    }
    if (!(flags & AV_CHAR_DAMAGE_REACTION_SHOWN))
        by->HitReaction(m_agentId, flags, soundArg);
}

// Called on the attacker's view. The hit is passed on even for a fatal blow; only the flinch is
// withheld from a victim that is dying from it, knocked down or dead.
void CCharView::HitReaction(u32 victimAgent, u32 flags, u32 soundArg) {
    CCharView* victim = CharViewFind(victimAgent);
    if (!victim)
        return;
    AvProcs().charHitShown(this, victim, flags, soundArg);
    if (!(flags & AV_CHAR_DAMAGE_FATAL) && !(victim->m_animFlags & CHAR_ANIM_FLAG_KNOCKED_DOWN) &&
        !(victim->m_viewFlags & VIEW_DEAD))
        victim->Flinch(flags & AV_CHAR_DAMAGE_HEAVY);
}

void CCharView::ShowEngagement(const AvParam* p, const ActionChar* action) {
    const u32 other = p[0].u, kind = p[1].u;
    EnterCombat();
    CCharView* attacker = action ? CharViewFind(action->agent) : nullptr;
    if (attacker) {
        attacker->EnterCombat();
        AvProcs().charEngagement(this, attacker, other, kind);
    }
    if (AvManagerGetFocusAgent() == other && other) {
        // Kinds above 5 share the last text.
        const TextId text = ENGAGEMENT_TEXTS[std::min(kind, 5u)];
        PostFloatingEffect((u32)(uintptr_t)TextEncodeId(text), COLOUR_ENGAGEMENT, 9, 2);
    }
}

void CCharView::ShowStatChange(const AvParam* p) {
    const u32 source = p[0].u, stat = p[1].u, flags = p[5].u;
    const f32 amount = p[2].f;
    // Energy shows no number and plays the gain model whatever the sign. Any other stat goes on to
    // ShowHealthChange, which changes health.
    if (stat == AV_CHAR_STAT_ENERGY) {
        if (!(flags & 0x1))
            m_dataVisible.stats[AV_CHAR_STAT_ENERGY].Add(p[3].f);
        AvProcs().charStartEffectModel(this, FILE_STAT_GAIN, source);
        return;
    }
    if (amount > 0) {
        AvProcs().charStartEffectModel(this, FILE_STAT_GAIN, source);
    } else if (amount < 0) {
        EnterCombat();
        HitFlash();
        AvProcs().charStartEffectModel(this, FILE_HEALTH_LOSS, source);
    }
    // Flag 0x1 holds back the number and the value, while the model, flash and combat state above
    // still show.
    if (!(flags & 0x1))
        ShowHealthChange(source, amount, p[3].f, p[4].u, amount > 0 ? AV_CHAR_DAMAGE_NO_CHANGE : 0);
}

// ---- Status and life states ----

void CCharView::ChangeVisibleStatus(u32 status) {
    // The old word stays in m_dataVisible while the animations and life states are handled, and
    // the new one is stored before the form and weapons are applied.
    const u32 old = m_dataVisible.status;
    if (status == old)
        return;
    const u32 changed = status ^ old;
    if ((changed & STATUS_MODEL_EFFECT) && m_model) {
        if (status & STATUS_MODEL_EFFECT)
            ModelAddEffect(m_model, MODEL_EFFECT_STATUS);
        else
            ModelRemoveEffect(m_model, MODEL_EFFECT_STATUS);
    }
    if (changed & AV_CHAR_STATUS_DEAD) {
        if (status & AV_CHAR_STATUS_DEAD)
            Die();
        else
            Resurrect();
    }
    if (changed & STATUS_SITTING) {
        if (status & STATUS_SITTING) {
            ChooseAndPlay(CHAR_ANIM_SIT_DOWN);
        } else {
            // A character made sitting stands up like one that sat down.
            m_viewFlags &= ~VIEW_SITTING;
            ChooseAndPlay(CHAR_ANIM_STAND_UP);
        }
    }
    // When several bits change at once the last choice wins. Going from 0x1000 to 0x4000 chooses
    // standing up and then stance A on, and the second replaces the first.
    if (changed & STATUS_STANCE_B)
        ChooseAndPlay(status & STATUS_STANCE_B ? CHAR_ANIM_STANCE_B_ON : CHAR_ANIM_STANCE_B_OFF);
    if (changed & STATUS_STANCE_A)
        ChooseAndPlay(status & STATUS_STANCE_A ? CHAR_ANIM_STANCE_A_ON : CHAR_ANIM_STANCE_A_OFF);
    // The hands follow the new status word.
    m_dataVisible.status = status;
    // A form change also reapplies the stowed weapon, so the stowed bit needs no step of its own
    // in that case.
    if (changed & STATUS_FORM) {
        ApplyForm();
        ApplyStowedWeapon();
    } else if (changed & STATUS_STOWED) {
        ApplyStowedWeapon();
    }
    if (changed & STATUS_MARKED) {
        if (status & STATUS_MARKED)
            AddLink(AV_CHAR_LINK_STATUS, 0, FILE_STATUS_MARK, 1.0f, AV_CHAR_LINK_ONCE | AV_CHAR_LINK_UNLOADED);
        else
            RemoveLink(AV_CHAR_LINK_STATUS, 0);
    }
    if (changed & AV_CHAR_STATUS_REPORTED)
        FrameBroadcastWords(UI_MSG_CHAR_STATUS_CHANGED,
                            {m_agentId, status & AV_CHAR_STATUS_REPORTED, changed & AV_CHAR_STATUS_REPORTED});
}

void CCharView::Die() {
    // Rates are cleared along with values, so no stat keeps a rate of change in death.
    for (CharStat& s : m_dataVisible.stats) {
        s.value = 0;
        s.rate = 0;
    }
    if (m_category != CATEGORY_OWN)
        AvSelectOnViewRemoved(m_agentId, false);
    // The flash is ended here rather than left to its trigger, with flag and model effect removed
    // together so that they agree.
    if (m_viewFlags & VIEW_HIT_FLASH) {
        m_viewFlags &= ~VIEW_HIT_FLASH;
        if (m_model)
            ModelRemoveEffect(m_model, MODEL_EFFECT_HIT_FLASH);
    }
    AvProcs().charBodyDies(this);
    m_animFlags &= ~CHAR_ANIM_FLAG_BUSY;
    m_viewFlags |= VIEW_DYING;
    if (AvGhost* water = AvGhostFindWaterEffect(m_agentId))
        AvGhostDestroyAfter(water, 0);
}

void CCharView::Resurrect() {
    // Die zeroed health and ShowHealthChange leaves it alone while dead, so another value means
    // the effects came out of step. It is logged and the resurrection goes on.
    if (m_dataVisible.stats[AV_CHAR_STAT_HEALTH].Displayed() != 0)
        CharLog(m_agentId, u"Health non-zero on resurrect");
    AvProcs().charBodyRises(this);
    // As long as VIEW_DEAD is set, AddLink attaches nothing and MovementOrIdle returns the dead
    // animation.
    m_viewFlags &= ~(VIEW_DYING | VIEW_DEAD);
    SetTilt(false);
    AvManagerApplyNameMasks(this);
    AvProcs().shadowFadeOut(this, 0);
    ChooseAndPlay(CHAR_ANIM_RESURRECT);
    if (m_viewFlags & VIEW_FOCUS)
        FrameBroadcast(UI_MSG_CHAR_RESURRECTED, 0, 0);
    NotifyNameText(m_flags, m_flags, true);
    AvSelectRefresh(m_agentId);
}

}  // namespace IAgentView
