// Person notices: what the friend list and the guild report about a character within 2 s,
// gathered into one notice per character name (without regard to case) and report kind, and
// dispatched when its time runs out. The game UI context creates, resets and destroys the
// state; the game view notes the reports and calls the update every frame. Event thread only.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

constexpr u32 PERSON_NOTICE_TYPES = 2;
constexpr float PERSON_NOTICE_SECONDS = 2.0f;

struct PersonNotice {
    u32 type;
    float secondsUntilDispatch;
    std::u16string characterName;
    std::u16string friendName;
    std::u16string guildMemberName;
};

// Create asserts that no state exists. Without the state, or with a missing or empty name, a
// report is logged and ignored.
void PersonCreate();
void PersonDestroy();
void PersonReset();
void PersonNoteFriendType0(const char16_t* friendName, const char16_t* characterName);
void PersonNoteFriendType1(const char16_t* friendName, const char16_t* characterName);
void PersonNoteGuildMemberType0(const char16_t* guildMemberName, const char16_t* characterName);
void PersonNoteGuildMemberType1(const char16_t* guildMemberName, const char16_t* characterName);
// Counts the elapsed seconds off every notice; those due are dispatched and freed.
void PersonUpdate(float seconds);
// The notices waiting, in the order they were made.
std::vector<PersonNotice> PersonGetNotices();
