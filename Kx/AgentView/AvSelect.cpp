// The selection: manual, auto and highlighted agents, their marks and circles, the target
// cursor, and what the windows and the game server are told.
#include "Kx/AgentView/AvSelect.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/AgentView/AvAgent.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvMap.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Kx/Char/Cli/ChCli.h"

using IAgentView::CAgentView;

namespace {

constexpr u32 TEXTURE_FLAGS = 32;
constexpr f32 CHANGE_HOLD = 0.2f;
constexpr u32 TICKS_PER_EVALUATION = 2;
constexpr f32 FACING_RANGE_SQ = 1562500.0f;  // 1,250 units
constexpr f32 NEAR_RANGE = 168.0f;
constexpr f32 FAR_RANGE = 12499.997f;
constexpr f32 NEAREST_RANGE_SQ = 40000.0f;  // 200 units
constexpr u32 CATEGORY_NO_SECONDARY = 3;
constexpr u32 RECORD_FLAG_NOT_TARGETED = 0x10000;

// An id of 0 means none. Outside the resets in init and shutdown, autoId and manualId change in
// AvSelectSet alone, which keeps the marks, the server and the windows in step with them.
struct SelectState {
    u32 autoId = 0;
    u32 manualId = 0;
    u32 pendingId = 0;    // a manual target whose view went, taken up again when it returns
    u32 highlightId = 0;
    u32 autoFacing = 0;
    u32 autoNearest = 0;
    u32 ticks = 0;        // before the next evaluation of the auto target
    f32 changeTimer = 0;  // seconds left of the hold after the auto target changed
    AvGhost* cursor = nullptr;
    HGrTexture texSelect = nullptr;
    HGrTexture texSelectDashed = nullptr;
    u32 savedManual = 0;
    u32 savedHighlight = 0;
};

SelectState s_select;

// The secondary target: the auto target beside a different manual one, unless the manual target
// is a character of category 3.
u32 Secondary(u32 manual, u32 automatic) {
    // Without a manual target the auto target is already the current one, and when both are the
    // same agent nothing is left to stand beside it.
    if (!manual || automatic == manual)
        return 0;
    if (AvManagerFindChar(manual) && AvProcs().charGetCategory(manual) == CATEGORY_NO_SECONDARY)
        return 0;
    return automatic;
}

// An id for which no view is found is skipped, so callers can pass the old and the new id of a
// change without testing them first.
void Mark(u32 agentId, void (CAgentView::*mark)(bool), bool on) {
    if (CAgentView* view = ManagerFindAgent(agentId))
        (view->*mark)(on);
}

// A view may take a remembered target: a map that is not an outpost, the view there, and not a
// character its record keeps from being targeted.
bool MayRetarget(u32 agentId) {
    // The record flags are tested for characters alone; another agent passes as soon as its view
    // exists and the map allows it.
    return AvMapGetKind() != MISSION_MAP_OUTPOST && ManagerFindAgent(agentId) &&
           !(AvManagerFindChar(agentId) && (CharCliAgentGetRecordFlags(agentId) & RECORD_FLAG_NOT_TARGETED));
}

void ClearHighlight() {
    Mark(s_select.highlightId, &CAgentView::SetHighlight, false);
    s_select.highlightId = 0;
}

// Runs as the ghost's destroy callback. Dropping the pointer here keeps the next
// AvSelectSetTargetCursor from destroying the same ghost a second time.
void CursorDied(AvGhost* ghost) {
    ASSERTMSG(ghost == s_select.cursor, "ghost == s_targetCursor");
    s_select.cursor = nullptr;
}

HGrTexture OpenTexture(u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return GrTextureCreateFromFile(path, TEXTURE_FLAGS);
}

}  // namespace

void AvSelectInit() {
    // Textures of an earlier init are closed first, and the state is reset before the new ones are
    // opened, because the reset would wipe their handles.
    HandleCloseSafe(s_select.texSelect);
    HandleCloseSafe(s_select.texSelectDashed);
    s_select = SelectState{};
    s_select.texSelect = OpenTexture(AV_FILE_SELECT_TEXTURE);
    s_select.texSelectDashed = OpenTexture(AV_FILE_SELECT_DASHED_TEXTURE);
}

void AvSelectShutdown() {
    HandleCloseSafe(s_select.texSelect);
    HandleCloseSafe(s_select.texSelectDashed);
    // The cursor's ghost goes with the ghosts.
    s_select = SelectState{};
}

