// The wiring of the agent engine (its map queries), the agent views and the character views. See
// the head of MainWire.cpp for the rule and the list of slots.
#include "Kx/Main/MainWireInternal.h"

#include "Base/Rtl/File.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Services/Partition.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvCharAnim.h"
#include "Kx/AgentView/AvFootprint.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvMusic.h"
#include "Kx/AgentView/AvProj.h"
#include "Kx/AgentView/AvSeq.h"
#include "Kx/AgentView/AvShadow.h"
#include "Kx/AgentView/AvSound.h"
#include "Kx/AgentView/AvStreak.h"
#include "Kx/AgentView/AvWorld.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Pref/Pref.h"

// ---- The agent engine and the agent views ---------------------------------------------------

namespace {

// The agents keep the map's points in records of their own, field for field.
MapPoint ToMapPoint(const AgentPoint& p) {
    // The braces fill MapPoint by position, so the values must stay in its declaration order. The
    // trapezoid is copied as a pointer: both records then name the same trapezoid, and neither
    // conversion looks at it.
    return {p.x, p.y, p.plane, p.trapezoid};
}

// The way back, for points the map hands out. It is used through CopyToAgentPoints by the two
// queries that return lists of points.
AgentPoint ToAgentPoint(const MapPoint& p) {
    return {p.x, p.y, p.plane, p.trapezoid};
}

// Copies the first count points and leaves the rest of the target as it was. Nothing is checked
// here: from must hold at least count entries and to must have room for them.
void CopyToAgentPoints(const TArray<MapPoint>& from, u32 count, AgentPoint* to) {
    for (u32 i = 0; i < count; ++i)
        to[i] = ToAgentPoint(from[i]);
}

}  // namespace

// Each slot is a lambda without captures that turns the agents' points into map points and calls
// the map; the two that get points back convert them into the caller's buffer. The table is built
// in full before it is handed over in one call. The animation fallbacks at the end go to the model
// code and do not depend on the table.
void WireAgents() {
    // The empty braces matter: a slot that nobody assigns below starts out empty rather than
    // holding a stray address.
    AgentMapProcs map{};
    map.mapQueryObstacleTime = [](const AgentPoint* position, f32 vx, f32 vy, f32 radius, const f32 rect[4],
                                  f32 centre[2], f32* obstacleRadius) {
        return MapQueryObstacle(ToMapPoint(*position), vx, vy, radius, rect, centre, obstacleRadius);
    };
    // The map gets a converted temporary, so the agent's point is unchanged afterwards even though
    // the slot takes it by non-const pointer.
    map.mapPointOnPath = [](AgentPoint* point) { return MapIsPointOnMap(ToMapPoint(*point)); };
    map.mapQueryPathDistance = [](const AgentPoint* from, const AgentPoint* to, f32 maxDistance, u32 straight) {
        return MapQueryPathDistance(ToMapPoint(*from), ToMapPoint(*to), maxDistance, straight != 0);
    };
    map.mapQueryPlanesAlong = [](const AgentPoint* point, f32 stepX, f32 stepY, u32 flag, u32 maxCount, u32* count,
                                 AgentPoint* points) {
        *count = 0;
        // With no room for a point the walk is not tried: the caller gets false, a count of 0 and
        // an untouched buffer. The count was cleared first so that this return leaves it defined.
        if (!maxCount)
            return false;
        TArray<MapPoint> out;
        // The map writes through a raw pointer, so the array needs its full size beforehand; it
        // cannot grow during the call.
        out.SetCount(maxCount);
        const f32 step[2] = {stepX, stepY};
        const bool ok = MapWalkDirection(ToMapPoint(*point), step, flag, maxCount, count, out.Ptr());
        // The copy does not wait for ok, so points counted by a walk that answers false reach the
        // caller too. With maxCount 8 and a count of 3, points[0] to points[2] are written and
        // points[3] to points[7] keep their old contents.
        CopyToAgentPoints(out, *count, points);
        return ok;
    };
    map.mapQueryRoute = [](const AgentPoint* from, const AgentPoint* to, f32 maxDistance, u32 maxCount,
                           AgentPoint* points) {
        // Starts at 0 because this count is the slot's whole answer: the result of MapFindPath
        // itself is not passed on, and a caller learns of a missing route from the number of
        // points.
        u32 count = 0;
        TArray<MapPoint> out;
        out.SetCount(maxCount);
        MapFindPath(ToMapPoint(*from), ToMapPoint(*to), maxDistance, maxCount, &count, out.Ptr());
        CopyToAgentPoints(out, count, points);
        return count;
    };
    AgentSetMapProcs(&map);
    // Skeletons that lack a variant of the views' animations play the variant fallback.
    u32 count = 0;
    // This call fills count as well as returning the table, so it stays a statement of its own.
    // Folded into the argument list below, it could run after count had already been read as 0,
    // since C++ does not fix the order in which arguments are evaluated.
    const u32* pairs = AvSeqGetVariantFallbacks(&count);
    ModelSeqSetFallbacks(count, pairs);
}

