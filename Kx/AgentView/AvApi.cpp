// The interface entries: the module's start, frame and end in their fixed orders, the camera,
// cinematics, the generic queries of any view, the focus and the target keys.
#include "Kx/AgentView/AvApi.h"

#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Map/Map.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvInt.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvMap.h"
#include "Kx/AgentView/AvSelect.h"
#include "Kx/AgentView/AvTrail.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Kx/AgentView/AvUtil.h"
#include "Kx/Char/Cli/ChCli.h"

using IAgentView::CAgentView;

namespace IAgentView {

// Setter and readers share this one instance. As a function static it is built at the first call,
// so no start order between source files matters.
Camera& Cam() {
    static Camera s_camera;
    return s_camera;
}

}  // namespace IAgentView

namespace {

// A view that must exist: a missing one is our own fault.
CAgentView* Required(u32 agentId) {
    CAgentView* view = ManagerFindAgent(agentId);
    ASSERTMSG(view, "ptr");
    return view;
}

// A null view becomes id 0, which AvSelectSetManual lets through without a view lookup. A cycle
// that finds nothing therefore sets no target instead of keeping the old one.
u32 Target(CAgentView* view) {
    const u32 id = view ? view->m_agentId : 0;
    AvSelectSetManual(id);
    return id;
}

// The trail grid over the current map's rectangle; none without a map.
void StartTrail() {
    // The old grid goes before the map is asked for, so without a map none is left over from an
    // earlier rectangle.
    AvTrailDestroy();
    if (!MapIsCreated())
        return;
    f32 rect[4];
    MapGetRect(rect);
    AvTrailCreate(rect);
}

}  // namespace

// ---- Module ----

void AvInitialize() {
    const AvModuleProcs& procs = AvProcs();
    AvManagerInitialize();
    AvMapInit();
    StartTrail();
    procs.footprintInit();
    procs.shadowInit();
    procs.charInit();
    AvSelectInit();
    procs.soundInit();
    procs.musicInit();
    AvTriggerResetClock();
}

void AvShutdown() {
    const AvModuleProcs& procs = AvProcs();
    // The agents are cleared before the views are destroyed; both must precede the subsystem
    // shutdowns, because a character view's destructor still resets its record and releases its
    // composite.
    AgentClearAll(1);
    // The views still standing go while everything they hold stands: the character records,
    // mannequins, shadows, footprints and pools end below.
    AvManagerDestroyViews();
    AvActionPointsFree();
    AvGhostShutdown();
    procs.streakShutdown();
    procs.projShutdown();
    procs.musicShutdown();
    procs.soundShutdown();
    AvTriggerShutdown();
    AvSelectShutdown();
    procs.flagShutdown();
    procs.charShutdown();
    procs.mannequinShutdown();
    procs.animSetShutdown();
    procs.gadgetDropShutdown();
    procs.shadowShutdown();
    procs.footprintShutdown();
    AvTrailDestroy();
    AvMapShutdown();
    IAgentView::AvCharPoolsShutdown();
    // The manager starts first and ends last, so every other step here runs inside its lifetime.
    AvManagerShutdown();
}

void AvFrameUpdate(f32 elapsed) {
    if (elapsed == 0)
        return;
    const AvModuleProcs& procs = AvProcs();
    // The agent engine takes whole milliseconds, so 0.25 s is passed as 250, while the other
    // updates get the seconds unrounded. It runs before the views, whose update follows the
    // agents.
    AgentUpdate((u32)MathRoundU(elapsed * 1000.0f));
    procs.retryPendingEffects();
    procs.musicUpdate(elapsed);
    AvTriggerUpdate(elapsed);
    AvManagerUpdate(elapsed);
    AvSelectTick(elapsed);
    procs.shadowTransitionFinish();
}

void AvGatherRender(f32 elapsed, TArray<HGrModel>* renderArray, u32* viewStart, u32* viewCount) {
    const AvModuleProcs& procs = AvProcs();
    procs.compositeRefreshPending();
    procs.shadowUpdateNear();
    procs.footprintGather(elapsed, renderArray);
    AvGhostUpdateAll(elapsed, renderArray);
    *viewStart = renderArray->Count();
    // Only the manager may append between the two counts, because the caller closes just that
    // span. If shadows, footprints and ghosts left 5 items and the views add 12, viewStart is 5
    // and viewCount 12, covering items 5 to 16. Projectiles and streaks come after it and stay
    // outside.
    AvManagerGatherRender(elapsed, renderArray);
    *viewCount = renderArray->Count() - *viewStart;
    procs.projUpdateAll(elapsed, renderArray);
    procs.streakUpdateAll(elapsed, renderArray);
}

