// The friend list: the client's mirror of the friends that the authentication server keeps for
// the account (categories 0 to 2, reported by application messages 38, 39, 40 and 44), plus two
// categories that exist only in the client (3 and 4). Category 2 marks an ignored player. The
// chat code asks it whether a sender is ignored or a friend; the friend window reads it and
// learns of its changes through UI messages.
//
// Event thread only; the table is process-wide. Friend ids index the table (0 is never used;
// the last freed id is taken first).
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Kx/UiMsg/UiMsg.h"

struct EvtHeader;

constexpr u32 FRIEND_CATEGORIES = 5;
constexpr u32 FRIEND_STATUSES = 4;
constexpr u32 FRIEND_STATUS_UNKNOWN = 4;
constexpr u32 FRIEND_CATEGORY_IGNORED = 2;
constexpr u32 FRIEND_NAME_UNITS = 20;
constexpr u32 FRIEND_GUID_BYTES = 16;

struct FriendRecord {
    u32 category = 0;
    u32 status = FRIEND_STATUS_UNKNOWN;
    u8 guid[FRIEND_GUID_BYTES] = {};  // all zero when unknown
    char16_t friendName[FRIEND_NAME_UNITS] = {};
    char16_t characterName[FRIEND_NAME_UNITS] = {};  // the friend name when none was given
    u32 id = 0;
    u32 value = 0;  // app message 40's, cleared on a move to category 2
};

// The next record at or after *index, *index past it; null at the end (start with 0).
const FriendRecord* FriendEnum(u32* index);
// The record of a friend id; null for an id that names none.
const FriendRecord* FriendGet(u32 friendId);
const FriendRecord* FriendFindByFriendName(const char16_t* name);
const FriendRecord* FriendFindByCharacterName(const char16_t* name);
// Null for the zero guid.
const FriendRecord* FriendFindByGuid(const u8 guid[FRIEND_GUID_BYTES]);
u32 FriendGetCategoryCount(u32 category);
bool FriendIsIgnored(const char16_t* characterName);
u32 FriendGetOwnStatus();

// Requests. Categories 3 and 4 change the table at once; the server's categories ask the
// authentication server, whose answer (app message 38) changes the table.
void FriendAdd(const char16_t* characterName, const char16_t* friendName, u32 category);
void FriendRemove(u32 friendId);
void FriendSetCategory(u32 friendId, u32 category);
void FriendRename(u32 friendId, const char16_t* newName);
void FriendSetStatus(u32 status);

// The game UI opens and closes the list; each empties it.
void FriendStart();
void FriendStop();
void FriendClear();

// Application messages 38, 39, 40 and 44 (registered by FriendStart).
void FriendOnAppMessage(const EvtHeader* header, const void* payload);

// The table's own consistency (tests and the fuzzer): false with a description.
bool FriendCheckInvariants(std::string* fault);
