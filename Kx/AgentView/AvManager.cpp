// The manager: the table, lists and partition of the views, their update, suspension, focus,
// name masks and the queries by mask.
#include "Kx/AgentView/AvManager.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Map.h"
#include "Kx/AgentView/AvInt.h"
#include "Kx/AgentView/AvMap.h"
#include "Kx/AgentView/AvSelect.h"
#include "Kx/Char/Cli/ChCli.h"

using IAgentView::CAgentView;
using IAgentView::Mgr;

namespace IAgentView {

// The state is a function static, built on the first call, so it exists whichever caller comes
// first.
ManagerState& Mgr() {
    static ManagerState s_manager;
    return s_manager;
}

const TArray<CAgentView*>& ManagerTable() {
    return Mgr().table;
}

// An entry carries two stamps, and a match in either one with the partition's current query stamp
// counts. The answer therefore holds only until the next query that advances the stamp.
bool InVisibleCell(const CAgentView* view) {
    const u32 stamp = Mgr().partition.m_queryStamp;
    const u32* stamps = view->m_partitionEntry.stamps;
    return stamps[0] == stamp || stamps[1] == stamp;
}

}  // namespace IAgentView

namespace {

constexpr f32 PARTITION_REACH = AV_DRAW_DISTANCE;

// A zero mask is answered here without asking the view, so clearing a mask clears its flag on the
// views. The penalty is thrown away because these callers need only yes or no.
u32 Answers(CAgentView* view, u32 mask) {
    u32 penalty;
    return mask ? view->QueryMask(mask, &penalty) : 0;
}

// Runs when a view is added and again after each of its updates, with no Remove in between, so
// InsertCircle also has to move a view that is already placed.
void PlaceInPartition(CAgentView* view) {
    Mgr().partition.InsertCircle(view, view->m_position[0], view->m_position[1], view->Radius());
}

void ReleaseModels() {
    for (HModel model : Mgr().modelRelease)
        HandleClose(model);
    Mgr().modelRelease.Truncate(0);
}

void CloseRenderList() {
    for (HGrModel item : Mgr().renderList)
        HandleClose(item);
    Mgr().renderList.Truncate(0);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
void ForEachItemView(void (*proc)(CAgentView* view)) {
    AvManagerForEachView([proc](CAgentView* view) {
        if (view->m_type == AV_TYPE_ITEM)
            proc(view);
    });
}

}  // namespace

void IAgentView::ManagerCreatePartition(const f32 rect[4]) {
    CPartition& p = Mgr().partition;
    p.Create({rect[0], rect[1], rect[2], rect[3]}, PARTITION_CHUNK_TILES);
    // The partition keeps views as untyped objects, and this offset is how it reaches the entry
    // embedded in each one.
    p.m_entryOffset = LINK_OFFSET(CAgentView, m_partitionEntry);
    p.SetReach(PARTITION_REACH);
}

void AvManagerInitialize() {
    IAgentView::ManagerState& m = Mgr();
    // Without a map the partition is still created, over an empty rectangle at the origin.
    f32 rect[4] = {0, 0, 0, 0};
    if (MapIsCreated())
        MapGetRect(rect);
    IAgentView::ManagerCreatePartition(rect);
    m.focusAgent = m.focusMarker = 0;
    m.focusPoint[0] = m.focusPoint[1] = m.focusPoint[2] = 0;
    m.nameMask = m.nearNameMask = 0;
    m.flags = 0;
    m.suspension = 0;
    m.alertRefs = 0;
}

// Each pass must shorten the table or the loop would not end. AvManagerRemoveView does so by
// trimming empty slots at the end: with views at 3 and 7, removing 7 cuts the count from 8 to 4,
// and removing 3 cuts it to 0.
void AvManagerDestroyViews() {
    IAgentView::ManagerState& m = Mgr();
    while (m.table.Count()) {
        CAgentView* view = m.table[m.table.Count() - 1];
        if (view)
            AvManagerRemoveView(view);
        else
            m.table.Truncate(m.table.Count() - 1);
    }
}

void AvManagerShutdown() {
    IAgentView::ManagerState& m = Mgr();
    // Views go first, because removing one still uses the table, the hover list and the partition.
    // Models handed over while they go are then closed by the release below.
    AvManagerDestroyViews();
    ReleaseModels();
    CloseRenderList();
    m.table.Clear();
    m.reusableAgentArray.Clear();
    m.modelRelease.Clear();
    m.renderList.Clear();
    m.hoverList.Clear();
    m.partition.RemoveAll();
    PartitionClear(&m.partition);
    AvCycleReset();
}

bool AvManagerIsRunning() {
    return Mgr().partition.m_created != 0;
}

// ---- Views ----

void AvManagerAddView(CAgentView* view) {
    IAgentView::ManagerState& m = Mgr();
    const u32 id = view->m_agentId;
    if (id >= m.table.Count()) {
        const u32 old = m.table.Count();
        m.table.SetCount(id + 1);
        // New slots must be null, since lookups and walks read null as no view. With 3 slots and
        // id 6 the table grows to 7 and slots 3 to 6 are cleared.
        for (u32 i = old; i <= id; ++i)
            m.table[i] = nullptr;
    }
    ASSERTMSG(!m.table[id], "!m_agentTable[agentId]");
    m.table[id] = view;
    (view->m_type == AV_TYPE_CHAR ? m.charViews : m.otherViews).LinkTail(view);
    PlaceInPartition(view);
    // SetMask visits views only when a mask changes, so a newcomer has to be given the current
    // masks here.
    AvManagerApplyNameMasks(view);
}

// Takes the view out of everything that holds a bare pointer to it and then deletes it, so the
// caller's pointer is dead on return.
void AvManagerRemoveView(CAgentView* view) {
    IAgentView::ManagerState& m = Mgr();
    if (view->m_selectLink.IsLinked())
        IAgentView::CycleForget(view);
    if (view->m_flags & AV_FLAG_HOVER) {
        for (u32 i = 0; i < m.hoverList.Count(); ++i) {
            if (m.hoverList[i] == view) {
                // The last entry fills the gap, so the order of the hover list is not kept.
                m.hoverList[i] = m.hoverList[m.hoverList.Count() - 1];
                m.hoverList.Truncate(m.hoverList.Count() - 1);
                break;
            }
        }
    }
    AvSelectOnViewRemoved(view->m_agentId, view->m_type == AV_TYPE_CHAR);
    view->FlushQueues();
    view->m_managerLink.Unlink();
    const u32 id = view->m_agentId;
    // The slot is cleared only if it still holds this very view, so another view under the same id
    // is left alone.
    if (id < m.table.Count() && m.table[id] == view) {
        m.table[id] = nullptr;
        u32 count = m.table.Count();
        while (count && !m.table[count - 1])
            --count;
        m.table.Truncate(count);
    }
    // The cells' tags point at the view, so they must go before the delete.
    m.partition.Remove(view);
    delete view;
}

// Id 0 means no agent and gives null, as does an id past the table.
CAgentView* ManagerFindAgent(u32 agentId) {
    const TArray<CAgentView*>& table = Mgr().table;
    return agentId && agentId < table.Count() ? table[agentId] : nullptr;
}

static CAgentView* FindOfType(u32 agentId, u32 type) {
    CAgentView* view = ManagerFindAgent(agentId);
    return view && view->m_type == type ? view : nullptr;
}

CAgentView* AvManagerFindChar(u32 agentId) {
    return FindOfType(agentId, AV_TYPE_CHAR);
}

CAgentView* AvManagerFindGadget(u32 agentId) {
    return FindOfType(agentId, AV_TYPE_GADGET);
}

CAgentView* AvManagerFindItem(u32 agentId) {
    return FindOfType(agentId, AV_TYPE_ITEM);
}

void AvManagerQueryAgents(u32 mask, TArray<u32>* ids) {
    AvManagerForEachView([&](CAgentView* view) {
        if (Answers(view, mask))
            ids->Add(view->m_agentId);
    });
}

// Works by whole cells with no test against the rectangle itself, so a view slightly outside it
// can be returned. Ids are appended to what the caller's array already holds.
void AvManagerQueryAgentsInRect(const f32 rect[4], u32 mask, TArray<u32>* ids) {
    IAgentView::ManagerState& m = Mgr();
    // The scratch array is shared, so a view's QueryMask must not lead back into this function.
    ASSERTMSG(!m.reusableAgentArray.Count(), "!s_reusableAgentArray.Count()");
    // A mark of the query's own: the partition's stamps belong to the render gather, which
    // picking reads afterwards.
    const u32 mark = ++m.queryMark;
    m.partition.Query(m.partition.GetCellRect({rect[0], rect[1], rect[2], rect[3]}));
    for (CPartition::Cell* cell : m.partition.m_result) {
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
            CAgentView* view = (CAgentView*)tag->object;
            // A view that spans several cells has a tag in each; the mark lets only the first one
            // through.
            if (view->m_queryMark == mark)
                continue;
            view->m_queryMark = mark;
            m.reusableAgentArray.Add(view);
        }
    }
    for (CAgentView* view : m.reusableAgentArray)
        if (Answers(view, mask))
            ids->Add(view->m_agentId);
    m.reusableAgentArray.Truncate(0);
}

