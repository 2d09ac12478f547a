// The selection highlight: the standard hover and selected art behind a row or an item of a
// list. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    GM_CTL_SELECTION_MSG_SET_HOVER = FRAME_MSG_EX,  // wparam: nonzero hovered
    GM_CTL_SELECTION_MSG_SET_SELECTED = 71,         // wparam: nonzero selected
};

i32 GmCtlSelectionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
