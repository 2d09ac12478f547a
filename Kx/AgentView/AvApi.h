// The agent views' interface to the rest of the game: free functions, nearly all keyed by agent
// id (0 is none). An entry that finds no view does nothing and answers 0, unless it says so.
// The game view starts and drives the module; the clients create and steer the views; the
// windows read positions, types and the selection and steer picking, cycling and focus.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Sound/SndSound.h"

// The payload of UI_MSG_AGENT_TEXT_SHOW and UI_MSG_AGENT_TEXT_UPDATE, eleven pointer-sized
// words in this order (the windows read it as words: wparam the words, lparam their count).
struct AvAgentText {
    uintptr_t agentId;
    uintptr_t full;          // the name is drawn whole (else only near the camera)
    uintptr_t fullAgain;     // the same flag again
    uintptr_t text;          // const char16_t*
    uintptr_t layer;         // i32, sign-extended
    uintptr_t colour;
    uintptr_t extra;         // the first label's extra word
    uintptr_t highlighted;   // 0x100 when the view is highlighted, else 0
    uintptr_t secondText;    // const char16_t* of the second label (highlighted only), or 0
    uintptr_t secondColour;  // the second label's third word
    uintptr_t secondExtra;   // the second label's fifth word
};
static_assert(sizeof(AvAgentText) == 11 * sizeof(uintptr_t), "eleven words, no padding");

// ---- Module and camera ----
// Start and end of the module with the game view, in their fixed orders.
void AvInitialize();
void AvShutdown();
// The per-frame update by the frame's elapsed seconds; 0 runs nothing.
void AvFrameUpdate(f32 elapsed);
// The render items of every pass into renderArray. The views' own run from viewStart for
// viewCount items and are new references, which the caller closes; the other passes' items are
// their models' own.
void AvGatherRender(f32 elapsed, TArray<HGrModel>* renderArray, u32* viewStart, u32* viewCount);
void AvSetCamera(const f32 eye[3], const f32 target[3]);
void AvGetCameraPos(f32 out[3]);
// The unit horizontal direction from the eye to the target.
void AvGetCameraDir(f32 out[2]);
f32 AvCameraDistance(const f32 point[3]);
void AvSaveLog();

// ---- Preferences (0: shadows; any other is refused, logged, and reads 0) ----
constexpr u32 AV_PREF_SHADOWS = 0;
u32 AvPrefsGet(u32 pref);
void AvPrefsSet(u32 pref, u32 value);

// ---- Cinematics: the views suspended and shadows at 1 while one plays ----
void AvCinematicBegin();
void AvCinematicEnd();
bool AvIsCinematic();
bool AvValidate(u32 agentId);

// ---- Any view ----
// Position, height, facing direction and velocity: a view must exist.
void AvGetPosition(f32 out[3], u32 agentId);
f32 AvGetHeight(u32 agentId);
f32 AvGetRadius(u32 agentId);
void AvGetDirection(f32 out[2], u32 agentId);
void AvGetVelocity(f32 out[3], u32 agentId);
u32 AvGetType(u32 agentId);
bool AvAgentMatches(u32 agentId, u32 mask);
void AvSetViewOpacity(u32 agentId, u32 opacity);
// The agent under the screen point (-1..1), of those that answer the mask; 0 when none.
u32 AvPick(u32 mask, const f32 screenPoint[2]);
void AvQueryAgentsInRect(const f32 rect[4], u32 mask, TArray<u32>* ids);
u32 AvGetFocusMarker();
// The focus on an agent, told to the windows.
void AvSetFocusAgent(u32 agentId);
// The focus on a marker of the character client, told to the windows with its position; a
// marker the client does not know (a server's id) is logged and changes nothing.
void AvFocusMarker(u32 markerId);
void AvSetTextMode(u32 value);
void AvSetNameMask(u32 mask);
void AvSetNearNameMask(u32 mask);

// ---- The trail of the controlled character over the current map (Kx/AgentView/AvTrail.h) ----
// The grid's cells and dims {width, height}; null and {0, 0} while the views are not running on
// a map or when the map's rectangle gave no grid.
const u16* AvGetMapImage(u32 dims[2]);

