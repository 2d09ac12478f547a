// A character view's animation: which of the 63 character animations it plays (movement by
// velocity and facing, idle by state, fidgets, what follows an animation's end, emotes, cheers,
// the server's sequences, sitting, scripted sequences, flinches and knock-downs), and the
// playback of the chosen sequence on the view's model with a speed and the triggers that end it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Random.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Model/MdlSeq.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvMap.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvSeq.h"
#include "Kx/AgentView/AvUtil.h"
#include "Kx/Char/CharData.h"
#include "Kx/UiMsg/UiMsg.h"

namespace IAgentView {

namespace {

// Chooses a character's animation and plays it in two stages. ChooseAndPlay or a direct sequence
// lookup leads to PlayAnimation, which swaps the flags of the old and new table rows, and then to
// PlaySequence, which only stores index, speed and change marks. ApplySequenceChange later starts
// the sequence on the model and schedules its footstep and end triggers. OnAnimationEnd decides
// what comes next, so a character keeps moving through its animations. Row priorities guard
// emotes, scripted sequences and knock-downs against replacing something more important, and
// dancers live in one list shared by the views.
constexpr f32 NATURAL = std::numeric_limits<f32>::infinity();
constexpr f32 MAX_SCALE = 50.0f;
constexpr f32 MAX_STEP = 10000.0f;

// Words of the character client's description block and the record flags read here.
constexpr u32 DESC_APPEARANCE = 3;
constexpr u32 DESC_PROFESSION = 5;
constexpr u32 APPEARANCE_SLOT_FORM = 6;
constexpr u32 RECORD_IDLE_VARIANTS = 0x200;
constexpr u32 RECORD_RESTLESS = 0x8000;

constexpr u32 STATUS_SLOW_MOVES = 0x8;
constexpr u32 STATUS_STANCE_A = 0x4000;
constexpr u32 STATUS_STANCE_B = 0x2000;

// The movement sectors' cosines: within 22.5 degrees of a direction, within 67.5.
constexpr f32 SECTOR_NEAR = 0.92388f;
constexpr f32 SECTOR_SIDE = 0.382683f;
// Speed² from which a player sprints and anyone runs.
constexpr f32 SPRINT_SPEED2 = 99225.0f;
// Both limits are squares, 315 and 150, and both are inclusive: a speed of exactly 150 already
// runs.
constexpr f32 RUN_SPEED2 = 22500.0f;

// Movement animations by sector 0..7 (0 ahead, 4 behind; 1..3 to the right, 5..7 to the left).
constexpr u32 MOVE_SLOW_STATUS[8] = {29, 29, 29, 20, 18, 19, 29, 29};
constexpr u32 MOVE_SPRINT[8] = {30, 30, 26, 20, 18, 19, 25, 30};
constexpr u32 MOVE_COMBAT_RUN[8] = {21, 23, 26, 20, 18, 19, 25, 22};
constexpr u32 MOVE_RUN[8] = {24, 28, 26, 20, 18, 19, 25, 27};
// Sectors 3 to 5 hold 20, 18 and 19 in all five tables, so moving backwards looks the same at any
// speed.
constexpr u32 MOVE_WALK[8] = {17, 17, 17, 20, 18, 19, 17, 17};

// Footsteps of allies on game maps and of the own character elsewhere, at the sequence's
// trigger times of these kinds.
constexpr u32 TRIGGER_KIND_HIT = 1;
constexpr u32 TRIGGER_KIND_LEFT_FOOT = 2;
constexpr u32 TRIGGER_KIND_RIGHT_FOOT = 6;
constexpr u32 MAP_KIND_GAME = 1;

// The sitting poses (byte 1..5 of the record) and the dance.
constexpr u32 POSE_SEQUENCES[6] = {0, 0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B};
constexpr u32 SEQ_DANCE = 0x43394F1D;
constexpr u32 SEQ_DANCE_PLAIN = 0x31939CBB;

// Emote options.
constexpr u32 EMOTE_PROP = 0x1;
constexpr u32 EMOTE_DANCER = 0x2;
constexpr u32 EMOTE_HELD = 0x4;
constexpr u32 EMOTE_KEEP = 0x8;
constexpr u32 EMOTE_LOOP = 0x10;
constexpr u32 EMOTE_MAX_PRIORITY = 0x20;
constexpr u32 SCRIPTED_MAX_PRIORITY = 0x300;
constexpr u32 PICK_UP_MAX_PRIORITY = 0x50;
constexpr u32 KNOCK_DOWN_MAX_PRIORITY = 0x201;
// One below the limit for a knock-down: at priority 0x201 a new knock-down is still accepted, but
// the lying animation does not take over.
constexpr u32 KNOCKED_AGAIN_MAX_PRIORITY = 0x200;
constexpr u32 LINK_FLAGS_HELD = AV_CHAR_LINK_ONCE | AV_CHAR_LINK_UNLOADED;

// Effect models of the server's sequences by level, and of a cheer.
constexpr u32 SEQUENCE_A_FILES[5] = {143808, 143811, 151825, 157995, 345363};
constexpr u32 SEQUENCE_B_FILES[12] = {344776, 344787, 344798, 344801, 344804, 344807,
                                      344810, 344813, 344816, 344819, 344822, 344825};
constexpr u32 FILE_CHEER_LOW = 352171;
constexpr u32 FILE_CHEER_HIGH = 352174;

// The cheer's sequence by profession 1..10, with and without the form flag of the appearance.
constexpr u32 CHEER_FORM[11] = {0x3730E023, 0x3730E013, 0x3730E013, 0x4EF90442, 0x352AB742, 0x4FA342D5,
                                0x51A96BB6, 0x3730E015, 0x3730E015, 0xD18C4B39, 0xD559E6F2};
constexpr u32 CHEER_PLAIN[11] = {0x3730E023, 0x3730E023, 0x3730E013, 0x51A96BA6, 0x3730E013, 0x352AB742,
                                 0x3730E013, 0x352AB742, 0x3730E015, 0xD18C4B3A, 0xD559E6F2};

// A dancer's model by record profession 7 and 8 (with the form flag), and the held object of
// professions 9 and 10; the prop of an emote by profession.
u32 DancerFile(u32 profession, bool form) {
    if (profession == 7)
        return form ? 193192 : 193187;
    if (profession == 8)
        return form ? 193194 : 193193;
    // Zero means no dancer, and Emote then creates none.
    return 0;
}

u32 PropFile(u32 profession) {
    switch (profession) {
        case 1: return 144781;
        case 2: return 144782;
        case 4: return 144779;
        case 5: return 144776;
        case 6: return 175338;
        case 7: return 175337;
        case 8: return 175343;
        case 9: return 275022;
        case 10: return 275021;
        default: return 144780;
    }
}

// The list is responsible for destroying the ghost. VIEW_DANCER on the view goes with an entry
// here and keeps a second one from being added for the same agent.
struct Dancer {
    u32 agent;
    AvGhost* ghost;
};

TArray<Dancer>& Dancers() {
    static TArray<Dancer> s_dancers;
    return s_dancers;
}

void RemoveDancer(u32 agent) {
    TArray<Dancer>& dancers = Dancers();
    for (u32 i = 0; i < dancers.Count(); ++i)
        if (dancers[i].agent == agent) {
            // The ghost goes first, because removing the entry drops the pointer to it.
            AvGhostDestroy(dancers[i].ghost);
            dancers.Remove(i);
            return;
        }
}

bool Finite(f32 v) {
    return std::isfinite(v);
}

}  // namespace

void CharDancersShutdown() {
    for (const Dancer& d : Dancers())
        AvGhostDestroy(d.ghost);
    Dancers().Clear();
}

// ---- Playback ----

u32 CCharView::Priority() const {
    // Without a current animation the priority is 0, which passes the limits used here.
    return m_animation < CHAR_ANIMATIONS ? CharAnimGetRow(m_animation).priority : 0;
}

// Must see the outgoing animation in m_animation to take its flags away, so the new number is
// stored only near the end. An index of -1 is allowed and still changes the state.
void CCharView::PlayAnimation(u32 animation, u32 seqId, i32 index, f32 duration) {
    const CharAnimRow& row = CharAnimGetRow(animation);
    const u32 before = m_animFlags;
    // Only the bits in flags leave with the old row. Those it brought in through flags2 stay until
    // something else clears them.
    if (m_animation < CHAR_ANIMATIONS)
        m_animFlags &= ~CharAnimGetRow(m_animation).flags;
    if (!row.keepsFollowUp)
        m_animFlags &= ~CHAR_ANIM_FLAG_FOLLOW_UP;
    m_animFlags |= row.flags | row.flags2;
    // Compares the emote bit before and after the swap, so going from one emote straight to
    // another starts no new cue.
    if (IsPlayer() && ((before ^ m_animFlags) & CHAR_ANIM_FLAG_EMOTE)) {
        if (m_animFlags & CHAR_ANIM_FLAG_EMOTE)
            AvProcs().musicOnSequence(m_agentId, seqId, m_position);
        else
            AvProcs().musicDropCue(m_agentId);
    }
    m_animation = animation;
    PlaySequence(seqId, index, duration);
}

// Records the request without touching playback on the model. If several come before
// ApplySequenceChange runs, the last one is played.
void CCharView::PlaySequence(u32 seqId, i32 index, f32 duration) {
    m_viewFlags |= VIEW_SEQ_CHANGED;
    // Asking again for a repeating sequence that is already current lets it run on instead of
    // jumping to its start.
    if (index != m_seqIndex || !(m_animFlags & CHAR_ANIM_FLAG_REPEATS))
        m_viewFlags |= VIEW_SEQ_RESTART;
    // An animation without a sequence gets a length of 1 at speed 1, so its end trigger still
    // fires and the character moves on.
    if (index < 0 || !m_model) {
        index = -1;
        m_seqLength = 1;
        m_animScale = 1;
    } else {
        ModelSeqInfo info{};
        ModelSeqGetInfo(m_model, (u32)index, &info);
        m_seqLength = info.seconds;
        // A 2 second sequence wanted in 0.5 seconds gets a scale of 4. Wanted in 0.02 seconds it
        // would be 100, above the limit, and is played at 1.
        m_animScale = duration == NATURAL ? 1.0f : m_seqLength / duration;
        // A duration the sequence cannot be played in (too short, none, not a number) plays
        // it at its own speed.
        if (m_animScale > MAX_SCALE) {
            if (const char16_t* name = CharName(m_agentId))
                AvLogNamed(2, name, u"Animation scale limit exceeded");
            else
                LogMsg(2, "AgentView: agent %u: animation scale limit exceeded", m_agentId);
            m_animScale = 1;
        } else if (!(m_animScale > 0) || !Finite(m_animScale)) {
            m_animScale = 1;
        }
    }
    m_seqIndex = index;
    m_seqId = seqId;
}

// When the set offers no choice the animation still becomes current with index -1, so flags and
// the end trigger work as usual.
void CCharView::ChooseAndPlay(u32 animation) {
    CharAnimChoice choice{AV_SEQ_NONE, 0};
    CharAnimSet* set = AnimSet();
    const bool found = set && CharAnimChoose(set, m_weaponKind, animation, &choice);
    PlayAnimation(animation, choice.seqId, found ? (i32)choice.index : -1, NATURAL);
}

void CCharView::ApplySequenceChange() {
    if (!(m_viewFlags & (VIEW_SEQ_RESTART | VIEW_SEQ_CHANGED)))
        return;
    const CharAnimRow& row = CharAnimGetRow(m_animation < CHAR_ANIMATIONS ? m_animation : CHAR_ANIM_IDLE);
    if ((m_viewFlags & VIEW_SEQ_RESTART) && m_seqIndex >= 0 && m_model)
        ModelSeqPlayIndex(m_model, (u32)m_seqIndex, row.playFlags | (m_flags & AV_FLAG_DRAWN ? 0 : MODEL_SEQ_CUT));
    if (m_viewFlags & VIEW_SEQ_CHANGED) {
        // Keeps the repeat flag in step with the row, because PlaySequence reads it to decide
        // whether the same index must restart.
        if (row.playFlags & MODEL_SEQ_ONCE)
            m_animFlags &= ~CHAR_ANIM_FLAG_REPEATS;
        else
            m_animFlags |= CHAR_ANIM_FLAG_REPEATS;
        if (m_animFlags & 0x40)
            CancelTriggers(AV_CHAR_TRIGGER_ANIMATION_END, true);
        if (m_animFlags & 0x80)
            CancelTriggers(AV_CHAR_TRIGGER_FOOTSTEP, true);
        const bool game = AvMapGetKind() == MAP_KIND_GAME;
        const bool steps = game ? (m_viewFlags & VIEW_ALLY) : (m_viewFlags & VIEW_SELF);
        if (steps && m_model && m_seqIndex >= 0) {
            const f32 left = AvSeqTriggerTime(m_model, m_seqIndex, TRIGGER_KIND_LEFT_FOOT);
            const f32 right = AvSeqTriggerTime(m_model, m_seqIndex, TRIGGER_KIND_RIGHT_FOOT);
            // A time that is not finite means there is no step to schedule. The context tells the
            // feet apart: 0 for left, 1 for right.
            if (Finite(left))
                Schedule(AV_CHAR_TRIGGER_FOOTSTEP, left, 0);
            if (Finite(right))
                Schedule(AV_CHAR_TRIGGER_FOOTSTEP, right, 1);
        }
        // Length over speed gives the real running time: 2 seconds at scale 4 end after 0.5. The
        // context carries the animation this end belongs to.
        if (m_animation < CHAR_ANIMATIONS)
            Schedule(AV_CHAR_TRIGGER_ANIMATION_END, m_seqLength / m_animScale, m_animation);
    }
    m_viewFlags &= ~(VIEW_SEQ_RESTART | VIEW_SEQ_CHANGED);
}

void CCharView::PlayOnNewBody() {
    if (!m_agentId || m_animation >= CHAR_ANIMATIONS)
        return;
    // Animations of the caller's sequences have no choice of their own on another model.
    const bool chosen = CharAnimGetRow(m_animation).base[0] < 0xFFFFFFFC;
    ChooseAndPlay(chosen ? m_animation : MovementOrIdle());
    // The new model has not started anything yet, so the sequence must start even if PlaySequence
    // saw the same repeating index.
    m_viewFlags |= VIEW_SEQ_RESTART;
}

// Turns elapsed time into sequence time: scale 2 and 0.03 seconds make a step of 0.06.
f32 CCharView::AnimationStep(f32 elapsed) {
    const f32 scale = m_animScale != 0 ? m_animScale : 1.0f;
    const f32 step = scale * elapsed;
    if (step >= 0 && step < MAX_STEP)
        return step;
    // A step the model's clock cannot take (a huge or negative frame, a broken scale): logged
    // once for the view, and the model moves by what it can.
    if (!m_stepLogged) {
        m_stepLogged = true;
        LogMsg(2, "AgentView: agent %u: scale=%g elapsed=%g", m_agentId, (double)scale, (double)elapsed);
    }
    // Too large a step becomes the largest float below the limit; a negative one or a NaN becomes
    // 0.
    return step >= MAX_STEP ? std::nextafter(MAX_STEP, 0.0f) : 0.0f;
}

// ---- Choice ----

u32 CCharView::ChooseMovement() const {
    const f32 vx = m_velocity[0], vy = m_velocity[1];
    const f32 speed2 = vx * vx + vy * vy;
    // Standing still yields a turn or nothing, and the return also keeps the division by speed
    // below from dividing by 0.
    if (speed2 == 0) {
        if (m_flags & AV_FLAG_TURN_LEFT)
            return CHAR_ANIM_TURN_LEFT;
        if (m_flags & AV_FLAG_TURN_RIGHT)
            return CHAR_ANIM_TURN_RIGHT;
        return CHAR_ANIM_NONE;
    }
    const f32 speed = std::sqrt(speed2);
    const f32 ux = vx / speed, uy = vy / speed;
    const f32 fx = m_direction[0], fy = m_direction[1];
    // d is the cosine of the angle between movement and facing, and the sign of c gives the side,
    // positive for left. Facing (1, 0) and moving (0, 1) gives d = 0 and c = 1, sector 6. Moving
    // (0.71, -0.71) gives sector 1.
    const f32 d = ux * fx + uy * fy;
    const f32 c = uy * fx - fy * ux;
    u32 sector;
    if (d > SECTOR_NEAR)
        sector = 0;
    else if (d < -SECTOR_NEAR)
        sector = 4;
    else if (d > SECTOR_SIDE)
        sector = c >= 0 ? 7 : 1;
    else if (d > -SECTOR_SIDE)
        sector = c >= 0 ? 6 : 2;
    else
        sector = c >= 0 ? 5 : 3;
    // The slow status comes before speed. After it, a player at 320 sprints, while a non-player at
    // the same speed uses the run tables.
    if (m_dataVisible.status & STATUS_SLOW_MOVES)
        return MOVE_SLOW_STATUS[sector];
    if (IsPlayer() && speed2 >= SPRINT_SPEED2)
        return MOVE_SPRINT[sector];
    if (speed2 >= RUN_SPEED2)
        return (m_viewFlags & VIEW_COMBAT) ? MOVE_COMBAT_RUN[sector] : MOVE_RUN[sector];
    return MOVE_WALK[sector];
}

u32 CCharView::ChooseIdle() const {
    // The order is the rule: death hides the stances, stance A hides stance B, and both hide
    // combat.
    if (m_viewFlags & VIEW_DEAD)
        return CHAR_ANIM_DEAD;
    if (m_dataVisible.status & STATUS_STANCE_A)
        return CHAR_ANIM_IDLE_A;
    if (m_dataVisible.status & STATUS_STANCE_B)
        return CHAR_ANIM_IDLE_B;
    // Outside combat a restless character behaves as if fighting in one of four draws. The fidget
    // is then chosen in five of eight cases.
    if ((m_viewFlags & VIEW_COMBAT) || ((RecordFlags() & RECORD_RESTLESS) && (RandomU32() & 3) == 3))
        return (RandomU32() & 7) < 5 ? CHAR_ANIM_COMBAT_FIDGET : CHAR_ANIM_COMBAT_IDLE;
    return CHAR_ANIM_IDLE;
}

u32 CCharView::MovementOrIdle() const {
    // Death is tested before velocity, so a body that still has speed does not walk.
    if (m_viewFlags & VIEW_DEAD)
        return CHAR_ANIM_DEAD;
    const u32 move = ChooseMovement();
    return move != CHAR_ANIM_NONE ? move : ChooseIdle();
}

// ---- Fidgets ----

void CCharView::RestartFidget() {
    if (!m_agentId || AvIsCinematic())
        return;
    // Cancelling first leaves a single fidget pending however often this is called.
    CancelTriggers(AV_CHAR_TRIGGER_FIDGET, false);
    const f32 r = RandomFloat();
    f32 delay;
    // With r from 0 to 1 a player waits 5 to 20, a character with idle variants 60 to 400 and the
    // others 5 to 15.
    if (IsPlayer())
        delay = 5 + 15 * r;
    else if (RecordFlags() & RECORD_IDLE_VARIANTS)
        delay = 60 + 340 * r;
    else
        delay = 5 + 10 * r;
    Schedule(AV_CHAR_TRIGGER_FIDGET, delay);
}

void CCharView::OnFidget() {
    if (AvIsCinematic())
        return;
    switch (m_animation) {
        case CHAR_ANIM_IDLE_A: ChooseAndPlay(CHAR_ANIM_FIDGET_A); return;
        case CHAR_ANIM_IDLE_B: ChooseAndPlay(CHAR_ANIM_FIDGET_B); return;
        case CHAR_ANIM_IDLE: {
            const CharAnimSet* set = AnimSet();
            const u32 variant = set && (RecordFlags() & RECORD_IDLE_VARIANTS) ? CharAnimRandomIdle(set) : AV_SEQ_NONE;
            // A variant needs both an entry in the set and a sequence on this model; without
            // either the ordinary fidget plays.
            const i32 index = variant != AV_SEQ_NONE && m_model ? AvSeqFind(m_model, variant, 0) : -1;
            if (index >= 0) {
                PlayAnimation(CHAR_ANIM_EMOTE, variant, index, NATURAL);
                RestartFidget();
            } else {
                ChooseAndPlay(CHAR_ANIM_FIDGET);
            }
            return;
        }
        // The character is busy with something else, so the fidget is put off by a new random
        // delay.
        default: RestartFidget(); return;
    }
}

// ---- What follows an animation ----

void CCharView::OnAnimationEnd(u32 animation) {
    // The numbers are rows of the animation table. Some groups are chosen afresh, which may pick
    // another sequence, while others continue the stored sequence.
    switch (animation) {
        case 0:
        case 1:
        case 2:
        case 57: ChooseAndPlay(animation); break;
        case 3:
            if (m_viewFlags & VIEW_COMBAT)
                ChooseAndPlay((RandomU32() & 7) < 5 ? CHAR_ANIM_COMBAT_FIDGET : CHAR_ANIM_COMBAT_IDLE);
            else
                ChooseAndPlay(ChooseIdle());
            break;
        case 4:
        case 5:
        case 6:
        // Rows 4 to 7 lead back to rows 0 to 3: 6 is followed by 2.
        case 7: ChooseAndPlay(animation - 4); break;
        case 12:
        case 58:
        // Goes to an idle without looking at velocity, unlike the group below.
        case 59: ChooseAndPlay(ChooseIdle()); break;
        case 8:
        case 9:
        case 10:
        case 11:
        case 14:
        case 15:
        case 16:
        case 33:
        case 34:
        case 55: ChooseAndPlay(MovementOrIdle()); break;
        case 13:
        case 60: PlaySequence(m_seqId, m_seqIndex, NATURAL); break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 24:
        case 25:
        case 26:
        case 27:
        case 28:
        case 29:
        // Keeps the animation and its index. If the sequence repeats it runs on without a restart,
        // and only its triggers are scheduled again.
        case 30: PlaySequence(m_seqId, m_seqIndex, NATURAL); break;
        case 35:
        case 36:
        case 37:
        case 38:
        case 39:
        case 40: ChooseAndPlay(m_animation); break;
        case 56:
            // Lies still until the knock-down trigger starts the rise. If something of higher
            // priority has taken over, or the set has no such sequence, nothing changes.
            if (Priority() <= KNOCKED_AGAIN_MAX_PRIORITY) {
                CharAnimChoice choice{};
                if (AnimSet() && CharAnimChoose(AnimSet(), m_weaponKind, CHAR_ANIM_KNOCKED, &choice))
                    PlayAnimation(CHAR_ANIM_KNOCKED, choice.seqId, (i32)choice.index, NATURAL);
            }
            break;
        case CHAR_ANIM_DYING:
            // The head is read again after each free, so the loop ends only when no action is left
            // waiting on the dead character.
            while (ActionChar* a = m_actionQueue.Head())
                CharActionFree(a);
            if (m_viewFlags & VIEW_FOCUS)
                FrameBroadcast(UI_MSG_CHAR_DEATH_DONE, 0, 0);
            AvProcs().shadowFadeOut(this, 5.0f);
            break;
        default:
            // Attack rows up to 52 also renew the combat state, and do so before the choice, so
            // that a run or idle picked next is the combat one.
            if (animation >= CHAR_ANIM_ATTACK && animation <= 52) {
                EnterCombat();
                ChooseAndPlay(MovementOrIdle());
            }
            // 21..23, 31, 32, 53, 54, 61: nothing follows.
            break;
    }
}

// ---- Sitting, scripted sequences, flinches, knock-downs ----

void CCharView::SetPose() {
    m_viewFlags |= VIEW_SITTING;
    const u32 pose = m_dataVisible.pose;
    // A pose out of range, or one the model has no sequence for, falls through to the ordinary
    // choice below.
    if (pose >= 1 && pose <= 5 && m_model) {
        const i32 index = AvSeqFind(m_model, POSE_SEQUENCES[pose], 0);
        if (index >= 0) {
            PlayAnimation(CHAR_ANIM_STAND_UP, POSE_SEQUENCES[pose], index, NATURAL);
            return;
        }
    }
    ChooseAndPlay(CHAR_ANIM_STAND_UP);
}

// Returns the sequence's index, or -1 when priority, a missing model or a missing sequence
// prevents it; the current animation is then left alone.
i32 CCharView::PlayScripted(u32 seqId, bool repeat, u32 variant) {
    if (Priority() > SCRIPTED_MAX_PRIORITY || !m_model)
        return -1;
    const i32 index = AvSeqFind(m_model, seqId, variant);
    if (index < 0)
        return -1;
    PlayAnimation(repeat ? CHAR_ANIM_SCRIPTED_LOOP : CHAR_ANIM_SCRIPTED, seqId, index, NATURAL);
    return index;
}

void CCharView::StopScripted() {
    // Only the repeating form needs stopping. A scripted sequence played once is left to reach its
    // own end.
    if (m_animation == CHAR_ANIM_SCRIPTED_LOOP)
        ChooseAndPlay(MovementOrIdle());
}

// Blends over whatever is playing: m_animation, the flags and the triggers stay, so the
// interrupted movement carries on beneath it.
void CCharView::Flinch(bool heavy) {
    const u32 animation = (m_dataVisible.status & STATUS_STANCE_A) ? CHAR_ANIM_FLINCH_STANCE : CHAR_ANIM_FLINCH;
    CharAnimChoice choice{};
    if (!m_model || !AnimSet() || !CharAnimChoose(AnimSet(), m_weaponKind, animation, &choice))
        return;
    if (heavy)
        ModelSeqBlend(m_model, choice.index, 0, 0.4f, 0.1f, 0.3f, 0.8f);
    else
        ModelSeqBlend(m_model, choice.index, 0, 0.25f, 0.05f, 0.2f, 0.5f);
}

void CCharView::KnockDown(f32 seconds) {
    if (Priority() > KNOCK_DOWN_MAX_PRIORITY)
        return;
    CharAnimChoice down{AV_SEQ_NONE, 0}, up{AV_SEQ_NONE, 0};
    CharAnimSet* set = AnimSet();
    const bool haveDown = set && m_model && CharAnimChoose(set, m_weaponKind, CHAR_ANIM_KNOCK_DOWN, &down);
    const bool haveUp = set && m_model && CharAnimChoose(set, m_weaponKind, CHAR_ANIM_GET_UP, &up);
    // Without both halves the whole time is given to the rise, or to no sequence at all if that is
    // the missing one.
    if (!haveDown || !haveUp) {
        PlayAnimation(CHAR_ANIM_GET_UP, up.seqId, haveUp ? (i32)up.index : -1, seconds);
        return;
    }
    ModelSeqInfo info{};
    ModelSeqGetInfo(m_model, down.index, &info);
    f32 lDown = info.seconds;
    ModelSeqGetInfo(m_model, up.index, &info);
    f32 lUp = info.seconds;
    // Squeezes fall and rise into the time given. Lengths of 1 and 1.5 in 2 seconds use k = 0.8,
    // giving 0.8 and 1.2. With 4 seconds both keep their length and the character lies still in
    // between.
    if (lDown + lUp > seconds) {
        const f32 k = seconds / (lDown + lUp);
        lDown *= k;
        lUp *= k;
    }
    // A character already on the ground does not fall again; only the moment of its rise is moved.
    if ((m_animFlags & CHAR_ANIM_FLAG_KNOCKED_DOWN) &&
        (m_animation == CHAR_ANIM_KNOCK_DOWN || m_animation == CHAR_ANIM_KNOCKED))
        CancelTriggers(AV_CHAR_TRIGGER_KNOCK_DOWN, false);
    else
        PlayAnimation(CHAR_ANIM_KNOCK_DOWN, down.seqId, (i32)down.index, lDown);
    // The rise's length rides in the trigger's context as f32 bits.
    u32 bits;
    std::memcpy(&bits, &lUp, 4);
    // The rise starts so that it ends with the time given: 2 - 1.2 = 0.8 in the squeezed case, 4 -
    // 1.5 = 2.5 in the long one. The max absorbs a rounding error below 0.
    Schedule(AV_CHAR_TRIGGER_KNOCK_DOWN, std::max(seconds - lUp, 0.0f), bits);
}

void CCharView::OnKnockDownContinues(f32 seconds) {
    // If another animation has cleared the flag or outranks the rise, the late trigger does
    // nothing.
    if (!(m_animFlags & CHAR_ANIM_FLAG_KNOCKED_DOWN) || Priority() > KNOCK_DOWN_MAX_PRIORITY)
        return;
    CharAnimChoice up{};
    if (AnimSet() && m_model && CharAnimChoose(AnimSet(), m_weaponKind, CHAR_ANIM_GET_UP, &up))
        PlayAnimation(CHAR_ANIM_GET_UP, up.seqId, (i32)up.index, seconds);
    else
        ChooseAndPlay(ChooseIdle());
}

// ---- Emotes, cheers, the server's sequences, picking up ----

void CCharView::EndEmoteProps() {
    // Works only once the animation has moved on from the emote, so it has to be called after a
    // change.
    if (!(m_viewFlags & (VIEW_HELD_OBJECT | VIEW_DANCER)) || m_animation == CHAR_ANIM_EMOTE ||
        m_animation == CHAR_ANIM_EMOTE_LOOP)
        return;
    if (m_viewFlags & VIEW_HELD_OBJECT) {
        // The flag does not say which kind is held: props use one link kind, the dance's objects
        // the other, both under key 0. Removing the absent one has no effect.
        RemoveLink(AV_CHAR_LINK_PROP, 0);
        RemoveLink(AV_CHAR_LINK_AURA, 0);
    }
    if (m_viewFlags & VIEW_DANCER)
        RemoveDancer(m_agentId);
    m_viewFlags &= ~(VIEW_HELD_OBJECT | VIEW_DANCER);
}

// Takes over the action and frees it on every path out. Its parameters are the sequence, the
// options and the variant.
void CCharView::Emote(ActionChar* a) {
    if (Priority() > EMOTE_MAX_PRIORITY) {
        CharActionFree(a);
        return;
    }
    u32 seq = a->p[0].u;
    const u32 options = a->p[1].u, variant = a->p[2].u;
    u32 animation = CHAR_ANIM_EMOTE;
    if (options & EMOTE_LOOP) {
        // A kept loop that is already playing this sequence is left undisturbed.
        if ((options & EMOTE_KEEP) && seq == m_seqId) {
            CharActionFree(a);
            return;
        }
        if (!(options & EMOTE_KEEP))
            m_viewFlags |= VIEW_SEQ_RESTART;
        animation = CHAR_ANIM_EMOTE_LOOP;
    }
    // Clearing the flag with the entry lets the code below create a new dancer.
    if (!(options & EMOTE_KEEP) && (m_viewFlags & VIEW_DANCER)) {
        RemoveDancer(m_agentId);
        m_viewFlags &= ~VIEW_DANCER;
    }
    const bool disguised = m_animSetDisguise != nullptr;
    const u32 profession = RecordWord(DESC_PROFESSION) & 0xFF;
    const bool form = CharDataAppearanceUnpack(APPEARANCE_SLOT_FORM, RecordWord(DESC_APPEARANCE)) != 0;
    if (seq == SEQ_DANCE) {
        u32 primary, secondary;
        Professions(&primary, &secondary);
        bool applied = false;
        // The primary profession decides whether a dancer is due, while the record's profession
        // picks the file. When no file fits, the special dance is still used, only without the
        // dancer.
        if ((options & EMOTE_DANCER) && (primary == 7 || primary == 8) && !disguised) {
            applied = true;
            const u32 file = DancerFile(profession, form);
            if (!(m_viewFlags & VIEW_DANCER) && file) {
                char16_t path[32];
                FilePathFromId(file, path);
                if (AvGhost* g = AvGhostCreateFromFile(path, SEQ_DANCE, NATURAL, m_position, 2)) {
                    AvGhostSetFacing(g, m_direction);
                    Dancers().Add({m_agentId, g});
                    // Set only once the ghost exists and is listed, so a failed creation can be
                    // tried again by a later emote.
                    m_viewFlags |= VIEW_DANCER;
                }
            }
        }
        if ((options & EMOTE_HELD) && (primary == 9 || primary == 10) && !disguised &&
            !(m_viewFlags & VIEW_HELD_OBJECT)) {
            applied = true;
            AddLink(AV_CHAR_LINK_AURA, 0, profession == 9 ? 272500 : 272495, 1.0f, LINK_FLAGS_HELD);
            m_viewFlags |= VIEW_HELD_OBJECT;
        }
        // None of the special dances applied, so the plain sequence replaces the requested one.
        if (!applied)
            seq = SEQ_DANCE_PLAIN;
    } else if ((options & EMOTE_PROP) && !disguised && !(m_viewFlags & VIEW_HELD_OBJECT)) {
        AddLink(AV_CHAR_LINK_PROP, 0, PropFile(profession), 1.0f, LINK_FLAGS_HELD);
        m_viewFlags |= VIEW_HELD_OBJECT;
    }
    const i32 index = m_model ? AvSeqFind(m_model, seq, variant) : -1;
    // A model without the sequence returns to moving or idling; EndEmoteProps can then take away a
    // prop attached above.
    if (index < 0)
        ChooseAndPlay(MovementOrIdle());
    else
        PlayAnimation(animation, seq, index, NATURAL);
    CharActionFree(a);
}

void CCharView::Cheer(ActionChar* a) {
    u32 profession = RecordWord(DESC_PROFESSION) & 0xFF;
    // Unknown professions use entry 0, which keeps the index inside the tables of 11.
    if (profession > 10)
        profession = 0;
    const bool form = CharDataAppearanceUnpack(APPEARANCE_SLOT_FORM, RecordWord(DESC_APPEARANCE)) == 1;
    const u32 seq = form ? CHEER_FORM[profession] : CHEER_PLAIN[profession];
    const i32 index = m_model ? AvSeqFind(m_model, seq, 0) : -1;
    if (index >= 0)
        PlayAnimation(CHAR_ANIM_EMOTE, seq, index, NATURAL);
    // The effect does not depend on the sequence having been found. Level 0 shows none, 1 the low
    // one, 2 and above the high one.
    if (const u32 level = a->p[1].u)
        AvProcs().charStartEffectModel(this, level < 2 ? FILE_CHEER_LOW : FILE_CHEER_HIGH, 0);
    CharActionFree(a);
}

void CCharView::PlayServerSequence(ActionChar* a) {
    const u32 seq = a->p[0].u, level = a->p[1].u;
    const i32 index = m_model ? AvSeqFind(m_model, seq, 0) : -1;
    if (index >= 0)
        PlayAnimation(CHAR_ANIM_EMOTE, seq, index, NATURAL);
    if (a->code == AV_CHAR_ACTION_SEQUENCE_A) {
        // Levels 3 to 5 give step 0, 6 to 8 give 1, and 15 and above give 4. The signed cast lets
        // level 0 become -1, which the clamp raises to 0.
        const i32 step = ((i32)level - 3) / 3;
        AvProcs().charStartEffectModel(this, SEQUENCE_A_FILES[std::clamp(step, 0, 4)], 0);
    } else if (level) {
        // Levels 1 to 12 map to entries 0 to 11, and higher ones use the last.
        AvProcs().charStartEffectModel(this, SEQUENCE_B_FILES[std::clamp(level, 1u, 12u) - 1], 0);
    }
    CharActionFree(a);
}

void CCharView::PickUp(ActionChar* a) {
    // Here the limit itself is excluded. When the animation is refused the done trigger is still
    // scheduled, so the pick-up completes.
    if (Priority() < PICK_UP_MAX_PRIORITY)
        ChooseAndPlay(CHAR_ANIM_PICK_UP);
    const f32 at = m_model ? AvSeqTriggerTime(m_model, m_seqIndex, TRIGGER_KIND_HIT) : NATURAL;
    // The sequence's own time is divided by the playing speed: 0.6 at scale 2 is reached after
    // 0.3. Without a hit time the pick-up is done at once.
    Schedule(AV_CHAR_TRIGGER_PICK_UP_DONE, Finite(at) ? at / m_animScale : 0.0f);
    CharActionFree(a);
}

}  // namespace IAgentView
