// The chat lines as the chat log keeps and shows them. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Text/Text.h"

// The coded line of a chat message (UI_MSG_CHAT_TEXT, _AGENT_TEXT, _NAMED_TEXT or _PLAYER_TEXT,
// payload words {channel, coded text, ...}): the text as it comes, or "sender: text" (text 1643;
// 1644 for an observer's line on the observers' channel, 36304 for a player's line on the guild
// channel), the sender a segment when it is a valid coded string, else characters (a server's
// name or tag). Built in out, or the text itself; null, logged, when the payload holds no valid
// coded text.
const char16_t* UiChatLineFormat(u32 msg, const uintptr_t* words, TextBuffer* out);
