// The game's dialog frame: a class added on a window's frame (FrameAddClass) whose class word is
// its style. It draws the frame art with a title band, the title and its key text, the close
// button and the resize grips, gives the window its margins, answers the hit test (grip, close
// button, caption), closes the window on the close key, and tells the game when the player
// finished moving or resizing it. UiCtlDlgMsgProc is the game's message box: the engine's
// message dialog with the game's buttons; its creator adds the dialog frame over it
// (FrameAddClass(box, UiCtlDlgProc, style)). Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Style bits (the class word); a word whose top byte is not 0 is also the ARGB colour laid
// under a titled dialog's edge art.
enum : u32 {
    UI_CTL_DLG_CLOSE = 0x01,         // a close button; the close key closes the dialog
    UI_CTL_DLG_NO_CLOSE_KEY = 0x02,  // the close key does not close it
    UI_CTL_DLG_QUIET = 0x04,         // moving or resizing it broadcasts nothing
    UI_CTL_DLG_SIZE_WIDTH = 0x08,    // resizable in width
    UI_CTL_DLG_SIZE_HEIGHT = 0x10,   // resizable in height
    UI_CTL_DLG_NO_MARGIN = 0x20,     // no inner margin
    UI_CTL_DLG_TITLE = 0x40,         // a title bar (implied by either resize bit)
    UI_CTL_DLG_TINTED = 0x80,        // the plain frame under a white veil
};
// Control message: the new style (wparam).
constexpr u32 UI_CTL_DLG_MSG_SET_STYLE = 0x7FFFFFFF;
// The close key: Escape, without modifiers.
constexpr u32 UI_CTL_DLG_CLOSE_KEY = 9;

i32 UiCtlDlgProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlDlgMsgProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The cancellable network box (UiCtlDlgNetCancel.cpp): a message box that its creator opens
// while a request is outstanding, hidden for its first 3 seconds, then shown with the focus; its
// one button (text 24) notifies the creator 7 (DLGMSG_NOTIFY_BTN2), which gives the request up
// and closes the box. Create parameter: none (the text is 342).
i32 DlgNetCancelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Registers the frame for the close key when it has a close button, the close key is allowed
// and the preference that keeps windows from closing by key (flag 69) is off; else removes it.
void UiCtlDlgSetCloseKey(FrameId frameId, bool closeButton, bool closeKeyAllowed);