// ---- The update ----

void AvManagerUpdate(f32 elapsed) {
    const AvModuleProcs& procs = AvProcs();
    ReleaseModels();
    procs.charAdvanceStats(elapsed);
    if (procs.sequenceQueueCongested()) {
        LogMsg(2, "Sequence queue congestion");
        procs.sequenceQueueFlush();
        // Character views drop their own queues too, after the shared sequence queue has been
        // flushed.
        for (CAgentView* view = Mgr().charViews.Head(); view; view = Mgr().charViews.Next(view))
            view->FlushQueues();
    }
    AvManagerForEachView([elapsed](CAgentView* view) {
        // Update must leave its own view alive, because the view is placed again right after, at
        // its new position.
        view->Update(elapsed);
        PlaceInPartition(view);
    });
}

// ---- Suspension ----

void AvManagerSuspend() {
    IAgentView::ManagerState& m = Mgr();
    if (m.suspension) {
        --m.suspension;
        return;
    }
    AvSelectSuspend(true);
    AvManagerForEachView([](CAgentView* view) { view->SetFlags(AV_FLAG_SUSPENDED, true); });
    // Set last, so AvManagerIsActive still answers true while the views are being told.
    // AvManagerResume raises the count first, to the same effect.
    m.suspension = -1;
}

