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
