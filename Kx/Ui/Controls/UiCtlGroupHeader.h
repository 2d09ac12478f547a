// The collapsible group header of the game's lists: an open box (the expand button, checked
// while the group is open) and the group's name beside it; a press on the name works the box.
// The parent hears each change as notification 6 with the new state (1 open, 0 closed). Event
// thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_CTL_GROUP_HEADER_CHILD_OPEN = 0,
    UI_CTL_GROUP_HEADER_CHILD_NAME = 1,
};
enum : u32 {
    UI_CTL_GROUP_HEADER_MSG_IS_OPEN = 70,   // lparam: u32*, 1 while open
    UI_CTL_GROUP_HEADER_MSG_GET_NAME = 71,  // lparam: TArray<char16_t>*, the decoded name, terminated
    UI_CTL_GROUP_HEADER_MSG_SET_OPEN = 72,  // wparam: 0 or 1; no notification
    UI_CTL_GROUP_HEADER_MSG_SET_NAME = 73,  // wparam: coded name
};
enum : u32 {
    UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED = 6,       // data: 1 open, 0 closed
    UI_CTL_GROUP_HEADER_NOTIFY_NAME_DECODED = 7,  // the name's text decoded; data: the decode value
};
enum : u32 {
    UI_CTL_GROUP_HEADER_STYLE_NAME_PASSIVE = 0x2000,  // the name takes no mouse input
    UI_CTL_GROUP_HEADER_STYLE_FIXED = 0x1000,         // no open box, the name disabled
};

// Create parameter: the coded name (or null).
i32 UiCtlGroupHeaderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
