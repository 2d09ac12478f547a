// The message dialog: a pop-up that shades what lies behind it and shows a message (marked-up
// text in a scroll view), an optional icon, an optional check box and one to three buttons chosen
// by style bits. Every button and every link of the message notifies the parent; then the dialog
// closes itself unless DLG_MSG_STYLE_STAY_OPEN is set. A dialog stacked above can give the
// buttons and the text a class of its own (DLG_MSG_MSG_GET_CLASSES). Event thread only.
#pragma once

#include "Engine/Frame/FrDraw.h"

enum : u32 {
    DLG_MSG_STYLE_BTN_A = 0x1000,       // the button choice: see the table in DlgMsg.cpp
    DLG_MSG_STYLE_BTN_CHECK = 0x2000,   // a check box (child 3)
    DLG_MSG_STYLE_BTN_B = 0x4000,
    DLG_MSG_STYLE_BTN_C = 0x8000,
    DLG_MSG_STYLE_BTN_D = 0x10000,
    DLG_MSG_STYLE_ICON_2 = 0x20000,     // icon: image 2
    DLG_MSG_STYLE_ICON_1 = 0x40000,     // icon: image 1
    DLG_MSG_STYLE_ICON_0 = 0x80000,     // icon: image 0 (image 2 wins over it)
    DLG_MSG_STYLE_STAY_OPEN = 0x100000, // the dialog stays after a button or a link was clicked
    DLG_MSG_STYLE_WIDE = 0x400000,      // 560 units instead of 360
};

// Child ids.
enum : u32 {
    DLG_MSG_CHILD_ICON = 0,
    DLG_MSG_CHILD_TEXT = 1,  // the scroll view; its page is the marked-up text
    DLG_MSG_CHILD_BTN2 = 2,
    DLG_MSG_CHILD_CHECK = 3,
    DLG_MSG_CHILD_BTN4 = 4,
    DLG_MSG_CHILD_BTN5 = 5,
    DLG_MSG_CHILD_BTN6 = 6,
};

enum : u32 {
    DLG_MSG_MSG_GET_CLASSES = FRAME_MSG_EX,  // lparam: DlgMsgClasses*, zeroed; answered by a derived dialog
    DLG_MSG_MSG_IS_CHECKED = 71,             // lparam: u32*
    DLG_MSG_MSG_SET_TEXT = 72,               // wparam: coded string
    DLG_MSG_MSG_SET_BTN2_TEXT = 73,          // wparam: coded string
    DLG_MSG_MSG_SET_CHECKED = 74,            // wparam: 0 or 1
    DLG_MSG_MSG_SET_CHECK_TEXT = 75,         // wparam: coded string
    DLG_MSG_MSG_SET_BTN4_TEXT = 76,          // wparam: coded string
    DLG_MSG_MSG_SET_BTN5_TEXT = 77,          // wparam: coded string
    DLG_MSG_MSG_SET_BTN6_TEXT = 78,          // wparam: coded string
    DLG_MSG_MSG_SET_ICON = 79,               // wparam: const FrameImageRecord*, for the icon
};

enum : u32 {
    DLGMSG_NOTIFY_LINK = FRAME_NOTIFY_EX,  // data: the link id
    DLGMSG_NOTIFY_BTN2 = 7,
    DLGMSG_NOTIFY_CHECK = 8,               // data: 1 checked, 0 unchecked
    DLGMSG_NOTIFY_BTN4 = 9,
    DLGMSG_NOTIFY_BTN5 = 10,
    DLGMSG_NOTIFY_BTN6 = 11,
};

struct DlgMsgClasses {
    FrameProc buttonClass;  // added to children 2 to 6 (the check box included)
    FrameProc textClass;    // added to child 1
};

// Create parameter: the address of a record whose first word is the message as a coded string
// (or null).
struct DlgMsgCreate {
    const char16_t* message;
};

i32 DlgMsgProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The icons of every message dialog. The dialogs keep their own handle, closed when it is
// replaced or the event context quits.
void DlgMsgSetImageList(HFrameImageList imageList);
