// The character views: the record of stats, status and appearance bytes that the module keeps
// per agent id whether or not a view exists (so that what the server said survives until the
// view is made and seeds it), and the view of one character agent with its label colour, name,
// query answers, life states and the fill of its health bar.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"
#include "Engine/Sound/SndSound.h"
#include "Kx/AgentView/AvAgent.h"
#include "Kx/AgentView/AvCharAnim.h"
#include "Kx/AgentView/AvCharRecords.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/Composite/Composite.h"

constexpr u32 AV_CHAR_STAT_ENERGY = 0;
constexpr u32 AV_CHAR_STAT_HEALTH = 1;
constexpr u32 AV_CHAR_STATS = 2;
// The category answered for an agent without a character view.
constexpr u32 AV_CHAR_CATEGORY_NONE = 7;
// The status bits the windows are told of when they change.
constexpr u32 AV_CHAR_STATUS_REPORTED = 0x80008892;
constexpr u32 AV_CHAR_STATUS_DEAD = 0x10;
// Animation flags (m_animFlags): casting, an emote (music for players), the sequence repeats,
// moving, knocked down, the next attack follows up; busy keeps the view's actions waiting.
constexpr u32 CHAR_ANIM_FLAG_CASTING = 0x1;
constexpr u32 CHAR_ANIM_FLAG_EMOTE = 0x2;
constexpr u32 CHAR_ANIM_FLAG_REPEATS = 0x4;
constexpr u32 CHAR_ANIM_FLAG_MOVING = 0x8;
constexpr u32 CHAR_ANIM_FLAG_KNOCKED_DOWN = 0x10;
constexpr u32 CHAR_ANIM_FLAG_FOLLOW_UP = 0x20;
constexpr u32 CHAR_ANIM_FLAG_BUSY = 0x400;

// The character animations the view plays by name (the others by their rows' numbers).
enum : u32 {
    CHAR_ANIM_IDLE_A = 0,  // status 0x4000
    CHAR_ANIM_IDLE_B = 1,  // status 0x2000
    CHAR_ANIM_IDLE = 2,
    CHAR_ANIM_COMBAT_IDLE = 3,
    CHAR_ANIM_FIDGET_A = 4,
    CHAR_ANIM_FIDGET_B = 5,
    CHAR_ANIM_FIDGET = 6,
    CHAR_ANIM_COMBAT_FIDGET = 7,
    CHAR_ANIM_STANCE_A_ON = 8,
    CHAR_ANIM_STANCE_A_OFF = 9,
    CHAR_ANIM_STANCE_B_ON = 10,
    CHAR_ANIM_STANCE_B_OFF = 11,
    CHAR_ANIM_EMOTE = 12,
    CHAR_ANIM_EMOTE_LOOP = 13,
    CHAR_ANIM_SIT_DOWN = 14,
    CHAR_ANIM_STAND_UP = 16,
    CHAR_ANIM_WALK = 17,
    CHAR_ANIM_RUN = 24,
    CHAR_ANIM_TURN_LEFT = 31,
    CHAR_ANIM_TURN_RIGHT = 32,
    CHAR_ANIM_PICK_UP = 33,
    CHAR_ANIM_RESURRECT = 34,
    CHAR_ANIM_WIND_UP = 35,
    CHAR_ANIM_ATTACK = 41,
    CHAR_ANIM_ATTACK_LONG = 42,
    CHAR_ANIM_ATTACK_VARIANT = 43,
    CHAR_ANIM_ATTACK_FOLLOW_UP = 44,
    CHAR_ANIM_SKILL_ATTACK = 45,
    CHAR_ANIM_FLINCH = 53,
    CHAR_ANIM_FLINCH_STANCE = 54,
    CHAR_ANIM_KNOCK_DOWN = 56,
    CHAR_ANIM_KNOCKED = 57,
    CHAR_ANIM_GET_UP = 58,
    CHAR_ANIM_SCRIPTED = 59,
    CHAR_ANIM_SCRIPTED_LOOP = 60,
    CHAR_ANIM_DEAD = 61,
    CHAR_ANIM_DYING = 62,
};

