// The game's scroll bar: a class pushed on the engine's scroll bar (the game's scroll views name
// it, UiCtlViewProc) that draws its arrows, track and thumb with the game's art, 16 units thick,
// the horizontal bar (CTL_SCROLL_STYLE_HORIZONTAL) with its own art. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr float UI_CTL_SCROLL_ARROW = 16;  // the arrows' square and the bar's thickness

i32 UiCtlScrollProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The arrow image of the strip: the forward arrow (down, or right) 1, or 3 while pressed; the
// back arrow (up, or left) 0, or 2 while pressed.
u32 UiCtlScrollArrowImage(bool forward, bool pressed);
