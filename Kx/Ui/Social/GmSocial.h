// The social windows the game view opens: the chat window (its HUD child 12) and what other
// windows ask of it. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Control messages of the chat window.
enum : u32 {
    GM_CHAT_MSG_CLOSE = 70,        // closes it (the game view's "close every window")
    GM_CHAT_MSG_FOCUS = 71,        // the name box when shown and empty, else the message box
    GM_CHAT_MSG_IS_CLOSED = 72,    // lparam: u32*, 1 when closed
    GM_CHAT_MSG_OPEN = 73,         // opens it to read and type when closed
    GM_CHAT_MSG_OPEN_TYPING = 74,  // opens it to type when closed
    GM_CHAT_MSG_WHISPER = 75,      // wparam: the recipient's name, or null: starts a whisper
};

// The key action whose keys hold the skill and targeting modifier.
constexpr u32 GM_ACTION_MODIFIER_KEY = 148;

i32 GmChatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Whether a key bound to the modifier action is down; never while observing.
bool GmActionKeyIsHeld();
