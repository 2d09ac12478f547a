/*
 * Implements a view whose answers a test sets through public fields, and which counts or keeps the
 * calls made to it.
 */
#include "Tests/Support/AvTestView.h"

#include "Engine/Model/MdlAnim.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvManager.h"

namespace TestSupport {

AvTestView::AvTestView(u32 agentId, u32 type, f32 radius, f32 height, u32 penalty)
    : CAgentView(agentId, type), m_penalty(penalty) {
    m_extents[1][0] = radius;
    m_extents[1][1] = height;
}

u32 AvTestView::QueryMask(u32 mask, u32* penalty) {
    *penalty = m_penalty;
    // With type 4 and the default m_answers, mask 5 gives 4 and mask 3 gives 0; the penalty is
    // written either way.
    return mask & m_type & m_answers;
}

bool AvTestView::Animate(bool notVisible, f32 elapsed, TArray<HGrModel>* renderList) {
    ++m_animated;
    m_lastNotVisible = notVisible;
    // Cleared ahead of the early returns, so a view that is hidden or has no model does not keep
    // last frame's flag.
    m_flags &= ~AV_FLAG_DRAWN;
    if (!m_model || notVisible)
        return false;
    UpdateFade();
    const u32 before = renderList->Count();
    ModelUpdate(m_model, elapsed, renderList, 0);
    // Growth of the list is the sign of drawing: 3 entries before and after means false.
    if (renderList->Count() == before)
        return false;
    m_flags |= AV_FLAG_DRAWN;
    return true;
}

void AvTestView::GetLabels(AvLabel* first, AvLabel* second) {
    *first = m_label;
    if (second)
        *second = m_second;
}

void AvTestView::OnTrigger(IAgentView::CTrigger* trigger) {
    m_triggers.push_back(trigger->m_type);
}

void AvTestView::Describe(u32, AvSelectLook* out) {
    *out = m_look;
}

AvTestView* AvTestViewAdd(u32 agentId, u32 type, f32 radius, f32 height, u32 penalty) {
    auto* view = new AvTestView(agentId, type, radius, height, penalty);
    AvManagerAddView(view);
    return view;
}

}  // namespace TestSupport