// A stat as the windows read it: the shown fraction (min(cap, value), 0..1), the maximum in
// points, the change per second, the cap (at least 0) and the status word.
// Effect codes: what a character's effect shows when it is played.
constexpr u32 AV_CHAR_EFFECT_AURA = 0;
constexpr u32 AV_CHAR_EFFECT_CAMERA_SHAKE = 1;
constexpr u32 AV_CHAR_EFFECT_DAMAGE = 2;
constexpr u32 AV_CHAR_EFFECT_TAG = 3;
constexpr u32 AV_CHAR_EFFECT_NUMBER_TEXT = 4;
constexpr u32 AV_CHAR_EFFECT_COLOURED_NUMBER_TEXT = 5;
constexpr u32 AV_CHAR_EFFECT_LEVEL = 6;
constexpr u32 AV_CHAR_EFFECT_ENGAGEMENT = 7;
constexpr u32 AV_CHAR_EFFECT_CATEGORY = 8;
constexpr u32 AV_CHAR_EFFECT_ON_CHAR = 9;
constexpr u32 AV_CHAR_EFFECT_AT_POINT = 10;
constexpr u32 AV_CHAR_EFFECT_STAT_CHANGE = 11;
constexpr u32 AV_CHAR_EFFECT_STAT_CAP = 12;
constexpr u32 AV_CHAR_EFFECT_NUMBER = 13;
constexpr u32 AV_CHAR_EFFECT_STAT_MAX = 14;
constexpr u32 AV_CHAR_EFFECT_STAT_RATE = 15;
constexpr u32 AV_CHAR_EFFECT_ADD_ENERGY = 16;
constexpr u32 AV_CHAR_EFFECT_SET_STATUS = 17;
constexpr u32 AV_CHAR_EFFECT_CHANGE_STATUS = 18;
constexpr u32 AV_CHAR_EFFECT_KNOCK_DOWN = 19;
// Damage flags: a heavy hit, a gain (no health change on the record), fatal, the reaction shown.
constexpr u32 AV_CHAR_DAMAGE_HEAVY = 0x1;
constexpr u32 AV_CHAR_DAMAGE_NO_CHANGE = 0x2;
constexpr u32 AV_CHAR_DAMAGE_FATAL = 0x10000;
constexpr u32 AV_CHAR_DAMAGE_REACTION_SHOWN = 0x20000;

// Action codes: what a character does, queued on its view and played in order.
constexpr u32 AV_CHAR_ACTION_STRIKE_BEGIN = 0;
constexpr u32 AV_CHAR_ACTION_STRIKE_BEGIN_ALT = 1;
constexpr u32 AV_CHAR_ACTION_ATTACK_STOP = 2;
constexpr u32 AV_CHAR_ACTION_ATTACK = 3;
constexpr u32 AV_CHAR_ACTION_EMOTE = 5;
constexpr u32 AV_CHAR_ACTION_CHEER = 6;
constexpr u32 AV_CHAR_ACTION_SEQUENCE_A = 7;
constexpr u32 AV_CHAR_ACTION_SEQUENCE_B = 8;
constexpr u32 AV_CHAR_ACTION_EQUIP = 9;
constexpr u32 AV_CHAR_ACTION_PROJECTILE = 11;
constexpr u32 AV_CHAR_ACTION_PROJECTILE_HIT = 12;
constexpr u32 AV_CHAR_ACTION_PICK_UP = 13;
constexpr u32 AV_CHAR_ACTION_COMPOSITE_NOTIFY = 15;
constexpr u32 AV_CHAR_ACTION_DEFERRED = 16;
constexpr u32 AV_CHAR_ACTION_SKILL_STRIKE = 17;
constexpr u32 AV_CHAR_ACTION_SKILL_STRIKE_ALT = 18;
constexpr u32 AV_CHAR_ACTION_SKILL_ATTACK_STOP = 19;
constexpr u32 AV_CHAR_ACTION_SKILL_ATTACK = 21;
constexpr u32 AV_CHAR_ACTION_SKILL_RELEASE = 22;
constexpr u32 AV_CHAR_ACTION_SKILL_CAST_STOP = 23;
constexpr u32 AV_CHAR_ACTION_SKILL_TIME = 24;
constexpr u32 AV_CHAR_ACTION_SKILL_CAST = 25;
constexpr u32 AV_CHAR_ACTION_UNEQUIP = 27;
// Damage flags added by the action a damage waited for: no hit sound, the hit's sound argument.
constexpr u32 AV_CHAR_DAMAGE_NO_HIT_SOUND = 0x40000;
constexpr u32 AV_CHAR_DAMAGE_SOUND_ARG = 0x80000;

