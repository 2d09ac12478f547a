// An edit box with a marked-up label at its left: the game's edit box (child 0) after the label
// (child 1, which takes no mouse input), centred on the field's height. The edit box's own
// messages (70 to 81) reach it through the labelled box, and its notifications (6 to 11) reach
// the labelled box's parent. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

struct UiCtlLabeledEditCreate {
    u32 editStyle;          // the edit box's style (0x300 is added)
    const char16_t* label;  // coded
};

enum : u32 {
    UI_CTL_LABELED_EDIT_CHILD_EDIT = 0,
    UI_CTL_LABELED_EDIT_CHILD_LABEL = 1,
};

enum : u32 {
    UI_CTL_LABELED_EDIT_MSG_GET_LABEL_SIZE = 82,  // lparam: float[2]
    UI_CTL_LABELED_EDIT_MSG_SET_LABEL = 83,       // wparam: coded text
};

// create parameter: const UiCtlLabeledEditCreate*.
i32 UiCtlLabeledEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The label's measured size.
FrameVec2 UiCtlLabeledEditGetLabelSize(FrameId frameId);
