// The focus-releasing edit box: the game's edit box that lets the keyboard focus go once the
// player presses Enter, Escape or Tab in it, so that the game's keys act again. A class added
// with flags keeps the focus on the keys whose bits they hold. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Class flags (FrameAddClass): the keys on which the box keeps the focus.
enum : u32 {
    GM_CTL_EDIT_KEEP_FOCUS_ON_ENTER = 0x1,
    GM_CTL_EDIT_KEEP_FOCUS_ON_ESCAPE = 0x2,
    GM_CTL_EDIT_KEEP_FOCUS_ON_TAB = 0x4,
};

i32 GmCtlEditReleaseFocusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