// Trigger types of a character view.
constexpr u32 AV_CHAR_TRIGGER_COMBAT_END = 1;
constexpr u32 AV_CHAR_TRIGGER_LINK = 2;
constexpr u32 AV_CHAR_TRIGGER_ANIMATION_END = 3;
constexpr u32 AV_CHAR_TRIGGER_WIND_UP = 4;
constexpr u32 AV_CHAR_TRIGGER_CAST_LOOP = 5;
constexpr u32 AV_CHAR_TRIGGER_RELEASE = 6;
constexpr u32 AV_CHAR_TRIGGER_SECOND_RELEASE = 7;
constexpr u32 AV_CHAR_TRIGGER_HIT = 8;
constexpr u32 AV_CHAR_TRIGGER_FIDGET = 9;
constexpr u32 AV_CHAR_TRIGGER_FOOTSTEP = 10;
constexpr u32 AV_CHAR_TRIGGER_HIT_FLASH_END = 13;
constexpr u32 AV_CHAR_TRIGGER_PROJECTILE_HIT = 14;
constexpr u32 AV_CHAR_TRIGGER_PICK_UP_DONE = 16;
constexpr u32 AV_CHAR_TRIGGER_SWING = 18;
constexpr u32 AV_CHAR_TRIGGER_KNOCK_DOWN = 19;
constexpr u32 AV_CHAR_TRIGGER_TYPES = 22;

// Link kinds of the models attached to a character (the attach point each takes is the body's).
constexpr u32 AV_CHAR_LINK_IMPACT = 0;
constexpr u32 AV_CHAR_LINK_AURA = 1;
constexpr u32 AV_CHAR_LINK_PLAYER_MARKER = 2;
constexpr u32 AV_CHAR_LINK_NPC_MARKER = 3;
constexpr u32 AV_CHAR_LINK_HELD_4 = 4;
constexpr u32 AV_CHAR_LINK_PROP = 5;
constexpr u32 AV_CHAR_LINK_STATUS = 6;
constexpr u32 AV_CHAR_LINK_STOWED = 7;
constexpr u32 AV_CHAR_LINK_FORM_8 = 8;
constexpr u32 AV_CHAR_LINK_FORM_9 = 9;
constexpr u32 AV_CHAR_LINK_FORM_10 = 10;
constexpr u32 AV_CHAR_LINK_KINDS = 11;
// AddLink's flags: one link per kind and key; the file need not be loaded yet.
constexpr u32 AV_CHAR_LINK_ONCE = 0x1;
constexpr u32 AV_CHAR_LINK_UNLOADED = 0x2;
// The item type of an empty hand.
constexpr u32 AV_CHAR_ITEM_TYPE_NONE = 46;

struct ConstSkill;

struct AvCharStat {
    f32 value;
    u32 max;
    f32 rate;
    f32 cap;
    u32 status;
};

namespace IAgentView {

// One stat of a character: value is the fraction of max, rate its change per second, cap the
// upper limit of the shown fraction and capRate the cap's change per second.
struct CharStat {
    f32 capRate = 0;
    f32 rate = 0;
    f32 cap = 1;
    f32 value = 1;
    u32 max = 0;