void AvSelectSet(u32 manual, u32 automatic) {
    ASSERTMSG(!(manual && !ManagerFindAgent(manual)), "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    ASSERTMSG(!(automatic && !ManagerFindAgent(automatic)), "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
    SelectState& s = s_select;
    // A new manual target replaces the remembered one. This comes before the test of the manager,
    // so it holds even when the rest of the call does nothing.
    if (manual)
        s.pendingId = 0;
    if (!AvManagerIsActive())
        return;
    const bool autoChanged = automatic != s.autoId, manualChanged = manual != s.manualId;
    if (!autoChanged && !manualChanged)
        return;
    // Marks follow the current target (manual, else auto) and the secondary one, not the raw ids.
    // Going from manual 0, auto 7 to manual 5, auto 7 moves the target mark from 7 to 5 and gives
    // 7 the secondary mark, unless 5 is a character of category 3.
    const u32 oldCurrent = s.manualId ? s.manualId : s.autoId;
    const u32 current = manual ? manual : automatic;
    if (oldCurrent != current) {
        Mark(oldCurrent, &CAgentView::SetTarget, false);
        Mark(current, &CAgentView::SetTarget, true);
    }
    // Both pairs are worked out while the state still holds the old ids; storing the new ids
    // earlier would hide the change and leave old marks on.
    const u32 oldSecondary = Secondary(s.manualId, s.autoId), secondary = Secondary(manual, automatic);
    if (oldSecondary != secondary) {
        Mark(oldSecondary, &CAgentView::SetMarked, false);
        Mark(secondary, &CAgentView::SetMarked, true);
    }
    // The server hears of a change in the effective pair only. Picking by hand the agent that is
    // already the auto target changes manualId but neither current nor secondary, so just the
    // windows are told.
    if (oldCurrent != current || oldSecondary != secondary)
        CharCliSendC0(current, secondary);
    // The ids are stored before the broadcast, so a receiver that calls the getters finds the new
    // targets.
    s.autoId = automatic;
    s.manualId = manual;
    FrameBroadcastWords(UI_MSG_TARGET_CHANGED,
                        {current, oldCurrent != current, automatic, autoChanged, manual, manualChanged});
}

u32 AvSelectGetTarget() {
    return s_select.manualId ? s_select.manualId : s_select.autoId;
}

u32 AvSelectGetAuto() {
    return s_select.autoId;
}

u32 AvSelectGetManual() {
    return s_select.manualId;
}

u32 AvSelectGetHighlight() {
    return s_select.highlightId;
}

u32 AvSelectGetPending() {
    return s_select.pendingId;
}

void AvSelectTick(f32 elapsed) {
    SelectState& s = s_select;
    // The hold runs down to exactly 0 and not below, which AvSelectScoreBest reads as no hold.
    s.changeTimer = elapsed < s.changeTimer ? s.changeTimer - elapsed : 0;
    // With ticks at 0 the evaluation runs at once and sets 2; the next tick counts down to 1 and
    // returns, the one after reaches 0 and evaluates again.
    if (s.ticks && --s.ticks)
        return;
    AvSelectUpdateAuto();
    s.ticks = TICKS_PER_EVALUATION;
}

// Scores each candidate from its ground distance to the focus point and its angle to the camera
// direction. The result lies between 0 and 1, and an agent scoring 0 is not chosen because it must
// beat a start value of 0.
u32 AvSelectScoreBest() {
    f32 dir[2], focus[3];
    AvGetCameraDir(dir);
    AvManagerGetFocusPoint(focus);
    // The auto target's advantage fades with the hold: 1.1 right after a change, 1.05 with 0.1
    // seconds left, 1 when it has run out. This keeps two agents of nearly equal score from taking
    // turns.
    const f32 hold = s_select.changeTimer <= 0 ? 1.0f : 1.0f + 0.1f * (s_select.changeTimer / CHANGE_HOLD);
    u32 bestId = 0;
    f32 bestScore = 0;
    TArray<u32> ids;
    AvManagerQueryAgents(AV_SELECT_FACING_MASK, &ids);
    for (u32 id : ids) {
        const CAgentView* view = ManagerFindAgent(id);
        const f32 dx = view->m_position[0] - focus[0], dy = view->m_position[1] - focus[1];
        const f32 d2 = dx * dx + dy * dy;
        if (d2 > FACING_RANGE_SQ)
            continue;
        const f32 d = d2 > 0 ? MathFastSqrt(d2) : 0.0f;
        const f32 nearScore = std::fmax(0.0f, (NEAR_RANGE - d) / NEAR_RANGE);
        const f32 farScore = std::fmax(0.0f, (FAR_RANGE - d) / FAR_RANGE);
        // At the focus point itself there is no direction; a cosine of 0 avoids the division by
        // zero and leaves the near score to decide.
        const f32 c = d > 0 ? (dx / d) * dir[0] + (dy / d) * dir[1] : 0.0f;
        // Counts within 60 degrees of the camera direction and rises steeply towards its middle: a
        // cosine of 0.75 gives 0.5 cubed, or 0.125, and a cosine of 1 gives 1.
        const f32 facing = c > 0.5f ? std::pow(2 * (c - 0.5f), 3.0f) : 0.0f;
        const f32 q = 1 - (1 - nearScore) * (1 - nearScore);
        // Facing blends from the near score to the far score. An agent 500 units straight ahead
        // has near 0, far 0.96 and facing 1, so it scores 0.96 / 1.2 = 0.8; at the same distance
        // behind the camera it scores 0.
        const f32 m = nearScore + (farScore - nearScore) * facing;
        const f32 score = (0.2f * q + m) / 1.2f;
        f32 toBeat = bestScore;
        // The hold is applied whichever of the two comes first in the list: the auto target has
        // less to beat, and a rival has more once the auto target leads. At a hold of 1.1 an auto
        // target scoring 0.5 gives way to a score above 0.55.
        if (id == s_select.autoId)
            toBeat /= hold;
        if (bestId && bestId == s_select.autoId)
            toBeat *= hold;
        if (score > toBeat) {
            bestId = id;
            bestScore = score;
        }
    }
    ASSERTMSG((!bestId && !bestScore) || (bestId && bestScore), "(!bestAgentId && !bestScore) || (bestAgentId && bestScore)");
    return bestId;
}

void AvSelectUpdateAuto() {
    SelectState& s = s_select;
    u32 candidate = 0;
    if (AvManagerIsActive()) {
        // The nearest agent is a fallback, looked for when facing is switched off or finds nobody.
        if (s.autoFacing)
            candidate = AvSelectScoreBest();
        if (!candidate && s.autoNearest) {
            f32 focus[3];
            AvManagerGetFocusPoint(focus);
            f32 best = NEAREST_RANGE_SQ;
            TArray<u32> ids;
            AvManagerQueryAgents(AV_SELECT_NEAREST_MASK, &ids);
            for (u32 id : ids) {
                const CAgentView* view = ManagerFindAgent(id);
                const f32 dx = view->m_position[0] - focus[0], dy = view->m_position[1] - focus[1],
                          dz = view->m_position[2] - focus[2];
                const f32 d2 = dx * dx + dy * dy + dz * dz;
                // The limit of 200 units is inclusive for the first agent found; after that an
                // equal distance keeps the earlier one. Unlike the facing score, this distance
                // counts height too.
                if (d2 < best || (!candidate && d2 == best)) {
                    best = d2;
                    candidate = id;
                }
            }
        }
    }
    if (candidate != s.autoId) {
        s.changeTimer = CHANGE_HOLD;
        AvSelectSet(s.manualId, candidate);
    }
}

void AvSelectSetAutoFacing(u32 on) {
    // The switches are compared as on or off, so going from 1 to 2 is no change. A real change is
    // evaluated at once instead of at the next due tick.
    if ((on != 0) == (s_select.autoFacing != 0))
        return;
    s_select.autoFacing = on;
    AvSelectUpdateAuto();
}

void AvSelectSetAutoNearest(u32 on) {
    if ((on != 0) == (s_select.autoNearest != 0))
        return;
    s_select.autoNearest = on;
    AvSelectUpdateAuto();
}

void AvSelectSetHighlight(u32 agentId) {
    ASSERTMSG(!agentId || ManagerFindAgent(agentId), "!agentId || ManagerFindAgent(agentId)");
    if (!AvManagerIsActive() || agentId == s_select.highlightId)
        return;
    Mark(s_select.highlightId, &CAgentView::SetHighlight, false);
    Mark(agentId, &CAgentView::SetHighlight, true);
    s_select.highlightId = agentId;
}

// AvSelectSet and AvSelectSetHighlight return early when nothing changes, so the id is taken out
// and put back to get past that test. For auto target 7 without a manual one, the target mark goes
// off and on and the server gets two requests.
void AvSelectRefresh(u32 agentId) {
    SelectState& s = s_select;
    if (agentId == s.autoId) {
        AvSelectSet(s.manualId, 0);
        AvSelectSet(s.manualId, agentId);
    }
    if (agentId == s.manualId) {
        AvSelectSet(0, s.autoId);
        AvSelectSet(agentId, s.autoId);
    }
    if (agentId == s.highlightId) {
        ClearHighlight();
        AvSelectSetHighlight(agentId);
    }
}

void AvSelectOnViewCreated(u32 agentId) {
    ASSERTMSG(agentId, "agentId");
    // The agent must already be findable in the manager, since MayRetarget looks its view up. When
    // it refuses, pendingId stays for a later view; when it agrees, AvSelectSet clears it.
    if (agentId == s_select.pendingId && MayRetarget(agentId))
        AvSelectSet(s_select.pendingId, s_select.autoId);
}

void AvSelectOnViewRemoved(u32 agentId, bool keepAsPending) {
    SelectState& s = s_select;
    if (agentId == s.autoId || agentId == s.manualId) {
        // Noted before AvSelectSet, which sets manualId to 0. An agent that is both targets loses
        // both places in one call, and only a manual target is remembered as pending.
        const bool manual = agentId == s.manualId;
        AvSelectSet(manual ? 0 : s.manualId, agentId == s.autoId ? 0 : s.autoId);
        if (manual && keepAsPending)
            s.pendingId = agentId;
    }
    if (agentId == s.highlightId && AvManagerIsActive())
        ClearHighlight();
}

void AvSelectSuspend(bool suspend) {
    SelectState& s = s_select;
    if (suspend) {
        // The ids are saved before AvSelectSet(0, 0) wipes them. The manager has to be active
        // still on suspending and again on resuming, since the setters do nothing otherwise.
        s.savedManual = s.manualId;
        s.savedHighlight = s.highlightId;
        AvSelectSet(0, 0);
        if (AvManagerIsActive() && s.highlightId)
            ClearHighlight();
        return;
    }
    // Saved agents that may no longer be targeted are dropped. The auto target is not saved: it
    // restarts at 0 and a later evaluation finds it.
    if (s.savedManual && MayRetarget(s.savedManual))
        AvSelectSet(s.savedManual, 0);
    if (s.savedHighlight && MayRetarget(s.savedHighlight))
        AvSelectSetHighlight(s.savedHighlight);
    s.savedManual = s.savedHighlight = 0;
}

// The layer parameters are π/4 and 1/3 in single precision.
const AvSelectArt AV_SELECT_ARTS[SELECT_ART] = {
    {1, true, {18, 0}, 1, {{0, MAP_OVERLAY_SPIN_SPEED, 0.785398f}}},
    {2,
     false,
     {6, 6},
     5,
     {{0, MAP_OVERLAY_BREATHE_AMOUNT, 0.25f},
      {0, MAP_OVERLAY_BREATHE_FREQUENCY, 0.333333f},
      {1, MAP_OVERLAY_BREATHE_AMOUNT, 0.25f},
      {1, MAP_OVERLAY_BREATHE_FREQUENCY, 0.333333f},
      {1, MAP_OVERLAY_BREATHE_PHASE, 1.5f}}},
    {1, false, {2, 0}, 0, {}},
};

HMapOverlay AvSelectCreateMarker(f32 radius, u32 art) {
    ASSERTMSG(art < SELECT_ART, "art < SELECT_ART");
    if (!MapIsCreated())
        return nullptr;
    const AvSelectArt& a = AV_SELECT_ARTS[art];
    // Both layers share one texture; the art's layer count and flags make the difference between
    // them.
    HGrTexture texture = a.dashed ? s_select.texSelectDashed : s_select.texSelect;
    const HGrTexture textures[2] = {texture, texture};
    HMapOverlay overlay = MapOverlayCreateCircle(radius, a.layers, textures, a.layerFlags);
    if (a.params)
        MapOverlaySetLayerParams(overlay, a.params, a.param);
    return overlay;
}

void AvSelectSetTargetCursor(const f32 point[2], u32 plane) {
    if (s_select.cursor) {
        AvGhostDestroy(s_select.cursor);
        // Cleared after the destroy and not before, because CursorDied checks the dying ghost
        // against this pointer.
        s_select.cursor = nullptr;
    }
    // The old cursor is gone by now, so a call while the manager is inactive just removes it.
    if (!AvManagerIsActive())
        return;
    f32 ground[3];
    AvMapGroundPoint(ground, point, plane);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(AV_FILE_TARGET_CURSOR, path);
    s_select.cursor = AvGhostCreateFromFile(path, 0, 0, ground, GHOST_FLAG_NO_PRELOAD);
    AvGhostSetDestroyCallback(s_select.cursor, CursorDied);
}

AvGhost* AvSelectGetTargetCursor() {
    return s_select.cursor;
}
