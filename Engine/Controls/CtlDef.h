// The default procedures every control and every dialog stacks: a left click focuses a control
// that takes the focus, Tab and Shift+Tab move the focus through the controls of the enclosing
// dialog, a dialog hands the focus to its first control that takes it, and enabling or
// disabling a dialog does the same to its controls (pop-ups opened from it keep their own
// state). Event thread only.
#pragma once

#include "Engine/Frame/Frame.h"

// The base of every control; its own base is FramePaintProc, so that a control's flat parts
// painted through FramePaintRect fall back to the layer colours. Painting of kind 0 stops here.
i32 CtlDefProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The class of a dialog frame.
i32 CtlDefDlgProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

bool CtlIsControl(FrameId frameId);
bool CtlIsDialog(FrameId frameId);
// The nearest ancestor that is a dialog, 0 when none.
FrameId CtlFindDialog(FrameId frameId);

enum : u32 {
    CTL_TAB_BACKWARDS = 0x1,    // search backwards (Shift+Tab)
    CTL_TAB_SKIP_SUBTREE = 0x2, // the start frame's own subtree is not searched
};

// Walks the controls of the dialog around start in tab order and calls test on each control
// that is enabled and visible until it answers non-zero, which is the answer (0: none did). A
// dialog's children wrap around; the walk stops when it comes back to start.
using CtlTabTest = uintptr_t (*)(FrameId candidate, uintptr_t user);
uintptr_t CtlTabSearch(FrameId start, u32 flags, CtlTabTest test, uintptr_t user);
// The test every default procedure uses: a tab stop takes the focus.
uintptr_t CtlTabTakeFocus(FrameId candidate, uintptr_t user);
