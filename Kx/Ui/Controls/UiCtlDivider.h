// The divider line between parts of a form (and between a drop menu's entries): a thin line one
// screen pixel thick, the alternate line (style 0x1000), a wide ornament (style 0x2000, 12 pixels)
// or, with style 0x4000, a vertical one. It takes no mouse input. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_CTL_DIVIDER_STYLE_ALT = 0x1000,
    UI_CTL_DIVIDER_STYLE_WIDE = 0x2000,
    UI_CTL_DIVIDER_STYLE_VERTICAL = 0x4000,
};

i32 UiCtlDividerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
