// The character action menu: a button standing for a named character (a friend, a party member)
// that opens, on a press, a list of the actions allowed for the character; the player drags
// onto an entry and lets go, or clicks it, and the button tells its parent the chosen action.
// Event thread only.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 CHAR_ACTIONS = 6;
constexpr u32 CHAR_ACTION_NONE = CHAR_ACTIONS;
// The label text of each action; each takes the character's name.
constexpr u32 CHAR_ACTION_TEXTS[CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};
// The longest name kept, in characters: the name rules' longest.
constexpr u32 CHAR_ACTION_NAME_CHARS = 19;

enum : u32 {
    GM_CHAR_ACTION_CHILD_LIST = 0,
};
enum : u32 {
    GM_CHAR_ACTION_NOTIFY_CHOSEN = 9,  // data: the action (0..5)
};
enum : u32 {
    GM_CHAR_ACTION_ENTRY_MSG_HIGHLIGHT = 70,  // wparam: 0 or 1
    GM_CHAR_ACTION_ENTRY_NOTIFY_CHOSEN = 6,
};

struct GmCharActionCreate {
    u32 actionMask;        // bits 0..5
    const char16_t* name;  // the character's name
};
struct GmCharActionEntryCreate {
    u32 action;
    const char16_t* name;
};

i32 GmCharActionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmCharActionEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The name the menu keeps (for the tests).
std::u16string GmCharActionGetName(FrameId frameId);