void AvManagerResume() {
    IAgentView::ManagerState& m = Mgr();
    if (++m.suspension != 0)
        return;
    AvManagerForEachView([](CAgentView* view) { view->SetFlags(AV_FLAG_SUSPENDED, false); });
    AvSelectSuspend(false);
}

bool AvManagerIsActive() {
    return Mgr().suspension >= 0;
}

// ---- Focus ----

void AvManagerSetFocusAgent(u32 agentId) {
    IAgentView::ManagerState& m = Mgr();
    const AvModuleProcs& procs = AvProcs();
    // Looked up before the focus id is overwritten; null when the old focus has no character view.
    CAgentView* previous = AvManagerFindChar(m.focusAgent);
    if (previous)
        procs.charSetFocus(previous, false);
    if (CAgentView* next = AvManagerFindChar(agentId))
        procs.charSetFocus(next, true);
    // Stored even when the agent has no view yet; AvManagerGetFocusAgent answers 0 until one is
    // added.
    m.focusAgent = agentId;
    m.focusMarker = 0;
    const u32 own = CharCliPlayerGetAgent(procs.missionGetPlayerId());
    if (agentId && agentId == own)
        m.flags &= ~AV_MANAGER_FLAG_OBSERVING;
    else
        m.flags |= AV_MANAGER_FLAG_OBSERVING;
    // Dimming and name masks are refreshed only after the focus and flags are final, so whatever
    // reads them sees the new focus.
    ForEachItemView([](CAgentView* view) { AvProcs().itemUpdateDim(view); });
    if (previous)
        AvManagerApplyNameMasks(previous);
    if (CAgentView* next = ManagerFindAgent(agentId))
        AvManagerApplyNameMasks(next);
}