    // min(cap, value) clamped to 0..1.
    f32 Displayed() const;
    // value and cap move by their rates over the seconds, within 0..1.
    void Advance(f32 seconds);
    // A new maximum in points, the absolute value kept where it can be: a gain adds to the
    // value, a loss takes from it; 0 resets the stat.
    void SetMax(u32 max);
    // value = clamp01(min(cap, value) + amount); answers the change made.
    f32 Add(f32 amount);
};

// The per-agent record (one per agent id, made on first use).
struct CCharData {
    u16 guild = 0;
    u8 primary = 0;    // 0: the character record's profession for creature records
    u8 secondary = 0;
    u8 level = 255;    // 255 until a view is made
    u8 team = 0;       // team colour 1..7, 0 none
    u8 pose = 0;       // the sitting pose 1..5 (the record's byte 7)
    CharStat stats[AV_CHAR_STATS];
    u32 status = 0;

    bool Dead() const { return status & AV_CHAR_STATUS_DEAD; }
};

// The record of an agent id, made with the defaults on first use; null for an id past the agent
// engine's limit (a server's id), which is logged.
CCharData* CharDataGet(u32 agentId);
// The record when one was made, else null.
CCharData* CharDataFind(u32 agentId);
// Every record's energy and health advance (records of viewed agents too: the view shows its
// own copy).
void CharDataAdvanceAll(f32 elapsed);
// The stat query over a record or none: {1.0, 0, 0, 0, 0} without one; dead: fraction and rate 0.
AvCharStat CharDataQuery(const CCharData* data, u32 stat);

// A model attached to a character (the view's m_linkList, in order of creation).
struct LinkObject {
    u32 kind = 0;
    u32 key = 0;  // the caller's key: aura id, marker index, 0
    u32 fading = 0;
    HModel models[2] = {};  // the second only for kinds 4, 5 and 7
    u32 points[2] = {};     // the attach point each model is linked at
    TLink link;
};

class CCharView : public CAgentView {
public:
    // View flags (m_viewFlags).
    static constexpr u32 VIEW_COMBAT = 0x1;
    static constexpr u32 VIEW_NPC_MARKER = 0x2;
    static constexpr u32 VIEW_SELF = 0x4;
    static constexpr u32 VIEW_DEAD = 0x8;
    static constexpr u32 VIEW_REPORT_REMOVE = 0x10;
    static constexpr u32 VIEW_HELD_OBJECT = 0x40;
    static constexpr u32 VIEW_DANCER = 0x80;
    static constexpr u32 VIEW_APPEARANCE_FLAG = 0x200;
    static constexpr u32 VIEW_TINT = 0x400;
    static constexpr u32 VIEW_GLOW = 0x800;
    static constexpr u32 VIEW_COLOURS_HIDDEN = 0x1000;
    static constexpr u32 VIEW_HIT_FLASH = 0x2000;
    static constexpr u32 VIEW_IN_WATER = 0x4000;
    static constexpr u32 VIEW_DEEP_WATER = 0x8000;
    static constexpr u32 VIEW_DYING = 0x10000;
    static constexpr u32 VIEW_ALLY = 0x20000;
    static constexpr u32 VIEW_SITTING = 0x40000;
    static constexpr u32 VIEW_SEQ_RESTART = 0x100000;
    static constexpr u32 VIEW_SEQ_CHANGED = 0x200000;
    static constexpr u32 VIEW_FOCUS = 0x400000;

    // The null view (agent 0) owns the actions of no agent and is never in the manager.
    CCharView(u32 agentId, u32 charId, u32 category, u32 playerId);
    ~CCharView() override;

    void Describe(u32 selected, AvSelectLook* out) override;
    void GetLabels(AvLabel* first, AvLabel* second) override;
    void Update(f32 elapsed) override;
    bool PickTest(const f32 origin[3], const f32 direction[3], f32* distance) override;
    bool Animate(bool notVisible, f32 elapsed, TArray<HGrModel>* renderList) override;
    u32 QueryMask(u32 mask, u32* penalty) override;

