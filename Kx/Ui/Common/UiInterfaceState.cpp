/*
 * Tracks the current page of a multi-page window by index, with a next and a back link for each
 * page. Next links are wired by the owner, while back links are mostly filled in as the machine
 * moves. A current page must be set before moving, since the links are looked up by it.
 */
#include "Kx/Ui/Common/UiInterfaceState.h"

#include "Base/Rtl/Assert.h"

UiInterfaceState::UiInterfaceState(u32 count) : m_links(count) {}

UiInterfaceState::UiInterfaceState(u32 count, u32 initial) : m_links(count) {
    ASSERTMSG(ValidateState(initial), "ValidateState(newState)");
    m_state = initial;
}

u32 UiInterfaceState::GetNextState() const {
    ASSERTMSG(ValidateState(m_state), "ValidateState(fromState)");
    return m_links[m_state].next;
}

u32 UiInterfaceState::GetPrevState() const {
    ASSERTMSG(ValidateState(m_state), "ValidateState(fromState)");
    return m_links[m_state].prev;
}

void UiInterfaceState::SetNextState(u32 toState) {
    SetNext(m_state, toState);
}

void UiInterfaceState::SetNext(u32 fromState, u32 toState) {
    ASSERTMSG(ValidateState(fromState), "ValidateState(fromState)");
    ASSERTMSG(fromState != toState, "fromState != toState");
    m_links[fromState].next = toState;
}

void UiInterfaceState::SetPrev(u32 state, u32 prevState) {
    ASSERTMSG(ValidateState(state), "ValidateState(fromState)");
    ASSERTMSG(state != prevState, "fromState != toState");
    m_links[state].prev = prevState;
}

void UiInterfaceState::SetState(u32 newState) {
    ASSERTMSG(ValidateState(newState), "ValidateState(newState)");
    m_state = newState;
}

u32 UiInterfaceState::Advance() {
    const u32 to = GetNextState();
    ASSERTMSG(ValidateState(to), "ValidateState(newState)");
    // Must precede the change of m_state, which still names the page being left: going from 2 to 5
    // sets page 5's back link to 2.
    SetPrev(to, m_state);
    m_state = to;
    return m_state;
}

u32 UiInterfaceState::Back() {
    const u32 to = GetPrevState();
    ASSERTMSG(ValidateState(to), "ValidateState(newState)");
    m_state = to;
    return m_state;
}

u32 UiInterfaceState::ReplaceState(u32 newState) {
    if (newState == m_state)
        return 0;
    ASSERTMSG(ValidateState(newState), "ValidateState(newState)");
    // Without a current page there is no link to read, so NONE is used, and the relinking below is
    // skipped.
    const u32 prev = ValidateState(m_state) ? m_links[m_state].prev : NONE;
    if (ValidateState(prev))
        SetNext(prev, newState);
    // Replacing 2 by 4 after page 1 links 1 to 4 and 4 back to 1; page 4 keeps its own next link.
    m_links[newState].prev = prev;
    m_state = newState;
    return 1;
}
