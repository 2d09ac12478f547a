// A character's attacks and casts: the timed action that makes an attack's hit point land where
// the attack timing puts it (a wind-up when the swing would hit too early, else the swing sped
// up), its swing, hit, release and second-release triggers, the skill attacks and the casts with
// their loop, release and activation, and the effect models skills start on the character.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Model/MdlSeq.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvSeq.h"
#include "Kx/Const/ConstEffect.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/UiMsg/UiMsg.h"

namespace IAgentView {

namespace {

constexpr f32 NATURAL = std::numeric_limits<f32>::infinity();

// Trigger kinds of a sequence's time table: the hit, the second hit, a bow's release.
constexpr u32 KIND_HIT = 1;
constexpr u32 KIND_SECOND_HIT = 21;
constexpr u32 KIND_BOW_RELEASE = 19;

// Item types of the hand that change an attack.
constexpr u32 ITEM_BOW = 5;
constexpr u32 ITEM_THROWN = 28;
constexpr u32 ITEM_TYPE_15 = 15;
constexpr u32 ITEM_TYPE_27 = 27;
constexpr u32 ITEM_TYPE_35 = 35;
constexpr u32 ITEM_TYPE_36 = 36;
// The transformation variant (status bits 24..30) whose weapons trail otherwise.
constexpr u32 TRANSFORMED = 2;

// The hit lands this long after the swing sound; the swing ends before the second hit.
constexpr f32 HIT_AFTER_SWING = 0.05f;
constexpr f32 LONG_ATTACK = 1.25f;

// Wind-up and cast-loop triggers carry the sequence in the context and, in the extra word, the
// animation, the disguise state, the trail class and the sequence index.
constexpr uintptr_t WIND_UP_DISGUISED = 0x800000;
constexpr uintptr_t CAST_DISGUISED = 0x1000000;

// Skill types and the skill flag of channelled casts.
constexpr u32 SKILL_TYPE_ATTACK = 14;
constexpr u32 SKILL_TYPE_CHANT = 22;
constexpr u32 SKILL_TYPE_27 = 27;
constexpr u32 SKILL_FLAG_CHANNELLED = 0x100;
// Effects the skills start: a chant's short and long form, an attack skill's.
constexpr u32 EFFECT_CHANT_SHORT = 1587;
constexpr u32 EFFECT_CHANT_LONG = 1588;
constexpr u32 EFFECT_ATTACK_SKILL = 620;
constexpr u32 RECORD_PARTY_MEMBER = 0x30;  // henchman or hero

constexpr f32 QUICK_CAST = 0.1f;

// A sequence index as the triggers' extra word carries it (16 bits; none is 0xFFFF).
constexpr u32 NO_INDEX = 0xFFFF;
uintptr_t PackIndex(i32 index) {
    return index < 0 ? NO_INDEX : (u32)index & 0xFFFF;
}
i32 UnpackIndex(uintptr_t extra) {
    const u32 index = (u32)(extra & 0xFFFF);
    return index == NO_INDEX ? -1 : (i32)index;
}

u32 Bits(f32 v) {
    u32 u;
    std::memcpy(&u, &v, 4);
    return u;
}

bool Defined(f32 t) {
    return std::isfinite(t);
}

}  // namespace

void CCharView::StartEffect(u32 effectId, u32 target) {
    if (effectId == 0 || effectId >= CONST_EFFECTS)
        return;
    if (const ConstEffect* e = ConstEffectGet(effectId); e && e->file)
        AvProcs().charStartEffectModel(this, e->file, target);
}

void CCharView::StartSkillEffects(u32 type, u32 effectId, f32 activation) {
    if (type == SKILL_TYPE_27 && (IsPlayer() || (RecordFlags() & RECORD_PARTY_MEMBER)))
        StartEffect(activation < 1.5f ? EFFECT_CHANT_SHORT : EFFECT_CHANT_LONG, 0);
    StartEffect(effectId, 0);
    if (type == SKILL_TYPE_ATTACK)
        StartEffect(EFFECT_ATTACK_SKILL, 0);
}

void CCharView::WeaponTrail(u32 trailClass, f32 seconds) {
    if ((m_flags & AV_FLAG_DRAWN) && seconds > 0)
        AvProcs().charWeaponTrail(this, trailClass, seconds);
}

CCharView::Timed CCharView::TimedAction(u32 animation, u32 seqId, i32 index, bool longAttack, f32 duration,
                                         u32 trail, u32* projectile) {
    f32 t1 = m_model ? AvSeqTriggerTime(m_model, index, KIND_HIT) : NATURAL;
    if (!Defined(t1))
        t1 = 0.001f;
    f32 t2 = NATURAL;
    f32 t3 = m_model ? AvSeqTriggerTime(m_model, index, KIND_SECOND_HIT) : NATURAL;
    if (m_itemType0 == ITEM_BOW || m_itemType0 == ITEM_THROWN) {
        // *projectile keeps the class the caller gave.
        if (m_itemType0 == ITEM_BOW && m_model)
            t2 = AvSeqTriggerTime(m_model, index, KIND_BOW_RELEASE);
    } else {
        *projectile = 0;
    }
    const f32 swing = duration * (longAttack ? 0.4f : 0.5f) - 0.1f;
    const f32 release = swing + 0.1f;
    if (!Defined(t3) && longAttack)
        t3 = 0.3f * duration + release;
    if (t1 + HIT_AFTER_SWING < release) {
        // The swing would hit too early: wind up first, then swing at its own speed.
        const f32 windUp = release - t1;
        ChooseAndPlay(CHAR_ANIM_WIND_UP);
        const uintptr_t extra = ((uintptr_t)animation << 24) | (m_animSetDisguise ? WIND_UP_DISGUISED : 0) |
                                ((uintptr_t)trail << 16) | PackIndex(index);
        Schedule(AV_CHAR_TRIGGER_WIND_UP, windUp, seqId, extra);
        t2 += windUp;
        t3 += windUp;
    } else {
        // The swing sped up (or slowed) so that its hit lands at the release.
        const f32 r = release / t1;
        f32 length = 1;
        if (m_model && index >= 0) {
            ModelSeqInfo info{};
            ModelSeqGetInfo(m_model, (u32)index, &info);
            length = info.seconds;
        }
        PlayAnimation(animation, seqId, index, length * r);
        t2 *= r;
        t3 *= r;
        if (trail && m_alpha)
            WeaponTrail(trail, release);
    }
    Schedule(AV_CHAR_TRIGGER_SWING, std::max(swing, 0.0f));
    Schedule(AV_CHAR_TRIGGER_HIT, std::max(swing + HIT_AFTER_SWING, 0.0f));
    Schedule(AV_CHAR_TRIGGER_RELEASE, std::max(release, 0.0f));
    if (Defined(t2))
        Schedule(AV_CHAR_TRIGGER_LINK, t2);
    if (Defined(t3)) {
        Schedule(AV_CHAR_TRIGGER_SWING, std::max(t3 - HIT_AFTER_SWING, 0.0f));
        Schedule(AV_CHAR_TRIGGER_SECOND_RELEASE, t3);
    }
    return {duration, release};
}

void CCharView::OnWindUpDone(CTrigger* t) {
    const u32 animation = (u32)(t->m_extra >> 24) & 0xFF;
    const u32 trail = (u32)(t->m_extra >> 16) & 0x7F;
    const bool disguised = t->m_extra & WIND_UP_DISGUISED;
    const u32 seqId = (u32)t->m_context;
    if (animation >= CHAR_ANIMATIONS)
        return;
    if (disguised == (m_animSetDisguise != nullptr))
        PlayAnimation(animation, seqId, seqId ? UnpackIndex(t->m_extra) : -1, NATURAL);
    else
        ChooseAndPlay(animation);
    if (!trail || !m_alpha)
        return;
    const CTrigger* release = nullptr;
    for (CTrigger* c = m_triggerList.Head(); c && !release; c = m_triggerList.Next(c))
        if (c->m_type == AV_CHAR_TRIGGER_RELEASE && !c->m_fired)
            release = c;
    const f32 left = release ? (f32)(release->Time() - AvTriggerClock()) : 0.0f;
    if (left > 0)
        WeaponTrail(trail, left);
}

void CCharView::OnCastLoopDone(CTrigger* t) {
    const u32 animation = (u32)(t->m_extra >> 16) & 0xFF;
    const bool disguised = t->m_extra & CAST_DISGUISED;
    if (animation >= CHAR_ANIMATIONS)
        return;
    if (disguised == (m_animSetDisguise != nullptr))
        PlayAnimation(animation, (u32)t->m_context, UnpackIndex(t->m_extra), NATURAL);
    else
        ChooseAndPlay(animation);
}

void CCharView::Attack(ActionChar* a) {
    const bool longAttack = a->p[3].u != 0;
    u32 animation = CHAR_ANIM_ATTACK;
    if (longAttack)
        animation = CHAR_ANIM_ATTACK_LONG;
    else if (a->p[2].u)
        animation = CHAR_ANIM_ATTACK_VARIANT;
    else if (m_animFlags & CHAR_ANIM_FLAG_FOLLOW_UP)
        animation = CHAR_ANIM_ATTACK_FOLLOW_UP;
    CharAnimChoice choice{AV_SEQ_NONE, 0};
    const bool found = AnimSet() && CharAnimChoose(AnimSet(), m_weaponKind, animation, &choice);
    const i32 index = found ? (i32)choice.index : -1;
    f32 duration = m_attackModifier * m_attackInterval;
    if (m_attackInterval == 0) {
        // No timing from the server yet: the swing at its own length.
        duration = 1;
        if (m_model && index >= 0) {
            ModelSeqInfo info{};
            ModelSeqGetInfo(m_model, (u32)index, &info);
            duration = info.seconds > 0 ? info.seconds : 1.0f;
        }
    }
    if (longAttack)
        duration *= LONG_ATTACK;
    u32 trail = 1, projectile = 2;
    if ((m_dataVisible.status >> 24 & 0x7F) == TRANSFORMED) {
        if (m_itemType0 == ITEM_TYPE_27) {
            trail = 10;
        } else if (m_itemType0 == ITEM_TYPE_36) {
            trail = 10;
            projectile = 10;
        } else if (m_itemType0 == ITEM_TYPE_35) {
            trail = 9;
        } else if (m_itemType0 == ITEM_TYPE_15) {
            trail = 11;
        }
    }
    TimedAction(animation, choice.seqId, index, longAttack, duration, trail, &projectile);
    a->p[1].u = projectile;
    m_streakClass = (u8)projectile;
    if (CCharView* target = CharViewFind(a->p[0].u))
        target->EnterCombat();
    CharActionFree(a);
}

// The skill's own swing for the weapon, else the animation of the fallback kind.
void CCharView::SkillSequence(const ConstSkill& skill, u32 fallback, u32* seqId, i32* index) {
    u32 found;
    CharAnimSet* set = AnimSet();
    for (u32 base : skill.sequences)
        if (*index < 0 && set && base && CharAnimFindBase(set, m_weaponKind, base, &found)) {
            *index = (i32)found;
            ModelSeqInfo info{};
            if (m_model)
                ModelSeqGetInfo(m_model, found, &info);
            *seqId = info.id;
        }
    if (*index < 0) {
        CharAnimChoice choice{AV_SEQ_NONE, 0};
        if (set && CharAnimChoose(set, m_weaponKind, fallback, &choice)) {
            *seqId = choice.seqId;
            *index = (i32)choice.index;
        }
    }
}

void CCharView::SkillAttack(ActionChar* a) {
    const ConstSkill* skill = a->p[2].u < SKILLS ? ConstSkillGet(a->p[2].u) : nullptr;
    if (!skill) {
        LogMsg(2, "AgentView: agent %u: skill attack with skill %u past the table; not played", m_agentId, a->p[2].u);
        CharActionFree(a);
        return;
    }
    m_skillId = (u16)a->p[2].u;
    const bool longAttack = a->p[3].u != 0;
    const f32 activation = skill->activation;
    StartSkillEffects(skill->type, skill->effects[0], activation);
    // The skill's own swing for the weapon, else the attack's.
    u32 seqId = AV_SEQ_NONE;
    i32 index = -1;
    SkillSequence(*skill, longAttack ? CHAR_ANIM_ATTACK_LONG : CHAR_ANIM_ATTACK, &seqId, &index);
    f32 duration = (activation != 0 ? activation : m_attackInterval) * m_attackModifier;
    if (longAttack)
        duration *= LONG_ATTACK;
    if (!(duration > 0) || !std::isfinite(duration))
        duration = 1;
    const u32 trail = skill->data5 & 0xFF;
    u32 projectile = trail ? trail : 2;
    const Timed timed = TimedAction(CHAR_ANIM_SKILL_ATTACK, seqId, index, longAttack, duration, trail, &projectile);
    a->p[1].u = projectile;
    m_streakClass = (u8)projectile;
    if (CCharView* target = CharViewFind(a->p[0].u))
        target->EnterCombat();
    const bool timedPayload = skill->type == SKILL_TYPE_ATTACK;
    FrameBroadcastWords(UI_MSG_CHAR_SKILL_ACTIVATED,
                        {m_agentId, m_skillId, Bits(timedPayload ? timed.release : activation),
                         Bits(timedPayload ? timed.duration : activation)});
    CharActionFree(a);
}

void CCharView::SkillCast(ActionChar* a) {
    const ConstSkill* skill = a->p[1].u < SKILLS ? ConstSkillGet(a->p[1].u) : nullptr;
    if (!skill) {
        LogMsg(2, "AgentView: agent %u: skill cast with skill %u past the table; not played", m_agentId, a->p[1].u);
        CharActionFree(a);
        return;
    }
    m_skillId = (u16)a->p[1].u;
    f32 activation = skill->activation;
    if (const f32 over = CharTakeSkillTimeOverride(); std::isfinite(over))
        activation = over;
    if (!(activation >= 0) || !std::isfinite(activation))
        activation = 0;
    StartSkillEffects(skill->type, skill->effects[0], activation);
    if (activation < QUICK_CAST) {
        Schedule(AV_CHAR_TRIGGER_RELEASE, activation);
        FrameBroadcastWords(UI_MSG_CHAR_SKILL_ACTIVATED, {m_agentId, m_skillId, Bits(activation), Bits(activation)});
        CharActionFree(a);
        return;
    }
    const bool targeted = a->p[0].u && a->p[0].u != m_agentId;
    u32 releaseAnim, loopAnim;
    if (skill->flags & SKILL_FLAG_CHANNELLED) {
        releaseAnim = skill->type == SKILL_TYPE_CHANT ? 46 : 47;
        loopAnim = skill->type == SKILL_TYPE_CHANT ? 38 : 39;
    } else {
        if (activation <= 0.667f)
            releaseAnim = 52;
        else if (activation <= 1.5f)
            releaseAnim = targeted ? 51 : 50;
        else
            releaseAnim = targeted ? 49 : 48;
        loopAnim = targeted ? 37 : 36;
    }
    u32 seqId = AV_SEQ_NONE;
    i32 index = -1;
    SkillSequence(*skill, releaseAnim, &seqId, &index);
    f32 hit = m_model ? AvSeqTriggerTime(m_model, index, KIND_HIT) : NATURAL;
    if (!std::isfinite(hit))
        hit = 0;
    f32 length = 1;
    if (m_model && index >= 0) {
        ModelSeqInfo info{};
        ModelSeqGetInfo(m_model, (u32)index, &info);
        length = info.seconds;
    }
    if (activation - hit > QUICK_CAST) {
        ChooseAndPlay(loopAnim);
        const uintptr_t extra =
            (m_animSetDisguise ? CAST_DISGUISED : 0) | ((uintptr_t)releaseAnim << 16) | PackIndex(index);
        Schedule(AV_CHAR_TRIGGER_CAST_LOOP, activation - hit, seqId, extra);
    } else {
        PlayAnimation(releaseAnim, seqId, index, hit > 0 ? length * activation / hit : NATURAL);
    }
    Schedule(AV_CHAR_TRIGGER_RELEASE, activation);
    FrameBroadcastWords(UI_MSG_CHAR_SKILL_ACTIVATED, {m_agentId, m_skillId, Bits(activation), Bits(activation)});
    CharActionFree(a);
}

}  // namespace IAgentView