    // The label colour (ARGB); light: the light team colour where teams show.
    u32 LabelColour(bool light) const;
    // The name as the label shows it (a coded text, valid until the next text is encoded).
    const char16_t* DisplayName() const;
    // The visible professions, a zero primary taken from a creature's record.
    void Professions(u32* primary, u32* secondary) const;
    // VIEW_ALLY evaluated again; the alert count follows while in combat.
    void UpdateAlly();
    void SetFocus(bool on);
    void SetFade(f32 target, u32 milliseconds);
    // The character client's flag word of the character (0 when it has no record).
    u32 RecordFlags() const;
    u32 RecordWord(u32 word) const;
    bool IsPlayer() const { return m_playerId != 0; }

    // ---- Effects and life states (AvCharEffect.cpp) ----
    // A new effect at the tail of the queue, linked to the open action context's action.
    EffectChar* QueueEffect(u32 code);
    // Plays the queue from its head through the effect (none: only the head effects that wait
    // for no action); all: every effect.
    void PlayEffects(const EffectChar* through, bool all);
    // Drops the queued effects of the code.
    void DropEffects(u32 code);
    // Marks the damage before the effect fatal when a death follows it there.
    void MarkFatal(const EffectChar* through);
    // This (attacking) view's hit reaction on the victim: the hit sound and spark (flags of the
    // damage, the sound argument with AV_CHAR_DAMAGE_SOUND_ARG).
    void HitReaction(u32 victimAgent, u32 flags, u32 soundArg);

    u32 m_charId;
    u32 m_playerId;
    u32 m_category;
    u32 m_viewFlags = 0;
    CCharData* m_data = nullptr;
    CCharData m_dataVisible;
    u8 m_tag = 0;
    // Seconds between attacks (0 until the server gives them) and the attack speed factor.
    f32 m_attackInterval = 0;
    f32 m_attackModifier = 1;
    f32 m_fade = 1;
    f32 m_fadeRate = 0;
    f32 m_fadeTarget = 1;
    // The health bar's fill, and the fill the bar was last built for.
    f32 m_markerFill = 1;
    TList<EffectChar> m_effectQueue{LINK_OFFSET(EffectChar, queueLink)};

    // ---- Lip sync (AvCharLipSync.cpp) ----
    // A sound (the view takes a handle of its own) moves the mouth: its level weights the
    // model's mouth overlay while it plays. A running one is stopped first.
    void SetLipSyncSound(HSound sound);
    // The lip-sync sound stopped at once and let go, the mouth overlay with it.
    void StopLipSync();
    // The frame's step: the mouth follows the sound's level; a sound that ended is let go.
    void UpdateLipSync();
    HSound m_lipSyncSound = nullptr;

    // ---- The body: composite, disguise, equipment and weapons (AvCharComposite.cpp) ----
    // (Re)builds the composite from the appearance and equipment the agent shows, or the
    // player's look, or the creature's class; its model becomes the view's unless disguised.
    void BuildComposite();
    // The destruction's part: links, animation sets and composites let go.
    void ReleaseComposite();
    // Rebuilds keeping the nine slots' items (slots 0 and 1 on the disguise too).
    void RebuildKeepItems();
    void SetDisguise(u32 charId);
    void ClearDisguise();
    // An item shown in (Equip) or taken from (Unequip) an equipment slot.
    void Equip(u32 slot, u32 itemId);
    void Unequip(u32 slot);
    // The slot's item in the composite, and for the hands in the disguise's too.
    void SetCompositeItem(u32 slot, u32 itemId);
    // The hands' items decide the weapon kind and the attack sound kind.
    void SetWeaponItems(u32 item0, u32 item1);
    // The form (status bits 16..30) and the stowed weapon (status 0x8000) as attached models.
    void ApplyForm();
    void ApplyStowedWeapon();
    // The armour class flags of an equipment slot, for hit and step sounds.
    u32 ArmourFlags(u32 slot);
    // The composite that shows: the player's or the creature's (null before the first build).
    CompositeRef Composite() const;
    // The animation set in use: the disguise's when disguised.
    CharAnimSet* AnimSet() const { return m_animSetDisguise ? m_animSetDisguise : m_animSet; }

