// The render gather: the partition's visible cells stamped, every view animated into the
// render list, the character views under their own view snapshot.
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/MapVis.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvInt.h"
#include "Kx/AgentView/AvManager.h"

using IAgentView::CAgentView;
using IAgentView::Mgr;

namespace {

void AnimateList(TList<CAgentView>& views, f32 elapsed) {
    IAgentView::ManagerState& m = Mgr();
    for (CAgentView* view = views.Head(); view; view = views.Next(view)) {
        const u32 first = m.renderList.Count();
        const bool added = view->Animate(!IAgentView::InVisibleCell(view), elapsed, &m.renderList);
        view->m_renderCount = added ? (u16)(m.renderList.Count() - first) : 0;
        view->m_renderFirst = added ? (u16)first : 0;
    }
}

}  // namespace

void AvManagerGatherRender(f32 elapsed, TArray<HGrModel>* out) {
    IAgentView::ManagerState& m = Mgr();
    const AvModuleProcs& procs = AvProcs();
    procs.advancePointerBob(elapsed);
    for (HGrModel item : m.renderList)
        HandleClose(item);
    m.renderList.Truncate(0);

    // The cells the camera's view (bit 0) and its reflection (bit 1) see.
    f32 eye[3];
    AvGetCameraPos(eye);
    CPartition& p = m.partition;
    p.m_result.Truncate(0);
    if (p.m_created)
        procs.collectVisible(&p, eye, MapGetVisMask(MAP_VIS_NORMAL, IAgentView::PARTITION_VIS_LEVEL),
                             MapGetVisMask(MAP_VIS_REFLECTION, IAgentView::PARTITION_VIS_LEVEL));
    const u32 stamp = ++p.m_queryStamp;
    for (CPartition::Cell* cell : p.m_result) {
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
            CPartition::Entry* entry = p.EntryOf(tag->object);
            if (cell->marks & 1)
                entry->stamps[0] = stamp;
            if (cell->marks & 2)
                entry->stamps[1] = stamp;
        }
    }

    if (!m.charViews.Empty()) {
        const u32 noted = m.renderList.Count();
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        AnimateList(m.charViews, elapsed);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrTransformPop(GR_TRANSFORM_VIEW);
        GrTransformPop(GR_TRANSFORM_PROJECTION);
        if (m.renderList.Count() > noted)
            GrModelSetViews(m.renderList.Count() - noted, m.renderList.Ptr() + noted);
    }
    AnimateList(m.otherViews, elapsed);
    procs.mannequinGather(&m.renderList);

    // The module keeps a reference of each item until the next gather; the caller gets its own.
    out->Reserve(m.renderList.Count());
    for (HGrModel& item : m.renderList) {
        item = (HGrModel)HandleDuplicate(item);
        out->Add((HGrModel)HandleDuplicate(item));
    }
}