// The agent views' render gather repaints the composites whose textures or parts changed; the
// views read the map they stand in from the mission client.
void WireAgentViews() {
    // Slots whose signature matches the target take the function itself; the others get a small
    // lambda that converts points, turns integers into bool, or supplies or drops an argument.
    AvModuleProcs av{};
    av.compositeRefreshPending = CompositeRefreshPending;
    av.missionGetMapKind = MissionCliGetMap;
    av.missionGetMapId = MissionCliGetMapId;
    av.missionGetPlayerId = MissionCliGetPlayerId;
    av.missionIsObserver = [] { return MissionCliIsObserver() != 0; };
    av.missionIsAccountType56 = [] { return MissionCliIsAccountType56() != 0; };
    // Teams are counted on game maps alone; on another kind of map the answer is 0 and the mission
    // client's count is not asked for.
    av.missionGetTeamCount = [] { return MissionCliGetMap() == MISSION_MAP_GAME ? MissionCliGetTeamCount() : 0; };
    // The views stand on the world map's ground and pick against its terrain; without a map each
    // query answers its miss.
    av.mapQueryAltitude = [](AgentPoint* point, f32 radius, f32* altitude, f32 normal[3]) {
        // Only altitude and normal can carry results back. The point is converted into a
        // temporary, so whatever the map does with it does not reach the caller's point.
        return MapQueryAltitude(ToMapPoint(*point), radius, altitude, normal);
    };
    av.mapGetAltitude = [](const AgentPoint* point, f32 radius) { return MapGetAltitude(ToMapPoint(*point), radius); };
    av.mapIntersectTerrain = MapIntersectTerrain;
    av.mapQueryTerrainLine = MapQueryTerrainLine;
    av.mapGetRect = MapGetRect;
    av.mapGetSurfaceType = [](const AgentPoint* point) { return MapGetSurfaceType(ToMapPoint(*point)); };
    // The cells of the agents' partition that the camera's view and its reflection see.
    av.collectVisible = [](CPartition* partition, const f32 eye[3], const u32* view, const u32* reflection) {
        partition->CollectVisible(eye, view, reflection);
    };
    // The character views.
    av.charInit = AvCharInit;
    av.charShutdown = AvCharShutdown;
    av.charAdvanceStats = IAgentView::CharDataAdvanceAll;
    // The downcast is unchecked: the caller must pass a view that really is a CCharView, as
    // another kind of agent view here would be undefined behaviour.
    av.charSetFocus = [](IAgentView::CAgentView* view, bool on) { static_cast<IAgentView::CCharView*>(view)->SetFocus(on); };
    av.charGetCategory = AvCharGetCategory;
    av.charQueueEquip = AvCharQueueEquip;
    av.charStopSequence = AvCharStopSequence;
    av.animSetShutdown = IAgentView::CharAnimCacheShutdown;
    av.sequenceQueueCongested = IAgentView::CharSequenceQueueCongested;
    av.sequenceQueueFlush = IAgentView::CharFlushNullView;
    // The character views' bodies.
    av.charBuildComposite = AvCharBodyBuild;
    av.charReleaseComposite = AvCharBodyRelease;
    av.charEquip = AvCharBodyEquip;
    av.charCompositeNotify = AvCharBodyCompositeNotify;
    // What the bodies start as they act: projectiles, weapon trails, steps and their sounds.
    av.charLaunchProjectile = AvCharBodyLaunchProjectile;
    av.charWeaponTrail = AvCharBodyWeaponTrail;
    av.charFootstep = AvCharBodyFootstep;
    av.charSwingSound = AvCharBodySwingSound;
    av.charEffectSound = AvCharBodyEffectSound;
    av.charPainSound = AvCharBodyPainSound;
    // Preference flag 82: every character's body in full detail.
    av.prefCharactersFullDetail = [] { return PrefGetFlag(82) != 0; };
    // Shadows: the mode is the agent views' setting 0; group changes start around the focus.
    av.prefShadowQuality = [] { return PrefGetEnum(PREF_ENUM_SHADOW_QUALITY); };
    av.shadowInit = AvShadowInit;
    av.shadowShutdown = AvShadowShutdown;
    av.shadowTransitionFinish = AvShadowTransitionFinish;
    // The focus agent is looked up at each call, not when the table is filled, so the update
    // follows a change of focus.
    av.shadowUpdateNear = [] { AvShadowUpdateNear(AvManagerGetFocusAgent()); };
    av.shadowGetSetting = AvShadowGetMode;
    av.shadowSetSetting = AvShadowSetMode;
    // The world objects: gadgets, items and flags, their sounds and the mission's colours.
    av.gadgetDropShutdown = AvGadgetDropShutdown;
    av.itemUpdateDim = AvItemUpdateDim;
    av.itemPickUpDone = AvItemPickUpDone;
    av.flagShutdown = AvFlagShutdown;
    av.mannequinShutdown = AvMannequinShutdown;
    // The combat music and the emotes' music cues.
    av.musicInit = AvMusicInit;
    av.musicShutdown = AvMusicShutdown;
    av.musicUpdate = AvMusicUpdate;
    av.musicOnSequence = AvMusicOnSequence;
    av.musicDropCue = AvMusicDropCue;
    // Footprints on the ground near the camera.
    av.footprintInit = AvFootprintInit;
    av.footprintShutdown = AvFootprintShutdown;
    // The slot passes a number first that footprints have no use for; only the list of models goes
    // on.
    av.footprintGather = [](f32, TArray<HGrModel>* items) { AvFootprintGather(items); };
    // Projectiles and the streaks behind them and behind swung weapons.
    av.projShutdown = AvProjShutdown;
    av.projUpdateAll = AvProjUpdateAll;
    av.streakShutdown = AvStreakShutdown;
    av.streakUpdateAll = [](f32 elapsed, TArray<HGrModel>* items) { AvStreakUpdateAll(elapsed, items); };
    av.projLaunch = [](u32 modelFileId, const f32 start[3], const f32 end[3], f32 flightTime) {
        // An id of 0 or one above FILE_ID_MAX_ENCODABLE has no path to build, so the launch is
        // dropped without a word to the caller.
        if (!modelFileId || modelFileId > FILE_ID_MAX_ENCODABLE)
            return;
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(modelFileId, path);
        AvProjCreate(path, start, end, flightTime, 0);
    };
    av.mannequinGather = [](TArray<HGrModel>* items) {
        f32 eye[3];
        // The eye is read at the moment of gathering, so the mannequins are gathered for the
        // camera's current position.
        AvGetCameraPos(eye);
        AvMannequinGather(eye, items);
    };
    av.requestFiles = [](u32 count, const u32* ids, u32 flags) { DnRequestFiles(count, ids, flags); };
    av.soundPlayAt = [](const char16_t* name, const f32 position[3], bool important) {
        // The two flag words differ in one bit: important adds 0x2000 to 0x41.
        SndPlay3d(name, important ? 0x2041 : 0x41, position, 0.0f);
    };
    // The views' own sounds: impacts, steps, flights and swings.
    av.soundInit = AvSoundInit;
    av.soundShutdown = AvSoundShutdown;
    av.soundGetQuality = SndGetQuality;
    av.soundPlayScripted = [](const char16_t* name, u32 flags, const f32 position[3], f32 volume, u32 count,
                              const u32* keys, const i32* values) {
        HSound sound = SndPlay3d(name, flags, position, volume);
        if (!sound)
            return;
        // Script values need the sound's handle, so they can be set only once it has been started
        // and before the handle is closed below.
        for (u32 i = 0; i < count; ++i)
            SndSetScriptValue(sound, keys[i], values[i]);
        // Detaching comes first because it needs the handle still open; the close then gives up
        // this function's hold, and no handle goes back to the caller.
        SndDetach(sound);
        HandleClose(sound);
    };
    av.missionGameColor = [](u32 key, const u32** emblem) -> u32 {
        *emblem = nullptr;
        // A game is looked up only on a game map; elsewhere party is 0, as it is for a key that is
        // not found. Both cases return colour 0 with the emblem left null.
        const u32 party = MissionCliGetMap() == MISSION_MAP_GAME ? MissionCliFindGame(key, 0) : 0;
        if (!party)
            return 0;
        *emblem = MissionCliTeamGetEmblem(party);
        return MissionCliTeamGetColor(party);
    };
    // WireBlitEmblem copies a whole CompositeTabard out of the emblem pointer, so the null that
    // missionGameColor gives along with a colour of 0 must not be passed on to it.
    av.blitEmblem = WireBlitEmblem;
    AvSetModuleProcs(&av);
}