    // ---- Attached models (AvCharLink.cpp) ----
    // A model of the file attached by kind (scale 1: the file's own size); null while dead or
    // when the file is not loaded yet (unless AV_CHAR_LINK_UNLOADED).
    LinkObject* AddLink(u32 kind, u32 key, u32 fileId, f32 scale, u32 flags);
    void RemoveLink(u32 kind, u32 key);
    // Every link but those of the kind (AV_CHAR_LINK_KINDS: none kept).
    void RemoveLinksExcept(bool immediate, u32 kind);
    u32 LinkCount(u32 kind) const;

    // ---- What the body starts as it acts (AvCharShot.cpp) ----
    // The projectile of a released projectile action (code 11) flies from the launch point; its
    // hit trigger waits the flight time.
    void LaunchProjectile(const ActionChar* action);
    // A footstep of the foot (0 or 1): its sound, the armour's rustle and the print.
    void PlayFootstep(u32 foot);
    // The trail of a swing on the hand's model, for the seconds (only while drawn).
    void PlayWeaponTrail(u32 trailClass, f32 seconds);
    void PlaySwingSound();
    // A new handle of the slot-0 item's model, else of the character's model (null: none).
    HModel HandModel() const;
    // The view's sounds are important for the focus.
    bool Important() const;

    HCompositePlayer m_compositePlayer = nullptr;
    HComposite m_compositeMonster = nullptr;
    HComposite m_compositeDisguise = nullptr;
    CharAnimSet* m_animSet = nullptr;
    CharAnimSet* m_animSetDisguise = nullptr;
    u32 m_disguiseCharId = 0;
    u32 m_itemId0 = 0;
    u32 m_itemId1 = 0;
    u32 m_itemType0 = AV_CHAR_ITEM_TYPE_NONE;
    u32 m_itemType1 = AV_CHAR_ITEM_TYPE_NONE;
    u32 m_weaponKind = 0;
    u32 m_attackSoundKind = 0;
    TList<LinkObject> m_linkList{LINK_OFFSET(LinkObject, link)};

    // ---- Animation: choice and playback (AvCharPlay.cpp) ----
    // Plays the animation's sequence (an index of -1: the model keeps its pose) to last the
    // seconds (+infinity: its natural speed); the flags follow the animation's row.
    void PlayAnimation(u32 animation, u32 seqId, i32 index, f32 duration);
    void PlaySequence(u32 seqId, i32 index, f32 duration);
    // The animation's sequence for the weapon kind, at natural speed.
    void ChooseAndPlay(u32 animation);
    // The movement animation of the velocity against the facing; CHAR_ANIM_NONE when standing.
    u32 ChooseMovement() const;
    u32 ChooseIdle() const;
    // Dead, else moving, else idle.
    u32 MovementOrIdle() const;
    // The priority of the animation playing (0 with none).
    u32 Priority() const;
    void RestartFidget();
    // A sequence of the caller's as animation 60 (repeat) or 59; its index, -1 when the model
    // has none or a higher animation plays.
    i32 PlayScripted(u32 seqId, bool repeat, u32 variant);
    void StopScripted();
    // Created sitting: the pose of the record's byte.
    void SetPose();
    // The flinch of a hit blended over what plays.
    void Flinch(bool heavy);
    void KnockDown(f32 seconds);
    void Emote(ActionChar* action);
    void Cheer(ActionChar* action);
    // A sequence of the server's as animation 12 with an effect model by level (codes 7, 8).
    void PlayServerSequence(ActionChar* action);
    void PickUp(ActionChar* action);

    u32 m_animation = CHAR_ANIM_NONE;
    f32 m_animScale = 1;
    f32 m_seqLength = 0;
    u32 m_seqId = 0xFFFFFFFF;
    i32 m_seqIndex = -1;
    // An animation step out of range was logged for this view.
    bool m_stepLogged = false;

