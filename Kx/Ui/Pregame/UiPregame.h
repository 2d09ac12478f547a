// The pregame frame (child 5 of the UiGame frame) as the host of its pages: the login screen
// (child 0) until a login succeeds, then the character select page (child 1). It forwards the
// pages' notifications to the UiGame frame, answers its state query and logs out back to the
// login screen. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_PREGAME_CHILD_LOGIN = 0,
    UI_PREGAME_CHILD_SELECT = 1,
    UI_PREGAME_CHILD_PREPARE = 2,
    UI_PREGAME_CHILD_DN_STAT = 3,  // the download and connection status icon, always there
};

// Create parameter: the account name to pre-fill (a string, may be empty), or 0 to go to
// character select at once.
i32 UiPregameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The UI state of the pregame frame: 3 with the creation choice page, 2 with the select page, 1
// with the login screen, else 5 (pages being destroyed do not count).
u32 UiPregameGetState(FrameId frame);
