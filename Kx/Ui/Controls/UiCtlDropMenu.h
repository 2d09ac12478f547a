// The drop menu: a button (child 0, made by the owner's procedure) that opens a list of entries
// (child 1, a frame list on the game's tip box hanging from the menu). The owner fills the list
// when it opens (notification 6) with entries and separators, and hears the chosen entry's
// value (notification 7). A click on the button while the list is open closes it, and does not
// open it again in the same frame: the list's going guards the button until the next render.
// Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_CTL_DROP_MENU_CHILD_BUTTON = 0,
    UI_CTL_DROP_MENU_CHILD_ENTRIES = 1,
};

enum : u32 {
    UI_CTL_DROP_MENU_MSG_ADD_ENTRY = FRAME_MSG_EX,   // wparam: const UiCtlDropMenuAdd*
    UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY = 71,    // wparam: const UiCtlDropMenuAdd*
    UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR = 72,         // lparam: the item's procedure, or null
    UI_CTL_DROP_MENU_MSG_GET_BUTTON = 73,            // lparam: FrameId*
    UI_CTL_DROP_MENU_MSG_REFRESH = 74,
    UI_CTL_DROP_MENU_MSG_SET_CHECKED = 75,           // wparam: passed to the button as its message 71
};

enum : u32 {
    UI_CTL_DROP_MENU_NOTIFY_OPENED = FRAME_NOTIFY_EX,  // the list opened (or was emptied): fill it
    UI_CTL_DROP_MENU_NOTIFY_CHOSEN = 7,                // data: the chosen entry's value
};

// The button the menu makes (create parameter of the menu).
struct UiCtlDropMenuCreate {
    FrameProc buttonProc;
    uintptr_t buttonParam;
};

// An entry: its procedure (UiCtlDropMenuEntryProc when null), its icon (none without a
// procedure) and its coded text. This part is the entry's create parameter.
struct UiCtlDropMenuEntryCreate {
    FrameProc entryProc;
    FrameProc iconProc;
    uintptr_t iconParam;
    const char16_t* text;
};

struct UiCtlDropMenuAdd {
    uintptr_t value;  // notified when the entry is chosen
    UiCtlDropMenuEntryCreate entry;
};

i32 UiCtlDropMenuProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiCtlDropMenuEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The entry's text colour: grey when disabled, the label colour under the pointer, else white.
u32 UiCtlDropMenuEntryColor(bool enabled, bool hovered);
