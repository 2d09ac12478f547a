// The comm client: the thin layer through which the game's text reaches the chat and the
// player's typed lines reach the game server. CommCliPostText turns a coded string into a chat
// line of a channel and broadcasts it (UI_MSG_CHAT_TEXT {channel, coded text}); CommCliSendText
// sends a typed line and keeps the last 16 so that the game server can ask for one of them to
// be forwarded to the authentication server (message 0x105).
//
// Event thread only; the send ring is process-wide.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Net/Proto/Proto.h"

constexpr u32 COMM_TYPES = 15;  // chat channels
constexpr u32 COMM_RING_TEXTS = 16;

// Posts a chat line: player numbers of the coded text become names, then the line is
// broadcast. A channel of COMM_TYPES or more, or a text that is no valid coded string, is
// logged and dropped.
void CommCliPostText(u32 channel, const char16_t* codedText);
// Sends a typed line (request 0x63, the text cut to 137 units) and remembers it in the ring.
void CommCliSendText(const char16_t* text, u32 value);
// Forwards the ring's text at index to the authentication server; a bad index or an empty
// slot does nothing.
void CommCliResendText(u32 index);
// Frees the ring's texts; Reset also starts the ring again at slot 0 (map change).
void CommCliReset();
void CommCliFreeTexts();
// The text id of a chat request's result code, 0 when it has none.
u32 CommCliGetResultTextId(u32 code);
// Tests: the ring's text at index (null when empty) and the next index.
const char16_t* CommCliGetRingText(u32 index);
u32 CommCliGetRingNext();

// Outside text (a server's names and messages) as a literal parameter of a coded string:
// units below the line feed, which no coded string may hold, become spaces; the text is cut
// at maxUnits or its terminator, whichever comes first.
std::u16string CommCliLiteral(const char16_t* text, u32 maxUnits);

// The handlers of the family's server messages (Kx/Comm/CommMsgTables.h).
const ProtoHandler* CommCliGetHandlers(u32* count);
