// The social windows the game view opens: the chat window (its HUD child 12) and what other
// windows ask of it, and the speech bubbles of its NPC dialogue queues. Event thread only.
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

// An agent's line as the game view queues it (the words of its UI message): the agent, the coded
// name and words, the time to show it in milliseconds (0: the words' reading time) and the queue.
enum : u32 {
    GM_AGENT_LINE_AGENT = 0,
    GM_AGENT_LINE_NAME = 1,
    GM_AGENT_LINE_TEXT = 2,
    GM_AGENT_LINE_MS = 3,
    GM_AGENT_LINE_QUEUE = 4,
};
// The second queue's bubbles have their portrait on the right.
constexpr u32 GM_AGENT_BUBBLE_STYLE_RIGHT = 0x1000;

// The speech bubble, an item of a frame queue (UiFrameQueueProc); create parameter: the line's
// words.
i32 GmAgentBubbleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
