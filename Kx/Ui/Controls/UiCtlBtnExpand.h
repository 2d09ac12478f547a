// The expand button: the open box of the game's group headers, a check box drawn as a plus
// (closed) or a minus (open), lit under the pointer. It clicks on the press, checked while its
// group is open. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Its images, 16 x 16: closed, closed lit, open, open lit.
constexpr u32 UI_CTL_BTN_EXPAND_IMAGES = 4;
constexpr float UI_CTL_BTN_EXPAND_SIZE = 16;

i32 UiCtlBtnExpandProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The image shown: 2 when open, plus 1 under the pointer.
u32 UiCtlBtnExpandImage(bool open, bool hovered);
