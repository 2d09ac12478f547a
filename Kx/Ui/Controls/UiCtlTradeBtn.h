// The game view's trade request button: a tip box around one of the game's buttons (a tab
// face). The box passes the button's notifications on to its own parent and control messages
// to the button, measures as the button does, and enabling it enables the button and lets
// both take the mouse. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 UI_CTL_TRADE_BTN_CHILD = 0;
// The mouse flags both frames take while the box is enabled.
constexpr u32 UI_CTL_TRADE_BTN_MOUSE_FLAGS = 17;

// Create parameter: the button's coded caption.
i32 UiCtlTradeBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
