// The page machine of the multi-page windows (account creation and settings, the store's
// checkout): the current page and, per page, where "next" and "back" lead. The back link of a
// page is written when the machine advances into it, so going back retraces the path taken;
// replacing the current page splices the new page into its place. Every misuse is asserted:
// the windows own the wiring.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"

class UiInterfaceState {
public:
    static constexpr u32 NONE = 0xFFFFFFFFu;

    // No current page until SetState.
    explicit UiInterfaceState(u32 count);
    UiInterfaceState(u32 count, u32 initial);

    u32 GetState() const { return m_state; }
    bool ValidateState(u32 state) const { return state < (u32)m_links.size(); }
    u32 GetNextState() const;
    u32 GetPrevState() const;
    // NONE marks the current page as the last one.
    void SetNextState(u32 toState);
    void ClearNextState() { SetNextState(NONE); }
    void SetNext(u32 fromState, u32 toState);
    void SetPrev(u32 state, u32 prevState);
    void SetState(u32 newState);
    u32 Advance();
    u32 Back();
    // 1 when the current page changed, 0 when newState was current already.
    u32 ReplaceState(u32 newState);

private:
    struct Links {
        u32 next = NONE;
        u32 prev = NONE;
    };
    u32 m_state = NONE;
    std::vector<Links> m_links;
};
