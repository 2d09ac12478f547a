// What the agent views ask of modules built apart from them: the later stages of the views
// themselves (characters, gadgets and items, sounds and music, footprints, streaks and
// projectiles, shadows, composites), the world map's ground and ray queries and its visible
// cells, and the mission client. The program fills the table once at start-up (Kx/Main/MainWireAgents.cpp); tests install
// recorders through it. A member left null answers as the empty module written beside it.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Agent/Agent.h"

DECLARE_HANDLE(HGrModel);
DECLARE_HANDLE(HGrTexture);

class CPartition;
struct MathVec3;

namespace IAgentView {
class CAgentView;
struct ActionChar;
}

struct AvModuleProcs {
    // ---- Start and end of the module, in their fixed orders (nothing) ----
    void (*footprintInit)();
    void (*shadowInit)();
    void (*charInit)();
    void (*soundInit)();
    void (*musicInit)();
    void (*streakShutdown)();
    void (*projShutdown)();
    void (*musicShutdown)();
    void (*soundShutdown)();
    // The flag table and the pending drop list.
    void (*flagShutdown)();
    void (*charShutdown)();
    void (*mannequinShutdown)();
    // The character animation-set cache.
    void (*animSetShutdown)();
    void (*gadgetDropShutdown)();
    void (*shadowShutdown)();
    void (*footprintShutdown)();

    // ---- The frame (nothing; the queue is never congested) ----
    // Effect models that waited for their model data.
    void (*retryPendingEffects)();
    void (*musicUpdate)(f32 elapsed);
    void (*shadowTransitionFinish)();
    // Energy and health of every character record, viewed or not.
    void (*charAdvanceStats)(f32 elapsed);
    bool (*sequenceQueueCongested)();
    void (*sequenceQueueFlush)();

    // ---- The render gather: each appends its render items to the array (nothing) ----
    void (*compositeRefreshPending)();
    void (*shadowUpdateNear)();
    void (*footprintGather)(f32 elapsed, TArray<HGrModel>* items);
    void (*projUpdateAll)(f32 elapsed, TArray<HGrModel>* items);
    void (*streakUpdateAll)(f32 elapsed, TArray<HGrModel>* items);
    void (*advancePointerBob)(f32 elapsed);
    void (*mannequinGather)(TArray<HGrModel>* items);

    // ---- The views of later stages (nothing; category 7 without a character view) ----
    // A character view gains (on) or loses the focus.
    void (*charSetFocus)(IAgentView::CAgentView* view, bool on);
    // An item view re-evaluates its dim state.
    void (*itemUpdateDim)(IAgentView::CAgentView* view);
    u32 (*charGetCategory)(u32 agentId);
    void (*charStopSequence)(u32 agentId);
    void (*charQueueEquip)(u32 agentId, u32 slot, u32 itemId);
    // The shadow setting (0).
    u32 (*shadowGetSetting)();
    void (*shadowSetSetting)(u32 value);
    // A character view's composite model: built at its creation (the view's model and animation
    // set follow), released at its destruction.
    void (*charBuildComposite)(IAgentView::CAgentView* view);
    void (*charReleaseComposite)(IAgentView::CAgentView* view);
    // A character view's health bar built again for a new fill.
    void (*charBuildBar)(IAgentView::CAgentView* view, f32 fill);
    // A character view's effect model from an archive file, started on the character (for the
    // hit of another agent when given).
    void (*charStartEffectModel)(IAgentView::CAgentView* view, u32 fileId, u32 otherAgent);
    // The hit sound and spark an attacker's hit shows on its victim (flags of the damage; the
    // sound argument names the item type that sounds with flag 0x80000).
    void (*charHitShown)(IAgentView::CAgentView* attacker, IAgentView::CAgentView* victim, u32 flags, u32 soundArg);
    // The pain sound (model event 2, 3 or 4) of a damaged character.
    void (*charPainSound)(IAgentView::CAgentView* view, u32 event);
    // What the body does as its character dies (links fade, hands empty, dropped items appear)
    // and rises again (hands filled, the shadow back).
    void (*charBodyDies)(IAgentView::CAgentView* view);
    void (*charBodyRises)(IAgentView::CAgentView* view);
    // The links held while an attack runs are removed (an attack stopped or struck).
    void (*charRemoveHeldLinks)(IAgentView::CAgentView* view);
    // An item shown in an equipment slot of the body (item 0: the slot emptied).
    void (*charEquip)(IAgentView::CAgentView* view, u32 slot, u32 itemId);
    // The projectile of a released projectile action (code 11) flies.
    void (*charLaunchProjectile)(IAgentView::CAgentView* view, const IAgentView::ActionChar* action);
    // The composite takes the parts the agent shows.
    void (*charCompositeNotify)(IAgentView::CAgentView* view);
    // An effect sound at the character's position (an interrupted cast: 0).
    void (*charEffectSound)(IAgentView::CAgentView* view, u32 sound);
    // The swing of an attack: model event sound 5 of the hand's item (the character's model
    // with an empty hand).
    void (*charSwingSound)(IAgentView::CAgentView* view);
    // A footstep of a walking character (foot 0 or 1).
    void (*charFootstep)(IAgentView::CAgentView* view, u32 foot);
    // The weapon trail of an attack's swing, of its streak class, for the seconds.
    void (*charWeaponTrail)(IAgentView::CAgentView* view, u32 trailClass, f32 seconds);
    // An engagement: the attacker's sound at the victim, and for kind 0 the spark toward the
    // other agent.
    void (*charEngagement)(IAgentView::CAgentView* view, IAgentView::CAgentView* attacker, u32 otherAgent, u32 kind);
    // An effect model of the effect table on the ground (a pending one at the world point of
    // the plane; lifetime 0: its sequence's length; tint: a team's colour, 0 none).
    void (*charEffectAtPoint)(u32 effectId, const f32 point[2], u32 plane, u32 lifetime, u32 tint);
    // The shadow of a character fades out over the seconds (0: shown again at full strength).
    void (*shadowFadeOut)(IAgentView::CAgentView* view, f32 seconds);
    // The items the agent picked up are done with.
    void (*itemPickUpDone)(u32 agentId);
    // The emote music of a player's sequence starts (key: the agent) or stops.
    void (*musicOnSequence)(u32 key, u32 seqId, const f32 position[3]);
    void (*musicDropCue)(u32 key);