// ---- Selection and target cycling ----
u32 AvSelectGetTarget();
u32 AvSelectGetAuto();
u32 AvSelectGetHighlight();
u32 AvSelectGetManual();
// The player's target (0 none); an agent without a view (a server's id) is logged and changes
// nothing.
void AvSelectSetManual(u32 agentId);
void AvSelectSetHighlight(u32 agentId);
void AvSelectSetAutoFacing(u32 on);
void AvSelectSetAutoNearest(u32 on);
// The target cursor on the ground at {x, y, plane}.
void AvSelectSetTargetCursor(const f32 point[2], u32 plane);
// Each cycles (AvCycle*) and makes the result the manual target (0 when none).
u32 AvTargetNearest(u32 mask);
u32 AvTargetNext(u32 mask);
u32 AvTargetRight(u32 mask);
u32 AvTargetPrevious(u32 mask);
u32 AvTargetLeft(u32 mask);
// No cycle, no manual target, no highlight.
void AvTargetClear();

// ---- Character views: creation, destruction and queries ----
struct AvCharStat;
namespace IAgentView {
class CCharView;
}
// A character view of the agent in the category the character client gives it; the windows are
// told. An agent that already has a view is refused, logged.
void AvCharCreate(u32 agentId, u32 charId);
void AvCharCreatePlayer(u32 agentId, u32 charId, u32 playerId);
// Removes the view when there is one; the windows are told in every case.
void AvCharDestroy(u32 agentId);
IAgentView::CCharView* AvCharGetView(u32 agentId);
// A view exists or the agent's record is in use.
bool AvCharExists(u32 agentId);
// The agent's record back to its defaults (made when missing).
void AvCharDataReset(u32 agentId);
u32 AvCharGetPlayerId(u32 agentId);
bool AvCharIsPlayer(u32 agentId);
// 1..6; 7 without a view.
u32 AvCharGetCategory(u32 agentId);
// These read the view's visible values, else the agent's record (status 0, level 255 without).
u32 AvCharGetStatus(u32 agentId);
u32 AvCharGetLevel(u32 agentId);
void AvGetAgentProfessions(u32 agentId, u32* primary, u32* secondary);
// {shown fraction, max, rate, cap, status}; {1, 0, 0, 0, 0} without a view or record.
void AvCharGetEnergy(u32 agentId, AvCharStat* out);
void AvCharGetHealth(u32 agentId, AvCharStat* out);
// A view must exist: the combo state the server tags the character with (0..3), its team colour
// (0 none) and its label colour (light: the light team colour).
u32 AvCharGetTag(u32 agentId);
u32 AvCharGetTeamColor(u32 agentId);
u32 AvCharGetColors(u32 agentId, bool light);
// Whether the character client's record of the view's character has the henchman flag.
bool AvCharRecordFlag(u32 agentId);

