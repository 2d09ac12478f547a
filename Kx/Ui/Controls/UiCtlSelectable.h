// The game's look of the engine's selectable text (the rows of lists and of the auto-complete
// list): its text in the label colour while selected, grey when disabled, and the highlight under
// a selected or hovered row. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 UI_CTL_SELECTABLE_SELECTED = 0xFFFFEAB8, UI_CTL_SELECTABLE_TEXT = 0xFFF0F0F0;
// The layer of the highlight.
constexpr u32 UI_CTL_SELECTABLE_HIGHLIGHT_LAYER = 5;

i32 UiCtlSelectableProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