    // ---- Attacks and casts (AvCharAttack.cpp) ----
    void Attack(ActionChar* action);
    void SkillAttack(ActionChar* action);
    void SkillCast(ActionChar* action);

private:
    void ReleaseOwnBody();
    void ReleaseDisguise();
    // The link's attach point on the character's skeleton (36543 when it has not the key).
    u32 LinkKey(u32 key) const;
    void FreeLink(LinkObject* link);
    // The form's and stowed weapon's links (kinds 7 to 10) removed.
    void RemoveHandLinks();
    // The view's scale from a composite model's when it shows (the content's: outside
    // (0.05, 20) logged, taken as 1).
    void TakeScale(HModel model, f32 scale, bool shown);
    // The model becomes the view's; the previous one goes to the manager's release list.
    void ShowModel(HModel model);
    // The form when the status has one, else the stowed weapon.
    void ApplyHands();
    // The status word whose form and stowed bits the hands follow.
    u32 HandStatus() const { return m_dataVisible.status; }

    void UpdateMarkerFill();
    void PlayEffect(EffectChar* effect);
    void ShowDamage(const AvParam* p, const ActionChar* action);
    void ShowHealthChange(u32 source, f32 fraction, f32 change, u32 skill, u32 flags);
    void ShowStatChange(const AvParam* p);
    void ShowEngagement(const AvParam* p, const ActionChar* action);
    void HitFlash();
    void ChangeVisibleStatus(u32 status);
    void Die();
    void Resurrect();

public:
    // ---- Triggers and combat stance (AvCharAction.cpp) ----
    void OnTrigger(CTrigger* trigger) override;
    // A trigger of the type for this view after the delay; its type's animation flags are set
    // while it is pending.
    CTrigger* Schedule(u32 type, f32 delay, uintptr_t context = 0, uintptr_t extra = 0);
    // The pending triggers of the type without held actions: every one, or the first.
    void CancelTriggers(u32 type, bool all);
    // Combat stance for four seconds from now; its end.
    void EnterCombat();
    void LeaveCombat();

    // ---- Actions (AvCharAction.cpp) ----
    // A new action of the code at the tail of the queue and of the sequence queue, stamped with
    // the trigger clock; the action context follows the code.
    ActionChar* QueueAction(u32 code);
    // Every effect played, then every action and trigger (fired or cancelled by type); the
    // queues and the trigger list are empty afterwards.
    void FlushQueues() override;
    bool Busy() const { return m_animFlags & CHAR_ANIM_FLAG_BUSY; }

    AvTriggerList m_triggerList{AV_TRIGGER_OWNER_LINK};
    u32 m_animFlags = 0;
    TList<ActionChar> m_actionQueue{LINK_OFFSET(ActionChar, queueLink)};
    // Actions taken off the queue that wait for their trigger.
    TList<ActionChar> m_actionSidelineQueue{LINK_OFFSET(ActionChar, queueLink)};
    u16 m_skillId = 0;
    u8 m_streakClass = 0;

private:
    // Once a frame after the effects: dying becomes dead, then the queue runs (caught up when its
    // head is late, let go when it stayed busy too long).
    void StepActions();
    // Plays actions from the head until the view is busy; false when the pass ended at its
    // limit (the rest waits for the next frame).
    bool ProcessQueue();
    void HandleAction(ActionChar* action);
    void Hold(ActionChar* action, u32 type);
    void StopAttack(ActionChar* action);
    void StopCast(ActionChar* action);
    void ProjectileHit(ActionChar* action);
    // Fires (flushing: fires or cancels, by type) every trigger pending now, in list order;
    // answers how many.
    u32 FireAll(bool flushing);
    void FlushActions();
    CTrigger* FindTrigger(u32 type) const;
    void OnHit(CTrigger* trigger);
    void ReleaseHeld(CTrigger* trigger, bool second);

