// A view for the agent views' tests: an upright cylinder of its own radius and height (or its
// model's, once given one), answering masks of its type with a penalty of its own, drawing its
// model when it has one, and keeping what it was told.
#pragma once

#include <vector>

#include "Kx/AgentView/AvAgent.h"

namespace TestSupport {

class AvTestView : public IAgentView::CAgentView {
public:
    AvTestView(u32 agentId, u32 type, f32 radius, f32 height, u32 penalty = 0);

    // Answers mask AND type AND m_answers, with m_penalty.
    u32 QueryMask(u32 mask, u32* penalty) override;
    bool Animate(bool notVisible, f32 elapsed, TArray<HGrModel>* renderList) override;
    void GetLabels(AvLabel* first, AvLabel* second) override;
    void OnTrigger(IAgentView::CTrigger* trigger) override;
    void Describe(u32 selected, AvSelectLook* out) override;

    u32 m_penalty;
    u32 m_answers = 0xFFFFFFFF;
    AvLabel m_label{};
    AvLabel m_second{};
    AvSelectLook m_look{0xFF00FF00, 2};
    std::vector<u32> m_triggers;  // the types of the triggers it received
    u32 m_animated = 0;
    bool m_lastNotVisible = false;
};

// A new view added to the manager.
AvTestView* AvTestViewAdd(u32 agentId, u32 type, f32 radius, f32 height, u32 penalty = 0);

}  // namespace TestSupport
