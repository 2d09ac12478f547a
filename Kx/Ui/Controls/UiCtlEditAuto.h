// The game's auto-complete edit box (the chat line's whisper name): the engine's auto-complete
// edit with the game's edit box class, its list of known names in the game's rows on a popup
// of the game's art that opens below the field, or above it where the screen ends (its art and
// margins then turned over, so that its open side still meets the field). Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// The popup's margins (left, bottom, right, top) below the field; above it, bottom and top swap.
inline constexpr float UI_CTL_EDIT_POPUP_BORDER[4] = {4, 4, 4, 2};

i32 UiCtlEditAutoProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlEditPopupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
