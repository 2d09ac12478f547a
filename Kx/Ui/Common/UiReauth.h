// The panel a window shows in place of its content while the authentication connection is
// down: a line of text and a button that opens the re-authentication box. A cancelled box gives
// the button back; after a successful login the button stays disabled until the window puts its
// content back. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_REAUTH_CHILD_BUTTON = 0,
    UI_REAUTH_CHILD_TEXT = 1,
    UI_REAUTH_CHILD_BOX = 2,
};
constexpr u32 UI_REAUTH_PANEL_STYLE = 128;

i32 UiReauthProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
