// The chat edit line's state that outlives a chat window: the history of sent lines (recalled
// with Older and Newer), the recent whisper names (reply targets), the unsent message and
// whisper name with their focus flags, and the name set: the names the player can whisper to
// (recent whisper names, the own party, friends online, guild members online), packed as
// coded strings and broadcast (UI_MSG_CHAT_NAME_SET) whenever it changes while a chat window
// tracks it.
//
// Event thread only; the state is process-wide, reset by ChatStart and ChatStop.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"

struct EvtHeader;

constexpr u32 CHAT_HISTORY_LINES = 50;
constexpr u32 CHAT_WHISPER_NAMES = 8;

void ChatEditReset();
// ChatStart's step: friend changes (app messages 38 and 44) rebuild the name set.
void ChatEditRegister();
void ChatEditEnable();
void ChatEditDisable();

// History. An empty line is not added.
void ChatEditAddHistory(const char16_t* text);
const char16_t* ChatEditHistoryOlder();
const char16_t* ChatEditHistoryNewer();
void ChatEditHistoryReset();

// Reply targets (recorded only while tracking is on).
void ChatEditAddWhisperName(const char16_t* name);
const char16_t* ChatEditGetLastWhisperName();

// The unsent texts with their focus flags.
void ChatEditSetMessageFragment(const char16_t* text, u32 hadFocus);
void ChatEditSetWhisperNameFragment(const char16_t* text, u32 hadFocus);
u32 ChatEditGetMessageFragment(std::u16string* text);
u32 ChatEditGetWhisperNameFragment(std::u16string* text);

// The name set: coded strings one after another, each with its terminator.
void ChatEditGetNameSet(std::u16string* set);
void ChatEditRequestRebuild();
void ChatEditOnAppMessage(const EvtHeader* header, const void* payload);