    // ---- The world map (no ground, no terrain hit, nothing visible) ----
    // The ground under the point on its plane within the radius: altitude, normal (up is
    // (0, 0, -1)) and the point's trapezoid; false when there is none.
    bool (*mapQueryAltitude)(AgentPoint* point, f32 radius, f32* altitude, f32 normal[3]);
    // The altitude of the ground, 0 when none.
    f32 (*mapGetAltitude)(const AgentPoint* point, f32 radius);
    // The terrain along a ray of unit direction: true with the distance lowered to the hit.
    bool (*mapIntersectTerrain)(const f32 origin[3], const f32 direction[3], f32* distance);
    // The ground's profile along the segment from p0 to p1 (points x, y, z from p0 on, its two
    // ends at least); false when there is none.
    bool (*mapQueryTerrainLine)(const f32 p0[2], const f32 p1[2], TArray<MathVec3>* points);
    // The map's rectangle (x0, y0, x1, y1).
    void (*mapGetRect)(f32 rect[4]);
    // The surface under the point for footprints: a multiple of 4, 0 none.
    u32 (*mapGetSurfaceType)(const AgentPoint* point);
    // Fills the partition's result with the non-empty cells within its reach of the eye whose
    // bit either set holds, each marked (bit 0 the view, bit 1 the reflection).
    void (*collectVisible)(CPartition* partition, const f32 eye[3], const u32* viewMask, const u32* reflectionMask);

    // ---- Preferences (off) ----
    // Every character's composite in full detail, not only the own one's and on game maps.
    bool (*prefCharactersFullDetail)();
    // The shadow quality setting (0 to 4).
    u32 (*prefShadowQuality)();

    // ---- The mission client (no map: kind 2; map 0; player 0; no observer; no teams; not
    // account type 5 or 6) ----
    u32 (*missionGetMapKind)();
    u32 (*missionGetMapId)();
    u32 (*missionGetPlayerId)();
    bool (*missionIsObserver)();
    u32 (*missionGetTeamCount)();
    // Account type 5 or 6: effects show their alternative files.
    bool (*missionIsAccountType56)();

    // ---- The world objects' neighbours (nothing; no game entry) ----
    // A positioned sound played once (important: kept when the mixer is full).
    void (*soundPlayAt)(const char16_t* name, const f32 position[3], bool important);
    // A positioned sound of the sound flags (0x40: no handle, 0x2000: important) and volume,
    // with the script values of the keys set, left to play out.
    void (*soundPlayScripted)(const char16_t* name, u32 flags, const f32 position[3], f32 volume, u32 count,
                              const u32* keys, const i32* values);
    // The sound quality setting (0: lowest).
    u32 (*soundGetQuality)();
    // A projectile of the model file flies from start to end in the seconds.
    void (*projLaunch)(u32 modelFileId, const f32 start[3], const f32 end[3], f32 flightTime);
    // The colour index of the mission's game entry of the key (0: no entry) and its guild's
    // emblem (null: none).
    u32 (*missionGameColor)(u32 key, const u32** emblem);
    // The guild emblem (the game entry's words) drawn onto the texture in the colour index.
    void (*blitEmblem)(HGrTexture texture, const u32* emblem, u32 colorId);
    // Files by number asked of the download with its flags.
    void (*requestFiles)(u32 count, const u32* fileIds, u32 flags);
};

// Null: every member at its empty answer.
void AvSetModuleProcs(const AvModuleProcs* procs);
const AvModuleProcs& AvProcs();