// The character client's messages reach the character views.
void WireCharacterViews() {
    CharCliViewProcs views{};
    views.charCreate = AvCharCreate;
    views.charCreatePlayer = AvCharCreatePlayer;
    views.charDestroy = AvCharDestroy;
    views.charDataReset = AvCharDataReset;
    views.charSetProfessions = AvCharSetProfessions;
    views.charSetDataWord = AvCharSetDataWord;
    views.charSetDataWordNow = AvCharSetDataWordNow;
    views.charSetLevelNow = AvCharSetLevelNow;
    views.charSetTeamColor = AvCharSetTeamColor;
    views.charSetDataByte7 = AvCharSetDataByte7;
    views.charSetStatValue = AvCharSetStatValue;
    views.charSetLevel = AvCharSetLevel;
    views.charSetStatMax = AvCharSetStatMax;
    views.charSetStatRate = AvCharSetStatRate;
    views.charSetStatCap = AvCharSetStatCap;
    views.charApplyStatChange = AvCharApplyStatChange;
    views.charApplyDamage = AvCharApplyDamage;
    views.charAddEnergy = AvCharAddEnergy;
    views.charSetStatus = AvCharSetStatus;
    views.charChangeStatus = AvCharChangeStatus;
    views.charSetTag = AvCharSetTag;
    views.charQueueCameraShake = AvCharQueueCameraShake;
    views.charSetAttackTiming = AvCharSetAttackTiming;
    views.charQueueStrikeBegin = AvCharQueueStrikeBegin;
    views.charQueueStrikeBeginAlt = AvCharQueueStrikeBeginAlt;
    views.charQueueAttackStop = AvCharQueueAttackStop;
    views.charQueueSkillStrike = AvCharQueueSkillStrike;
    views.charQueueSkillStrikeAlt = AvCharQueueSkillStrikeAlt;
    views.charQueueSkillAttackStop = AvCharQueueSkillAttackStop;
    views.charQueueSkillRelease = AvCharQueueSkillRelease;
    views.charQueueSkillCastStop = AvCharQueueSkillCastStop;
    views.charQueueSkillTime = AvCharQueueSkillTime;
    views.charQueueCompositeNotify = AvCharQueueCompositeNotify;
    views.charSetLongAttack = AvCharSetLongAttack;
    // The slot's second argument is ignored; the rebuild needs the agent alone.
    views.charRebuildComposite = [](u32 agent, u32) { AvCharRebuildComposite(agent); };
    views.charSetDisguise = AvCharSetDisguise;
    views.charSetEquip = [](u32 agent, u32 slot, u32 item) {
        // Item 0 stands for an emptied slot: (agent, 2, 0) queues an unequip of slot 2, while a
        // non-zero item queues an equip there.
        if (item)
            AvCharQueueEquip(agent, slot, item);
        else
            AvCharQueueUnequip(agent, slot);
    };
    views.charQueueAttack = AvCharQueueAttack;
    views.charQueueSkillAttack = AvCharQueueSkillAttack;
    views.charQueueSkillCast = AvCharQueueSkillCast;
    views.charQueuePickUp = AvCharQueuePickUp;
    views.charQueueSequenceA = AvCharQueueSequenceA;
    views.charQueueSequenceB = AvCharQueueSequenceB;
    views.charQueueCheer = AvCharQueueCheer;
    // The emote's parameter 23 carries its options, 24 its variant.
    views.charQueueEmote = [](u32 agent, u32 seqId, u32 variant, u32 options) {
        // The last two arguments change places: the slot gives variant then options, the view
        // takes options then variant. Variant 2 with options 5 arrives as (agent, seqId, 5, 2).
        // Both are u32, so the compiler would not notice a wrong order.
        AvCharQueueEmote(agent, seqId, options, variant);
    };
    views.charSetAura = AvCharSetAura;
    views.charStartEffectOnChar = AvCharStartEffectOnChar;
    views.charKnockDown = AvCharKnockDown;
    views.charShowEngagement = AvCharShowEngagement;
    views.charShowNumber = AvCharShowNumber;
    views.charShowNumberText = AvCharShowNumberText;
    views.charShowColoredNumberText = AvCharShowColoredNumberText;
    // Projectiles and their hits: a character's actions, or a gadget's launch.
    views.queueProjectile = [](u32 agent, bool gadget, const CharCliLocation& at, f32 seconds, u32 kind, u32 effect) {
        // The views take the place as a pair of coordinates with the plane apart, so the location
        // is split here for both branches.
        const f32 point[2] = {at.x, at.y};
        if (gadget)
            AvGadgetQueueProjectile(agent, point, at.plane, seconds, kind, effect);
        else
            AvCharQueueProjectile(agent, point, at.plane, seconds, kind, effect);
    };
    views.mannequinSet = AvMannequinSet;
    views.mannequinClear = AvMannequinClear;
    views.mannequinPlace = [](u32 index, const f32 position[3], const f32 direction[2]) {
        // Direction goes before position here, the reverse of the slot. Both are plain float
        // pointers, so swapping them back would compile and have the wrong lengths read.
        AvMannequinPlace(index, direction, position);
    };
    views.queueHold = [](u32 agent, bool gadget, u32 key, u32 value) {
        // The flag picks which family of views the agent number is meant for; key and value pass
        // through unchanged either way.
        if (gadget)
            AvGadgetQueueHold(agent, key, value);
        else
            AvCharQueueHold(agent, key, value);
    };
    views.startEffectAtPoint = [](const CharCliLocation& at, u32 agent, u32 effect, u32 lifetime, u32 tint) {
        const f32 point[2] = {at.x, at.y};
        AvCharStartEffectAtPoint(point, at.plane, agent, effect, lifetime, tint);
    };
    CharCliSetViewProcs(&views);
}
