// Chat: the log of the last 512 lines that reached the chat and its dumps to numbered text
// files ("ChatDumps/kx%03u.txt" in the user data folder); the whispers and chat results that
// the authentication connection posts as application messages, with received whispers held
// until the game UI is ready, filtered, limited to known senders on request and announced
// with a sound for a new whisperer; and the chat edit line's state (Kx/Chat/ChatEdit.h).
//
// Event thread only; the state is process-wide and lives from ChatStart to ChatStop.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/UiMsg/UiMsg.h"

constexpr u32 CHAT_LOG_LINES = 512;
constexpr u32 CHAT_CHANNEL_NONE = 15;         // ChatLogEnum's channel at the end
constexpr u32 CHAT_CHANNEL_UNLOGGED = 7;      // never logged
constexpr u32 CHAT_CHANNEL_RESULT = 10;       // dump and whisper results
constexpr u32 CHAT_CHANNEL_NOTICE = 13;       // app message 47
constexpr u32 CHAT_CHANNEL_WHISPER = 14;      // received whispers
constexpr u32 CHAT_WHISPERER_TIMEOUT_MS = 180000;
constexpr u32 CHAT_DUMP_NUMBERS = 1000;       // kx000 is never used
constexpr u32 CHAT_PREF_KNOWN_SENDERS = 85;   // whispers only from the party and friends
constexpr u32 CHAT_WHISPER_SOUND_FILE = 152357;
constexpr u32 CHAT_WHISPER_SOUND_FLAGS = 0x40;  // SND_FLAG_NO_HANDLE

// The root frame starts the chat modules on each non-zero play state and stops them when it
// goes or the player logs out.
void ChatStart();
void ChatStop();

// Adds a line of a channel (below COMM_TYPES; channel 7 is never logged). Nothing without a
// log.
void ChatLogAdd(const char16_t* text, u32 channel);
// The value of the channel's hide preference (0 for a channel without one), and its id
// (PREF_FLAGS for none).
u32 ChatLogIsChannelHidden(u32 channel);
u32 ChatLogGetChannelPref(u32 channel);
// The next line at or after ring position *index (0 = the oldest): its text, with *index past
// it, its channel and arrival time (a file time). At the end: null, CHAT_CHANNEL_NONE and 0.
// Without a log: null, the outputs untouched.
const char16_t* ChatLogEnum(u32* index, u32* channel, u64* time);
// Writes the shown lines to the next free dump file once their text is decoded; a chat line
// on channel 10 names the file (text 37650) or says no number is free (text 37651).
void ChatLogDump();

// Whispers that arrive while delivery is off wait; turning it on shows them in order.
void ChatLogDeliverWhispers();
void ChatLogHoldWhispers();
void ChatLogSetWhisperDelivery(u32 deliver);

// Copies a name word by word (each word with the blanks before it), stopping at the end, at a
// word that begins with '(' or '[', or at destCharCount - 1 characters; always terminated.
void ChatCopyName(char16_t* dest, const char16_t* source, u32 destCharCount);
// Whether a chat language is known: every one but 7.
bool ChatLanguageIsValid(u32 language);