// ---- Character views: what the server sets (the record at once; the view's visible copy as
// each entry says). Outside values that make no sense (a non-finite float, a stat past 1) are
// refused, logged. ----
void AvCharSetDataWord(u32 agentId, u32 value);
void AvCharSetDataWordNow(u32 agentId, u32 value);
void AvCharSetLevelNow(u32 agentId, u32 level);
void AvCharSetProfessions(u32 agentId, u32 primary, u32 secondary);
void AvCharSetTeamColor(u32 agentId, u32 index);
// The sitting pose (the record's byte 7).
void AvCharSetDataByte7(u32 agentId, u32 value);
void AvCharSetStatValue(u32 agentId, u32 stat, f32 value);
// Fades the view to the opacity (0..1) over the milliseconds, at once for 0.
void AvCharSetOpacityTarget(u32 agentId, f32 opacity, u32 durationMs);
// These change the record at once and, with a view, queue the effect that shows the change
// (played in the view's next update). Without a view the level, status and professions are
// told to the windows at once.
void AvCharSetLevel(u32 agentId, u32 level);
void AvCharSetStatMax(u32 agentId, u32 stat, u32 max);
void AvCharSetStatRate(u32 agentId, u32 stat, f32 rate);
void AvCharSetStatCap(u32 agentId, u32 stat, f32 cap, f32 capRate);
// flags 0x1: the record alone keeps its value (the view shows no number).
void AvCharApplyStatChange(u32 agentId, u32 source, u32 stat, f32 amount, u32 skillId, u32 flags);
// amount: a fraction of the maximum, at most 0 (a gain is flag 0x2); flags 0x1 a heavy hit.
void AvCharApplyDamage(u32 agentId, u32 source, f32 amount, u32 skillId, u32 flags);
void AvCharAddEnergy(u32 agentId, u32 stat, f32 amount);
// SetStatus shows dead (or alive) at once; ChangeStatus waits for its effect.
void AvCharSetStatus(u32 agentId, u32 status);
void AvCharChangeStatus(u32 agentId, u32 status);
// A view's tag (the combo state): 0 at once, another when played; a queued tag is dropped first.
void AvCharSetTag(u32 agentId, u32 tag);
void AvCharSetCategory(u32 agentId, u32 category);
void AvCharQueueCameraShake(u32 agentId);
// The attack timing of a view (seconds between attacks and a speed factor): a pair with a zero
// or non-finite value, or an agent without a view, is refused, logged, the old pair kept.
void AvCharSetAttackTiming(u32 agentId, f32 interval, f32 modifier);
// Actions queued on a character's view and played in order (nothing without a view).
void AvCharQueueStrikeBegin(u32 agentId);
void AvCharQueueStrikeBeginAlt(u32 agentId);
void AvCharQueueAttackStop(u32 agentId);
void AvCharQueueSkillStrike(u32 agentId);
void AvCharQueueSkillStrikeAlt(u32 agentId);
void AvCharQueueSkillAttackStop(u32 agentId);
void AvCharQueueSkillRelease(u32 agentId);
void AvCharQueueSkillCastStop(u32 agentId);
void AvCharQueueCompositeNotify(u32 agentId);
// The next skill cast's activation time; a negative or non-finite time is refused, logged.
void AvCharQueueSkillTime(u32 agentId, f32 seconds);
// An item shown in an equipment slot, or the slot emptied; without a view refused, logged.
void AvCharQueueEquip(u32 agentId, u32 slot, u32 itemId);
void AvCharQueueUnequip(u32 agentId, u32 slot);
// The hands' weapon set put away (both hand slots emptied) or taken up again (the items the
// character client lists for them); without a view nothing.
void AvCharSetWeaponSet(u32 agentId, bool holstered);
// The agent's next attack is a long one.
void AvCharSetLongAttack(u32 agentId);
// An attack on the target (variant: the variant swing); its timing is the last the server gave.
void AvCharQueueAttack(u32 agentId, u32 target, u32 variant);
void AvCharQueueEmote(u32 agentId, u32 seqId, u32 options, u32 variant);
// A cheer and the server's sequences, with an effect model by level.
void AvCharQueueCheer(u32 agentId, u32 value, u32 level);
void AvCharQueueSequenceA(u32 agentId, u32 seqId, u32 level);
void AvCharQueueSequenceB(u32 agentId, u32 seqId, u32 level);
void AvCharQueuePickUp(u32 agentId, u32 value);
// A skill's attack on, or cast at, the target; a skill past the table is logged and not played.
void AvCharQueueSkillAttack(u32 agentId, u32 target, u32 skillId);
void AvCharQueueSkillCast(u32 agentId, u32 target, u32 skillId);
// A sequence of the caller's as the view's animation (loop: repeating); its model index, -1 when
// the model has none or a higher animation plays, 0 without a view. Stop ends a looping one.
// A playing sound moves the character's mouth by its level until it ends or is stopped (the
// view takes a handle of its own); without a view nothing.
void AvCharSetLipSync(u32 agentId, HSound sound);
void AvCharStopLipSync(u32 agentId);
i32 AvCharPlaySequence(u32 agentId, u32 seqId, bool loop, u32 variant);
void AvCharStopSequence(u32 agentId);
// Effects shown in order with the actions. Ids past their tables and values that are no
// numbers are refused, logged.
void AvCharSetAura(u32 agentId, u32 auraId, u32 on);
void AvCharShowNumberText(u32 agentId, u32 number);
void AvCharShowColoredNumberText(u32 agentId, u32 colourKind, u32 number);
void AvCharShowEngagement(u32 agentId, u32 otherAgent, u32 kind);
void AvCharStartEffectOnChar(u32 agentId, u32 targetAgent, u32 effectId);
// An effect model on the ground at the point of the plane (lifetime in seconds, at most 255; 0
// its sequence's length; tint: a team colour, 0 none).
void AvCharStartEffectAtPoint(const f32 point[2], u32 plane, u32 agentId, u32 effectId, u32 lifetime, u32 tint);
void AvCharShowNumber(u32 agentId, u32 a, u32 b);
void AvCharKnockDown(u32 agentId, f32 seconds);
// The callback runs once every action queued so far has been played (at once when none waits).
void AvCharRunDeferred(void (*callback)());
// VIEW_ALLY evaluated again for one or every character view; nothing in an outpost.
void AvCharUpdateAlly(u32 agentId);
void AvCharUpdateAllyAll();
// The body built again keeping the nine slots' items (the appearance or the equipment the agent
// shows changed); without a view nothing.
void AvCharRebuildComposite(u32 agentId);
// The view takes the creature of the character as its disguise, or drops it (charId 0); an
// agent without a view is refused, logged.
void AvCharSetDisguise(u32 agentId, u32 charId);
void AvCharClearDisguise(u32 agentId);
