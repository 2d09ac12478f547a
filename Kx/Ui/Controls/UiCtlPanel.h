// The game's window and panel background: a class added on a frame (FrameAddClass) whose class
// word chooses the art. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Class bits.
enum : u32 {
    UI_CTL_PANEL_ALT = 0x01,     // the alternate background, drawn in layer 9 only; no margins
    UI_CTL_PANEL_LOOK_2 = 0x02,  // the looks of their own (0x08 wins over 0x02, 0x04, 0x10)
    UI_CTL_PANEL_LOOK_4 = 0x04,
    UI_CTL_PANEL_LOOK_8 = 0x08,  // also its own margins
    UI_CTL_PANEL_LOOK_10 = 0x10,
    UI_CTL_PANEL_TINTED = 0x20,  // under a white veil
};
// The layer the alternate background is drawn in.
constexpr u32 UI_CTL_PANEL_ALT_LAYER = 9;

i32 UiCtlPanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The titled panel (of the bags): a class that draws a title band over the top of its frame,
// reaching 12 units above it, with the frame's title (FrameSetTitle) in it, and keeps 20 units
// at the top for the band.
i32 UiCtlTitledPanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
