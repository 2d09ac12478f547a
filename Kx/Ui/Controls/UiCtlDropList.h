// The game's drop list over the engine's: its face by state (open, closed, disabled) with the
// arrow at its right end, its margins by state (a hovered field's text and arrow sit a unit
// right and down), its text white (grey when disabled), and its opened list in the game's look:
// the list item class UiCtlListItemProc, tucked under the face's rim. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// The field's look by state: its margins (left, bottom, right, top; the right one holds the
// arrow) and where the arrow sits: its right edge inside the field's, and how far below the
// field's middle its own middle lies.
struct UiCtlDropListLook {
    float border[4];
    float arrowRight;
    float arrowDrop;
};
enum UiCtlDropListState : u32 {
    UI_CTL_DROP_DISABLED,
    UI_CTL_DROP_ENABLED,
    UI_CTL_DROP_HOVERED,
    UI_CTL_DROP_STATES
};
inline constexpr UiCtlDropListLook UI_CTL_DROP_LOOKS[UI_CTL_DROP_STATES] = {
    {{10, 3, 30, 3}, 6, 0},
    {{10, 3, 30, 3}, 6, 0},
    {{11, 2, 29, 4}, 5, 1},
};
constexpr float UI_CTL_DROP_ARROW_SIZE = 20;  // the arrow's square, in units
// The opened list's place against the field (CtlDropListSetup): 4 units in from each side, 5
// units up into the field's face, or down into it when the list opens above.
constexpr float UI_CTL_DROP_LIST_INSETS[4] = {4, -4, 5, -5};

// The drop list; create parameter as the engine's (CtlDropListProc).
i32 UiCtlDropListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The opened list: the engine's list on the item face, its rows inside margins of 4, 4, 4, 2
// (left, bottom, right, top; the list's metrics).
i32 UiCtlListItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
