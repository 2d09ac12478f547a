// The hint box: a class added on a frame (FrameAddClass) that draws the hint's background and,
// with class flag 1, a close box in its top right corner, which answers the close hit code. Class
// flag 2 gives the warning look, 4 the alternate one. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_CTL_HINT_CLOSE = 0x1,
    UI_CTL_HINT_WARNING = 0x2,
    UI_CTL_HINT_ALT = 0x4,
};

i32 UiCtlHintProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The close box of a hint of width w and height h (frame units from the bottom left): 16 square,
// 2 units in from the right edge and 10 below the top.
FrameRect UiCtlHintCloseBox(float w, float h);