    // ---- Animation (AvCharPlay.cpp) ----
    // The sequence change of the last PlaySequence applied to the model, with its triggers.
    void ApplySequenceChange();
    void OnAnimationEnd(u32 animation);
    void OnFidget();
    void OnKnockDownContinues(f32 seconds);
    // The held objects and dancer of an emote go once it is over.
    void EndEmoteProps();
    // A new model shown (a rebuilt body, a disguise taken or dropped) plays what the character
    // plays, its sequence chosen again from the new model's set.
    void PlayOnNewBody();
    // The step of the model's animation: scale x elapsed, kept within [0, 10000).
    f32 AnimationStep(f32 elapsed);

    // ---- Attacks and casts (AvCharAttack.cpp) ----
    struct Timed {
        f32 duration;
        f32 release;
    };
    Timed TimedAction(u32 animation, u32 seqId, i32 index, bool longAttack, f32 duration, u32 trail, u32* projectile);
    void SkillSequence(const ConstSkill& skill, u32 fallback, u32* seqId, i32* index);
    void OnWindUpDone(CTrigger* trigger);
    void OnCastLoopDone(CTrigger* trigger);
    void WeaponTrail(u32 trailClass, f32 seconds);
    // The effect's model on the character (for the target agent), as the skills start them.
    void StartEffect(u32 effectId, u32 target);
    void StartSkillEffects(u32 type, u32 effectId, f32 activation);
};

// The character client's name of the agent as a coded text; null, logged, when the server's
// name is no valid coded text (or there is none).
const char16_t* CharName(u32 agentId);
// The character view of an agent (tag 219 only), or null.
CCharView* CharViewFind(u32 agentId);
// The null view while the module runs.
CCharView* CharNullView();
// The view of an agent id, the null view for 0.
CCharView* CharViewOrNull(u32 agentId);
// A warning about the agent, named when its name is a valid coded text.
void CharLog(u32 agentId, const char16_t* text);

// ---- The actions' module state (AvCharAction.cpp) ----
// Frees the action; the deferred calls that then head the sequence queue run.
void CharActionFree(ActionChar* action);
// The action the open context links new effects to: the first of the context's code in the
// context agent's queue; null when no context is open.
ActionChar* CharActionContext();
// The one-shot flag the next attack takes as long.
void CharSetLongAttack();
// The activation time the next skill cast takes (+infinity: none).
void CharSetSkillTimeOverride(f32 seconds);
// The override, reset to none.
f32 CharTakeSkillTimeOverride();
// The module's stop: every action left in the sequence queue freed (deferred calls dropped),
// the context closed.
void CharActionsShutdown();
// The sequence queue's head is more than 5 s old while the trigger clock is past 30 s.
bool CharSequenceQueueCongested();
// FlushQueues of the null view.
void CharFlushNullView();
// The link objects' pool (every link must have been freed).
void CharLinksShutdown();
// The dancers' effect models destroyed (the module's stop).
void CharDancersShutdown();

}  // namespace IAgentView

// ---- The body's members of the views' module table (Kx/Main/MainWireAgents.cpp) ----
void AvCharBodyBuild(IAgentView::CAgentView* view);
void AvCharBodyRelease(IAgentView::CAgentView* view);
// Item 0 empties the slot.
void AvCharBodyEquip(IAgentView::CAgentView* view, u32 slot, u32 itemId);
// The composite takes the parts the agent shows.
void AvCharBodyCompositeNotify(IAgentView::CAgentView* view);
// What the body starts as it acts: a projectile, a weapon trail, a footstep, the swing, effect
// and pain sounds.
void AvCharBodyLaunchProjectile(IAgentView::CAgentView* view, const IAgentView::ActionChar* action);
void AvCharBodyWeaponTrail(IAgentView::CAgentView* view, u32 trailClass, f32 seconds);
void AvCharBodyFootstep(IAgentView::CAgentView* view, u32 foot);
void AvCharBodySwingSound(IAgentView::CAgentView* view);
void AvCharBodyEffectSound(IAgentView::CAgentView* view, u32 sound);
void AvCharBodyPainSound(IAgentView::CAgentView* view, u32 event);

// ---- Module (the agent views' start and stop call these) ----
void AvCharInit();
void AvCharShutdown();
