// The agent-view manager: the table of views by agent id, their lists and partition, the
// per-frame update, suspension, the focus, mouse picking, target cycling, the queries by type
// mask and the render gather. One per process; event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Kx/AgentView/AvAgent.h"

// Manager flags.
enum : u32 {
    AV_MANAGER_FLAG_CINEMATIC = 0x1,  // a cinematic is playing
    AV_MANAGER_FLAG_NO_HOVER = 0x2,   // picking does not change hover flags
    AV_MANAGER_FLAG_OBSERVING = 0x4,  // the focus is not the local player's own agent
};

// Distances of the views, in map units.
constexpr f32 AV_NEAR_DISTANCE = 1500.0f;
constexpr f32 AV_FADE_START = 4750.0f;
constexpr f32 AV_DRAW_DISTANCE = 5000.0f;

// Start and end: the partition over the current map's rectangle; every view removed and every
// handle the manager keeps closed.
void AvManagerInitialize();
// Destroys every view still standing (views without an agent, or whose agent never removed
// them), last first.
void AvManagerDestroyViews();
void AvManagerShutdown();
// Whether the manager stands (between AvManagerInitialize and AvManagerShutdown): views are
// added only then.
bool AvManagerIsRunning();

// Views: added under their agent id (the slot must be free), removed and destroyed.
void AvManagerAddView(IAgentView::CAgentView* view);
void AvManagerRemoveView(IAgentView::CAgentView* view);
// Any view (null past the table), or only views of one tag.
IAgentView::CAgentView* ManagerFindAgent(u32 agentId);
IAgentView::CAgentView* AvManagerFindChar(u32 agentId);
IAgentView::CAgentView* AvManagerFindGadget(u32 agentId);
IAgentView::CAgentView* AvManagerFindItem(u32 agentId);
// Appends the ids of the views that answer the mask, in agent-id order.
void AvManagerQueryAgents(u32 mask, TArray<u32>* ids);
// The same for the views in the partition cells the rectangle (x0, y0, x1, y1) touches, each
// once, in the cells' order.
void AvManagerQueryAgentsInRect(const f32 rect[4], u32 mask, TArray<u32>* ids);
// Calls proc for every view in agent-id order; views proc adds or removes are seen or skipped.
template <typename F>
void AvManagerForEachView(F proc);

void AvManagerUpdate(f32 elapsed);
// The render gather into out (new references, which the caller closes).
void AvManagerGatherRender(f32 elapsed, TArray<HGrModel>* out);
// The view under the screen point (-1..1 each way), of those that answer the mask.
IAgentView::CAgentView* AvManagerPick(u32 mask, const f32 screenPoint[2]);

// Suspension nests: the views are active while every suspend has been resumed.
void AvManagerSuspend();
void AvManagerResume();
bool AvManagerIsActive();

// The focus: an agent (its character view is told), or a map marker of the character client
// (an unknown marker is refused, logged, and nothing changes).
void AvManagerSetFocusAgent(u32 agentId);
bool AvManagerFocusMarker(u32 markerId);
// The focus agent when it has a view, else 0.
u32 AvManagerGetFocusAgent();
u32 AvManagerGetFocusMarker();
void AvManagerGetFocusPoint(f32 out[3]);
void AvManagerSetFocusPoint(const f32 point[3]);

void AvManagerSetNameMask(u32 mask);
void AvManagerSetNearNameMask(u32 mask);
void AvManagerApplyNameMasks(IAgentView::CAgentView* view);

void AvManagerSetFlags(u32 bits);
void AvManagerClearFlags(u32 bits);
bool AvManagerTestFlags(u32 bits);
bool AvManagerIsObserving();

// The alert holders the combat music reads.
void AvManagerAlertAddRef();
void AvManagerAlertRelease();
bool AvManagerIsAlert();

void AvManagerSetTextMode(u32 value);
u32 AvManagerGetTextMode();
// The model is closed at the start of the next update.
void AvManagerReleaseModel(HModel model);

// Target cycling: each returns the new current view or null.
IAgentView::CAgentView* AvCycleNearest(u32 mask);
IAgentView::CAgentView* AvCycleNext(u32 mask);
IAgentView::CAgentView* AvCyclePrevious(u32 mask);
IAgentView::CAgentView* AvCycleRight(u32 mask);
IAgentView::CAgentView* AvCycleLeft(u32 mask);
void AvCycleReset();

// ---- Inline ----

namespace IAgentView {
const TArray<CAgentView*>& ManagerTable();
}

template <typename F>
void AvManagerForEachView(F proc) {
    const TArray<IAgentView::CAgentView*>& table = IAgentView::ManagerTable();
    for (u32 i = 0; i < table.Count(); ++i)
        if (IAgentView::CAgentView* view = table[i])
            proc(view);
}
