// The time-out dialog: a message box with two buttons that counts down and, when the count
// reaches zero, answers as its refusing button would. The graphics options confirm a display
// change with it. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Create parameter: a DlgMsgCreate whose message the count-down line carries (a copy is kept).
// The buttons are set with DLG_MSG_MSG_SET_BTN4_TEXT (notifies DLGMSG_NOTIFY_BTN4, the refusal)
// and DLG_MSG_MSG_SET_BTN6_TEXT (DLGMSG_NOTIFY_BTN6). Running out notifies DLGMSG_NOTIFY_BTN4 and
// destroys the dialog.
i32 DlgTimeoutProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Starts the count-down from seconds: the line shows it at once, then one less each second (a
// late timer takes off every whole second that passed).
void DlgTimeoutStart(FrameId frameId, u32 seconds);

// The count-down line: the message and the seconds left.
constexpr u32 DLG_TIMEOUT_TEXT = 1416;