// ---- Camera ----

void AvSetCamera(const f32 eye[3], const f32 target[3]) {
    IAgentView::Camera& c = IAgentView::Cam();
    for (u32 i = 0; i < 3; ++i) {
        c.eye[i] = eye[i];
        c.target[i] = target[i];
    }
    MathVec3 dir{target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    MathVec3NormalizeSelf(&dir);
    c.dir[0] = dir.x;
    c.dir[1] = dir.y;
    c.dir[2] = dir.z;
    // The flat direction is normalised from x and y alone, not taken from dir, whose x and y
    // shorten as the camera tilts. Eye {0, 0, 0} and target {3, 4, 12} give dir {3/13, 4/13,
    // 12/13} but dir2 {0.6, 0.8}.
    MathVec2 flat{target[0] - eye[0], target[1] - eye[1]};
    MathVec2NormalizeSelf(&flat);
    c.dir2[0] = flat.x;
    c.dir2[1] = flat.y;
}

void AvGetCameraPos(f32 out[3]) {
    for (u32 i = 0; i < 3; ++i)
        out[i] = IAgentView::Cam().eye[i];
}

void AvGetCameraDir(f32 out[2]) {
    out[0] = IAgentView::Cam().dir2[0];
    out[1] = IAgentView::Cam().dir2[1];
}

f32 AvCameraDistance(const f32 point[3]) {
    const f32* eye = IAgentView::Cam().eye;
    const f32 dx = point[0] - eye[0], dy = point[1] - eye[1], dz = point[2] - eye[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void AvSaveLog() {
    LogMsg(2, "AgentView log saved to disk");
}

// ---- Preferences and cinematics ----

namespace {

constexpr u32 CINEMATIC_SHADOWS = 1;
// One slot, written by AvCinematicBegin and read by AvCinematicEnd, so the two must be called in
// pairs and not nested: a second begin would save the cinematic's own setting as the player's.
u32 s_savedShadows = 0;

// Preference numbers come from stored settings: only shadows is one.
bool KnownPref(u32 pref) {
    if (pref == AV_PREF_SHADOWS)
        return true;
    LogMsg(2, "AgentView: no preference %u", pref);
    return false;
}

}  // namespace

u32 AvPrefsGet(u32 pref) {
    return KnownPref(pref) ? AvProcs().shadowGetSetting() : 0;
}

void AvPrefsSet(u32 pref, u32 value) {
    if (KnownPref(pref))
        AvProcs().shadowSetSetting(value);
}

void AvCinematicBegin() {
    AvManagerSetFlags(AV_MANAGER_FLAG_CINEMATIC);
    AvManagerSuspend();
    // The player's setting has to be read before the next call overwrites it.
    s_savedShadows = AvProcs().shadowGetSetting();
    AvProcs().shadowSetSetting(CINEMATIC_SHADOWS);
}

void AvCinematicEnd() {
    const AvModuleProcs& procs = AvProcs();
    AvManagerClearFlags(AV_MANAGER_FLAG_CINEMATIC);
    AvManagerResume();
    // The ids are copied into a local array first, so the calls in the loop do not run while the
    // manager's views are being walked.
    TArray<u32> ids;
    AvManagerQueryAgents(AV_TYPE_CHAR, &ids);
    for (u32 id : ids) {
        ASSERTMSG(AvManagerFindChar(id), "charAgent");
        // Whatever sequence the cinematic left running is stopped, then slots 0 and 1 are queued
        // again with the items the character client lists. An item of 0 queues nothing, so that
        // slot is left as it is.
        procs.charStopSequence(id);
        for (u32 slot = 0; slot < 2; ++slot)
            if (const u32 item = CharCliAgentGetProp(id, slot))
                procs.charQueueEquip(id, slot, item);
    }
    procs.shadowSetSetting(s_savedShadows);
}

bool AvIsCinematic() {
    return AvManagerTestFlags(AV_MANAGER_FLAG_CINEMATIC);
}

bool AvValidate(u32 agentId) {
    // The agent engine is asked only about ids that have a view here, and both must agree.
    return ManagerFindAgent(agentId) && AgentValidate(agentId);
}

// ---- Any view ----

void AvGetPosition(f32 out[3], u32 agentId) {
    const CAgentView* view = Required(agentId);
    for (u32 i = 0; i < 3; ++i)
        out[i] = view->m_position[i];
}

f32 AvGetHeight(u32 agentId) {
    return Required(agentId)->Height();
}

f32 AvGetRadius(u32 agentId) {
    return Required(agentId)->Radius();
}

void AvGetDirection(f32 out[2], u32 agentId) {
    const CAgentView* view = Required(agentId);
    out[0] = view->m_direction[0];
    out[1] = view->m_direction[1];
}

void AvGetVelocity(f32 out[3], u32 agentId) {
    Required(agentId)->GetVelocity(out);
}

u32 AvGetType(u32 agentId) {
    const CAgentView* view = ManagerFindAgent(agentId);
    return view ? view->m_type : 0;
}

bool AvAgentMatches(u32 agentId, u32 mask) {
    CAgentView* view = ManagerFindAgent(agentId);
    // QueryMask writes through this pointer, so it needs a variable, but the value is dropped: an
    // agent that matches with a penalty still counts as a match.
    u32 penalty;
    return view && view->QueryMask(mask, &penalty);
}

void AvSetViewOpacity(u32 agentId, u32 opacity) {
    Required(agentId)->SetViewOpacity(opacity);
}

u32 AvPick(u32 mask, const f32 screenPoint[2]) {
    const CAgentView* view = AvManagerPick(mask, screenPoint);
    return view ? view->m_agentId : 0;
}

void AvQueryAgentsInRect(const f32 rect[4], u32 mask, TArray<u32>* ids) {
    AvManagerQueryAgentsInRect(rect, mask, ids);
}

u32 AvGetFocusMarker() {
    return AvManagerGetFocusMarker();
}

void AvSetFocusAgent(u32 agentId) {
    AvManagerSetFocusAgent(agentId);
    // Sent on every call, even when the same agent is named twice in a row.
    FrameBroadcast(UI_MSG_FOCUS_AGENT_CHANGED, agentId, 0);
}

void AvFocusMarker(u32 markerId) {
    if (!AvManagerFocusMarker(markerId))
        return;
    CharCliMarkerInfo marker{};
    CharCliGetMarker(markerId, &marker);
    u32 words[4];
    // The location is copied bit for bit as four 32-bit words because the message carries plain
    // words. Receivers must copy the bits back, not convert the numbers.
    std::memcpy(words, &marker.location, sizeof words);
    FrameBroadcastWords(UI_MSG_AGENT_INIT_REPORTING, {markerId, words[0], words[1], words[2], words[3]});
}

void AvSetTextMode(u32 value) {
    AvManagerSetTextMode(value);
}

void AvSetNameMask(u32 mask) {
    AvManagerSetNameMask(mask);
}

void AvSetNearNameMask(u32 mask) {
    AvManagerSetNearNameMask(mask);
}

// ---- Selection and target cycling ----

void AvSelectSetManual(u32 agentId) {
    // Server messages name targets: an agent without a view is refused here, before the
    // selection's own check.
    if (agentId && !ManagerFindAgent(agentId)) {
        LogMsg(2, "AgentView: target %u has no view", agentId);
        return;
    }
    // AvSelectSet takes both targets together, so the present automatic one is handed back to
    // change the manual one alone.
    AvSelectSet(agentId, AvSelectGetAuto());
}

u32 AvTargetNearest(u32 mask) {
    return Target(AvCycleNearest(mask));
}

u32 AvTargetNext(u32 mask) {
    return Target(AvCycleNext(mask));
}

u32 AvTargetRight(u32 mask) {
    return Target(AvCycleRight(mask));
}

u32 AvTargetPrevious(u32 mask) {
    return Target(AvCyclePrevious(mask));
}

u32 AvTargetLeft(u32 mask) {
    return Target(AvCycleLeft(mask));
}

void AvTargetClear() {
    // Id 0 needs no view check, so the selection is set directly. The automatic target is passed
    // through and survives the clear.
    AvCycleReset();
    AvSelectSet(0, AvSelectGetAuto());
    AvSelectSetHighlight(0);
}
