// Controls that fade as the mouse comes and goes: the fade panel, half transparent until the
// mouse is over it or over one of its frames (the hide-interface button's host), and the shy text,
// which steps out of the way while the mouse is over a sibling it watches. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr float UI_CTL_FADE_PANEL_OPACITY = 0.7f, UI_CTL_FADE_PANEL_SECONDS = 0.2f;
constexpr float UI_CTL_TEXT_SHY_OPACITY = 0.2f, UI_CTL_TEXT_SHY_OUT_SECONDS = 0.2f, UI_CTL_TEXT_SHY_BACK_SECONDS = 0.6f;

enum : u32 {
    UI_CTL_TEXT_SHY_MSG_SET_WATCHED = 78,  // wparam: the child id of a sibling, or UI_CTL_TEXT_SHY_NONE
};
constexpr u32 UI_CTL_TEXT_SHY_NONE = 0xFFFFFFFF;

// A panel laid out by its layout; 0.7 opaque, fully opaque while the mouse is inside it.
i32 UiCtlFadePanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A static text (create parameter: its coded text) that fades to 0.2 in 0.2 s while the mouse is
// over its watched sibling, and back in 0.6 s.
i32 UiCtlTextShyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
