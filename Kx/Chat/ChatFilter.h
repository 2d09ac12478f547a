// The chat filter: cleans a chat text in place before it is shown, with the connection's
// built-in word filter at the player's filter mode, the player's own lists ("ChatFilter.ini" in
// the user data folder, looked at most once a second and reloaded when its size or time
// changed) and, with a filter mode in force, the game's list (archive file GC_CHAT_FILTER_FILE,
// loaded once its download has ended).
//
// Each list entry either censors a word (its characters become '-') or suppresses the whole
// text (the text becomes empty, which makes the caller drop it). An entry matches ignoring
// ASCII case, anywhere or as a whole word between delimiters; every occurrence is looked at.
//
// Event thread only; the lists are process-wide and not locked.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

enum : char16_t {
    CHAT_FILTER_WHOLE_WORD = u'w',
    CHAT_FILTER_ANYWHERE = u'a',
};

constexpr u32 CHAT_FILTER_RELOAD_MS = 1000;

struct ChatFilterEntry {
    char16_t kind;
    std::u16string word;  // never empty
};
using ChatFilterList = std::vector<ChatFilterEntry>;

// Filters text in place; mode is the player's filter mode (PrefGetFilterMode, 0 to 3).
void ChatFilterApply(char16_t* text, u32 mode);

// Applies one list: a suppress list (censor false) empties the text at its first counted
// occurrence and answers true; a censor list replaces every counted occurrence with '-'.
bool ChatFilterMatch(char16_t* text, const ChatFilterList& list, bool censor);

// Appends the entries of the profile at path (section "ChatFilter": key = word; value 0
// "Censor" (default) or "Suppress"; value 1 "Word" for whole words). False when the file
// could not be read (logged when logFailure).
bool ChatFilterLoad(const char16_t* path, ChatFilterList* censorList, ChatFilterList* suppressList, bool logFailure);
// The same from profile text already in memory.
void ChatFilterLoadMemory(const void* data, u32 bytes, ChatFilterList* censorList, ChatFilterList* suppressList);

// Forgets every list and the user file's state (tests; the lists otherwise live for the
// process).
void ChatFilterReset();
