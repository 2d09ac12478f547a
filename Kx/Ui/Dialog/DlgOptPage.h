// What the options window's pages share: their children by id, and a layout built again once
// the message pass in which a label took its size is over (one timer of no delay, however many
// labels change in the pass).
#pragma once

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/Frame.h"

class DlgOptPage : public CtlInstance {
protected:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    // Asks for BuildLayout after this pass.
    void RelayoutLater() {
        if (m_relayoutPending)
            return;
        m_relayoutPending = true;
        FrameSetTimer(m_frameId, TIMER_RELAYOUT, 0);
    }
    // A timer of the page: true when it was the relayout's, whose layout is then built again.
    bool OnRelayoutTimer(const FrameTimerMsg& timer) {
        if (timer.timerId != TIMER_RELAYOUT)
            return false;
        FrameKillTimer(m_frameId, TIMER_RELAYOUT);
        m_relayoutPending = false;
        BuildLayout();
        return true;
    }
    // The page's children placed into m_layout.
    virtual void BuildLayout() = 0;

private:
    static constexpr u32 TIMER_RELAYOUT = 1;
    bool m_relayoutPending = false;
};
