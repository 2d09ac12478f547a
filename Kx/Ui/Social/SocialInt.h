// What the files of the social windows' folder share among themselves.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// ---- The chat log (the chat window's child 4) ---------------------------------------------------

constexpr u32 GM_CHAT_LOG_LINES = 512;

enum : u32 {
    GM_CHAT_LOG_MSG_INTERACTIVE = 70,  // wparam: 1 while the chat window is open, else 0
};
enum : u32 {
    GM_CHAT_LOG_NOTIFY_NAME = 6,  // data: the pressed sender name (a single press)
};

// Colours of a comm type's lines (ARGB): the message's and the sender name's. A comm type of
// COMM_TYPES or more has none (false).
bool GmChatCommColors(u32 commType, u32* message, u32* name);

i32 GmChatLogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The chat window's parts (GmChatParts.cpp) ------------------------------------------------------

constexpr u32 GM_TEXT_NONE = 100298;  // the empty text: no hint, no tip

// The chat window's states: closed (only the log, passive), open (tabs, box, filters; the log
// takes the mouse), typing (tabs and box), and the state before the first change.
enum : u32 {
    GM_CHAT_STATE_CLOSED = 0,
    GM_CHAT_STATE_OPEN = 1,
    GM_CHAT_STATE_TYPING = 2,
    GM_CHAT_STATE_INITIAL = 3,
};
constexpr u32 GM_CHAT_FILTERS = 6;

enum : u32 {
    GM_CHAT_BTN_MSG_SET_STATE = 81,   // wparam: the state (the button's image)
    GM_CHAT_PAGE_MSG_SET_STATE = 79,  // wparam: the state
    GM_CHAT_EDIT_MSG_REFRESH = 84,
    GM_CHAT_EDIT_MSG_SET_TIP = 85,    // wparam: a text id; GM_TEXT_NONE takes the tip away
};
enum : u32 {
    GM_CHAT_EDIT_NOTIFY_COLOR = 12,  // result: u32*, the ARGB colour of the box's text
    GM_CHAT_EDIT_NOTIFY_KEY = 13,    // data: const FrameKeyMsg*; a non-zero answer keeps it from the box
};

// The state button (a game button whose image follows the state), the tab row (a page control
// whose tabs draw the selected face) and the filter strip (six check boxes over the channel
// filter preferences).
FrameId GmChatBtnCreate(FrameId parent, u32 style, u32 childId);
FrameId GmChatPageCreate(FrameId parent, u32 style, u32 childId);
i32 GmChatFiltersProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The chat edit class, added on both boxes: keys and the text colour go to the window, the tip
// beside the box.
i32 GmChatEditClassProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