bool AvManagerFocusMarker(u32 markerId) {
    IAgentView::ManagerState& m = Mgr();
    // The marker id comes from the game server: one the character client does not know leaves
    // the focus as it was.
    CharCliMarkerInfo marker{};
    // Checked before anything is touched, so a refusal needs no undoing.
    if (!CharCliGetMarker(markerId, &marker)) {
        LogMsg(2, "AgentView: focus on unknown marker %u refused", markerId);
        return false;
    }
    CAgentView* previous = AvManagerFindChar(m.focusAgent);
    if (previous)
        AvProcs().charSetFocus(previous, false);
    m.flags |= AV_MANAGER_FLAG_OBSERVING;
    // Agent and marker exclude each other: setting either one zeroes the other.
    m.focusAgent = 0;
    m.focusMarker = markerId;
    const f32 point[2] = {marker.location.x, marker.location.y};
    AvMapGroundPoint(m.focusPoint, point, marker.location.plane);
    ForEachItemView([](CAgentView* view) { AvProcs().itemUpdateDim(view); });
    if (previous)
        AvManagerApplyNameMasks(previous);
    return true;
}

u32 AvManagerGetFocusAgent() {
    const u32 id = Mgr().focusAgent;
    return ManagerFindAgent(id) ? id : 0;
}

u32 AvManagerGetFocusMarker() {
    return Mgr().focusMarker;
}

void AvManagerGetFocusPoint(f32 out[3]) {
    for (u32 i = 0; i < 3; ++i)
        out[i] = Mgr().focusPoint[i];
}

void AvManagerSetFocusPoint(const f32 point[3]) {
    for (u32 i = 0; i < 3; ++i)
        Mgr().focusPoint[i] = point[i];
}

// ---- Name masks ----

static void SetMask(u32* stored, u32 mask, u32 flag) {
    if (mask == *stored)
        return;
    AvManagerForEachView([mask, flag](CAgentView* view) { view->SetFlags(flag, Answers(view, mask) != 0); });
    *stored = mask;
}

void AvManagerSetNameMask(u32 mask) {
    SetMask(&Mgr().nameMask, mask, AV_FLAG_NAME_MASK);
}

void AvManagerSetNearNameMask(u32 mask) {
    SetMask(&Mgr().nearNameMask, mask, AV_FLAG_NEAR_NAME_MASK);
}

void AvManagerApplyNameMasks(CAgentView* view) {
    view->SetFlags(AV_FLAG_NAME_MASK, Answers(view, Mgr().nameMask) != 0);
    view->SetFlags(AV_FLAG_NEAR_NAME_MASK, Answers(view, Mgr().nearNameMask) != 0);
}

// ---- Flags, alert, text mode, model release ----

void AvManagerSetFlags(u32 bits) {
    Mgr().flags |= bits;
}

void AvManagerClearFlags(u32 bits) {
    Mgr().flags &= ~bits;
}

// True when at least one of the given bits is set, not necessarily all of them.
bool AvManagerTestFlags(u32 bits) {
    return (Mgr().flags & bits) != 0;
}

bool AvManagerIsObserving() {
    return AvProcs().missionIsObserver() || (Mgr().flags & AV_MANAGER_FLAG_OBSERVING);
}

void AvManagerAlertAddRef() {
    ++Mgr().alertRefs;
}

// Each release must pair with an earlier AvManagerAlertAddRef.
void AvManagerAlertRelease() {
    ASSERTMSG(Mgr().alertRefs, "s_refCountAlert");
    --Mgr().alertRefs;
}

bool AvManagerIsAlert() {
    return Mgr().alertRefs != 0;
}

void AvManagerSetTextMode(u32 value) {
    Mgr().textMode = value;
}

u32 AvManagerGetTextMode() {
    return Mgr().textMode;
}

// The handle passes to the manager, so the caller must not close it or hand it over twice.
void AvManagerReleaseModel(HModel model) {
    Mgr().modelRelease.Add(model);
}
