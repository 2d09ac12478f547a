/*
 * Holds the friend records in one id table and changes it by two paths. Requests for the server's
 * categories only send a message, and the table follows when the answer comes in through
 * FriendOnAppMessage; client-only records are added and removed on the spot. Single records enter,
 * leave and change category through Add, Remove and SetCategory, which keep the category counts
 * right. The handlers change the table first and broadcast afterwards, so a window that reads the
 * list on a broadcast sees the new state. Emptying the whole table broadcasts nothing.
 */
#include "Kx/Friend/Friend.h"

#include <cstring>

#include "Base/Rtl/IdMgr.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Chat/ChatAppMsg.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Net/Cli/GcCli.h"

namespace {

constexpr u32 CHANNEL_FRIEND_RESULT = 7;

// Owns its records: the id manager holds only untyped pointers, so whoever takes a record out must
// also delete it. registered belongs to the event handler and not to the list, which is why
// emptying leaves it alone.
struct FriendTable {
    IdMgr ids;
    u32 categoryCount[FRIEND_CATEGORIES] = {};
    u32 ownStatus = FRIEND_STATUS_UNKNOWN;
    bool registered = false;
    ~FriendTable() {
        for (u32 id = 1; id < ids.Count(); ++id) {
            if (ids.IsValid(id))
                delete (FriendRecord*)ids.Get(id);
        }
    }
};
FriendTable s_table;

FriendRecord* At(u32 id) {
    return s_table.ids.IsValid(id) ? (FriendRecord*)s_table.ids.Get(id) : nullptr;
}

bool IsZero(const u8 guid[FRIEND_GUID_BYTES]) {
    for (u32 i = 0; i < FRIEND_GUID_BYTES; ++i) {
        if (guid[i])
            return false;
    }
    return true;
}

// Answers the match with the lowest id. Friend names are kept unique, but character names are not,
// so for those the order decides.
template <class Pred>
FriendRecord* FindIf(Pred pred) {
    for (u32 id = 1; id < s_table.ids.Count(); ++id) {
        FriendRecord* r = At(id);
        if (r && pred(r))
            return r;
    }
    return nullptr;
}

FriendRecord* ByFriendName(const char16_t* name) {
    return FindIf([&](const FriendRecord* r) { return !StrCmp(r->friendName, name, FRIEND_NAME_UNITS); });
}

void Broadcast(u32 msg, std::initializer_list<uintptr_t> words) {
    FrameBroadcastWords(msg, words);
}

// The count is lowered while the category can still be read. The record is gone afterwards, so
// callers that broadcast its id must hold a copy.
void Remove(FriendRecord* r) {
    --s_table.categoryCount[r->category];
    s_table.ids.Remove(r->id);
    delete r;
}

// A record with the same friend name goes first; the new one takes the last freed id.
FriendRecord* Add(u32 category, u32 status, const u8 guid[FRIEND_GUID_BYTES], const char16_t* friendName,
                  const char16_t* characterName) {
    // Friend names are the key by which the server's messages find a record, so two records must
    // not share one. This removal sends no broadcast; both callers look the name up beforehand.
    if (FriendRecord* old = ByFriendName(friendName))
        Remove(old);
    auto* r = new FriendRecord;
    r->category = category;
    r->status = status;
    memcpy(r->guid, guid, FRIEND_GUID_BYTES);
    StrCopy(r->friendName, friendName, FRIEND_NAME_UNITS);
    // The fallback keeps the character name from being empty, which FriendCheckInvariants demands.
    StrCopy(r->characterName, characterName && *characterName ? characterName : friendName, FRIEND_NAME_UNITS);
    // The id exists only once the table has taken the record; it is stored in the record so that
    // Remove and the broadcasts can work from the record alone.
    r->id = s_table.ids.Add(r);
    ++s_table.categoryCount[category];
    return r;
}

void SetCategory(FriendRecord* r, u32 category) {
    --s_table.categoryCount[r->category];
    r->category = category;
    ++s_table.categoryCount[category];
}

void SetCharacterName(FriendRecord* r, const char16_t* name) {
    if (name[0])
        StrCopy(r->characterName, name, FRIEND_NAME_UNITS);
}

// A zero guid means unknown and must not wipe out one that is already stored.
void SetGuid(FriendRecord* r, const u8 guid[FRIEND_GUID_BYTES]) {
    if (!IsZero(guid))
        memcpy(r->guid, guid, FRIEND_GUID_BYTES);
}

// The server is sent 3 for every category above 2, so 4 goes out as 3, while 0, the request for
// removal, passes unchanged.
u32 ServerCategory(u32 category) {
    return category <= FRIEND_CATEGORY_IGNORED ? category : 3;
}

bool ClientOnly(const FriendRecord* r) {
    return r->category == 3 || r->category == 4;
}

// The records are deleted while their ids are still valid, since clearing the id manager first
// would lose the only pointers to them.
void EmptyTable() {
    for (u32 id = 1; id < s_table.ids.Count(); ++id) {
        if (FriendRecord* r = At(id))
            delete r;
    }
    s_table.ids.Clear();
    for (u32& count : s_table.categoryCount)
        count = 0;
    s_table.ownStatus = FRIEND_STATUS_UNKNOWN;
}

// 38: the server's answer to a friend request, or a change it reports.
void OnFriendRecord(CChatAppReader& r) {
    const u32 result = r.U32();
    const u32 category = r.U32();
    u8 guid[FRIEND_GUID_BYTES];
    r.Block(guid, FRIEND_GUID_BYTES);
    char16_t characterName[FRIEND_NAME_UNITS], friendName[FRIEND_NAME_UNITS];
    r.Text(FRIEND_NAME_UNITS, characterName);
    r.Text(FRIEND_NAME_UNITS, friendName);
    // Tested once after all the reads, and before any of the values is used.
    if (r.Short()) {
        LogMsg(2, "Friend record (38) too short: dropped");
        return;
    }
    if (result) {
        // Kept in a local so that the pointer given to TextEncode stays valid during the call.
        const std::u16string name = CommCliLiteral(friendName, FRIEND_NAME_UNITS);
        CommCliPostText(CHANNEL_FRIEND_RESULT,
                        TextEncode(CommCliGetResultTextId(result), TEXT_PARAM_LITERAL1, name.c_str(), 0u));
        Broadcast(UI_MSG_FRIEND_ADD_FAILED, {});
        return;
    }
    // The search covers client-only records too, so an answer with the same friend name moves such
    // a record to the server's category, for example from 3 to 1, or removes it.
    FriendRecord* record = ByFriendName(friendName);
    if (!record) {
        if (!category)
            return;
        // A new record needs a name and a category of 1 or 2; a larger number from the server
        // could index past the category counts.
        if (category > FRIEND_CATEGORY_IGNORED || !friendName[0]) {
            LogMsg(2, "Friend record (38) of category %u for an unknown friend: dropped", category);
            return;
        }
        const FriendRecord* added = Add(category, FRIEND_STATUS_UNKNOWN, guid, friendName, characterName);
        Broadcast(UI_MSG_FRIEND_ADDED, {added->id});
        return;
    }
    SetCharacterName(record, characterName);
    SetGuid(record, guid);
    if (!category) {
        // Saved first, because Remove frees the record and the windows still need its id.
        const u32 id = record->id;
        Remove(record);
        Broadcast(UI_MSG_FRIEND_REMOVED, {id});
        return;
    }
    // Read before the change, so that windows can compare the old category and status with those
    // in the record.
    const u32 oldCategory = record->category, oldStatus = record->status;
    // A category above 2 leaves the record where it is, but the names and guid taken over above
    // are still announced.
    if (category <= FRIEND_CATEGORY_IGNORED)
        SetCategory(record, category);
    Broadcast(UI_MSG_FRIEND_CHANGED, {(uintptr_t)record, oldCategory, oldStatus});
}

// 39: the answer to a rename.
void OnRename(CChatAppReader& r) {
    const u32 result = r.U32();
    u8 guid[FRIEND_GUID_BYTES];
    r.Block(guid, FRIEND_GUID_BYTES);
    char16_t name[FRIEND_NAME_UNITS];
    r.Text(FRIEND_NAME_UNITS, name);
    if (r.Short()) {
        LogMsg(2, "Friend rename (39) too short: dropped");
        return;
    }
    if (!result) {
        // Found by guid, because the message carries only the new name. A zero guid finds nothing.
        FriendRecord* record = (FriendRecord*)FriendFindByGuid(guid);
        const FriendRecord* holder = name[0] ? ByFriendName(name) : nullptr;
        // Applying the name here would give two records the same key. A rename to the name the
        // record already has passes, as the holder is then the record itself.
        if (holder && holder != record)
            LogMsg(2, "Friend rename (39) to a name another friend holds: not applied");
        else if (record && name[0]) {
            const u32 oldCategory = record->category, oldStatus = record->status;
            StrCopy(record->friendName, name, FRIEND_NAME_UNITS);
            Broadcast(UI_MSG_FRIEND_CHANGED, {(uintptr_t)record, oldCategory, oldStatus});
        }
    }
    // Sent for failed and unapplied renames too, with the result beside the name. The name is a
    // local buffer, so a receiver must copy it if it needs it after the broadcast.
    Broadcast(UI_MSG_FRIEND_RENAMED, {(uintptr_t)name, result});
}

// 40: a value for a friend.
void OnValue(CChatAppReader& r) {
    char16_t name[FRIEND_NAME_UNITS];
    r.Text(FRIEND_NAME_UNITS, name);
    const u32 value = r.U32();
    if (r.Short()) {
        LogMsg(2, "Friend value (40) too short: dropped");
        return;
    }
    if (FriendRecord* record = ByFriendName(name)) {
        const u32 oldCategory = record->category, oldStatus = record->status;
        record->value = value;
        Broadcast(UI_MSG_FRIEND_CHANGED, {(uintptr_t)record, oldCategory, oldStatus});
    }
}

// 44: a friend's status, character and guid.
void OnNotice(CChatAppReader& r) {
    const u32 status = r.U32();
    u8 guid[FRIEND_GUID_BYTES];
    r.Block(guid, FRIEND_GUID_BYTES);
    char16_t friendName[FRIEND_NAME_UNITS], characterName[FRIEND_NAME_UNITS];
    r.Text(FRIEND_NAME_UNITS, friendName);
    r.Text(FRIEND_NAME_UNITS, characterName);
    if (r.Short()) {
        LogMsg(2, "Friend notice (44) too short: dropped");
        return;
    }
    FriendRecord* record = ByFriendName(friendName);
    if (!record)
        return;
    const u32 oldCategory = record->category, oldStatus = record->status;
    // Statuses run from 0 to 3, and anything else becomes 4, the unknown status: a 7 from the
    // server is stored as 4.
    record->status = status < FRIEND_STATUSES ? status : FRIEND_STATUS_UNKNOWN;
    SetCharacterName(record, characterName);
    SetGuid(record, guid);
    Broadcast(UI_MSG_FRIEND_CHANGED, {(uintptr_t)record, oldCategory, oldStatus});
}

}  // namespace

const FriendRecord* FriendEnum(u32* index) {
    // The index is an id and not a position. With records 1 and 3 the calls answer 1 (index 2), 3
    // (index 4) and then null, and gaps left by removed friends are skipped.
    for (u32 id = *index < 1 ? 1 : *index; id < s_table.ids.Count(); ++id) {
        if (const FriendRecord* r = At(id)) {
            *index = id + 1;
            return r;
        }
    }
    *index = s_table.ids.Count();
    return nullptr;
}

const FriendRecord* FriendGet(u32 friendId) {
    return At(friendId);
}

const FriendRecord* FriendFindByFriendName(const char16_t* name) {
    return name ? ByFriendName(name) : nullptr;
}

const FriendRecord* FriendFindByCharacterName(const char16_t* name) {
    if (!name)
        return nullptr;
    return FindIf([&](const FriendRecord* r) { return !StrCmp(r->characterName, name, FRIEND_NAME_UNITS); });
}

const FriendRecord* FriendFindByGuid(const u8 guid[FRIEND_GUID_BYTES]) {
    // Without this test a zero guid would match the first record whose guid is unknown.
    if (!guid || IsZero(guid))
        return nullptr;
    return FindIf([&](const FriendRecord* r) { return !memcmp(r->guid, guid, FRIEND_GUID_BYTES); });
}

u32 FriendGetCategoryCount(u32 category) {
    return category < FRIEND_CATEGORIES ? s_table.categoryCount[category] : 0;
}

bool FriendIsIgnored(const char16_t* characterName) {
    const FriendRecord* r = FriendFindByCharacterName(characterName);
    return r && r->category == FRIEND_CATEGORY_IGNORED;
}

u32 FriendGetOwnStatus() {
    return s_table.ownStatus;
}

void FriendAdd(const char16_t* characterName, const char16_t* friendName, u32 category) {
    if (!characterName || !*characterName || !friendName || !*friendName) {
        LogMsg(2, "Friend add without a name: nothing asked");
        return;
    }
    // No server answer follows for these two, so the record is made and announced here, with a
    // zero guid and status 1. An existing friend of that name, whatever its category, is left
    // untouched.
    if (category == 3 || category == 4) {
        if (ByFriendName(friendName))
            return;
        static const u8 zero[FRIEND_GUID_BYTES] = {};
        const FriendRecord* r = Add(category, 1, zero, friendName, characterName);
        Broadcast(UI_MSG_FRIEND_ADDED, {r->id});
        return;
    }
    GcFriendRequestByName(characterName, friendName, ServerCategory(category));
}

void FriendRemove(u32 friendId) {
    FriendRecord* r = At(friendId);
    if (!r)
        return;
    if (ClientOnly(r)) {
        Remove(r);
        Broadcast(UI_MSG_FRIEND_REMOVED, {friendId});
        return;
    }
    // Category 0 asks for removal. The record stays in the table until message 38 reports category
    // 0 for it.
    GcFriendRequestById(r->guid, r->friendName, 0);
}

void FriendSetCategory(u32 friendId, u32 category) {
    FriendRecord* r = At(friendId);
    if (!r)
        return;
    // Cleared when the move is asked for, without waiting for the server's answer.
    if (category == FRIEND_CATEGORY_IGNORED)
        r->value = 0;
    // A client-only record starts without a guid, so the server is asked by name. The request
    // comes before Remove because it reads the names from the record; the friend appears again
    // when message 38 adds it.
    if (ClientOnly(r)) {
        GcFriendRequestByName(r->characterName, r->friendName, ServerCategory(category));
        Remove(r);
        Broadcast(UI_MSG_FRIEND_REMOVED, {friendId});
        return;
    }
    GcFriendRequestById(r->guid, r->friendName, ServerCategory(category));
}

void FriendRename(u32 friendId, const char16_t* newName) {
    const FriendRecord* r = At(friendId);
    // Only records in categories 1 and 2 can be renamed, and the stored name changes when message
    // 39 confirms it.
    if (!r || !newName || (r->category != 1 && r->category != 2))
        return;
    GcFriendRename(r->guid, newName);
}

void FriendSetStatus(u32 status) {
    if (status >= FRIEND_STATUSES) {
        LogMsg(2, "Friend status %u out of range: not sent", status);
        return;
    }
    s_table.ownStatus = status;
    GcSetPlayerStatus(status);
}

void FriendStart() {
    EmptyTable();
    // The flag keeps a second start without a stop from registering the handler twice.
    if (!s_table.registered) {
        EvtRegisterHandler(EVENT_APP_MESSAGE, FriendOnAppMessage, 0);
        s_table.registered = true;
    }
}

// Status 0 is stored and sent first; EmptyTable then sets the own status to unknown, so
// FriendGetOwnStatus answers 4 after a stop.
void FriendStop() {
    s_table.ownStatus = 0;
    GcSetPlayerStatus(0);
    if (s_table.registered) {
        EvtUnregisterHandler(EVENT_APP_MESSAGE, FriendOnAppMessage);
        s_table.registered = false;
    }
    EmptyTable();
}

void FriendClear() {
    EmptyTable();
}

void FriendOnAppMessage(const EvtHeader*, const void* payload) {
    const auto* msg = (const EvtAppMessage*)payload;
    CChatAppReader r(msg);
    // The handler is registered for application messages in general, so kinds that do not concern
    // friends are passed over.
    switch (msg->kind) {
        case GC_APP_FRIEND_REQUEST: OnFriendRecord(r); break;
        case GC_APP_FRIEND_RENAME: OnRename(r); break;
        case GC_APP_NOTICE_A: OnValue(r); break;
        case GC_APP_FRIEND_NOTICE: OnNotice(r); break;
        default: break;
    }
}

bool FriendCheckInvariants(std::string* fault) {
    u32 counts[FRIEND_CATEGORIES] = {};
    for (u32 id = 1; id < s_table.ids.Count(); ++id) {
        const FriendRecord* r = At(id);
        if (!r)
            continue;
        // The category is checked before it is used as an index into the counts further down.
        if (r->id != id || r->category >= FRIEND_CATEGORIES || r->status > FRIEND_STATUS_UNKNOWN) {
            *fault = "friend " + std::to_string(id) + ": id, category or status out of place";
            return false;
        }
        if (!r->friendName[0] || !r->characterName[0]) {
            *fault = "friend " + std::to_string(id) + ": empty name";
            return false;
        }
        // Starting at id + 1 compares each pair once.
        for (u32 other = id + 1; other < s_table.ids.Count(); ++other) {
            const FriendRecord* o = At(other);
            if (o && !StrCmp(o->friendName, r->friendName, FRIEND_NAME_UNITS)) {
                *fault = "friends " + std::to_string(id) + " and " + std::to_string(other) + " share a name";
                return false;
            }
        }
        ++counts[r->category];
    }
    for (u32 c = 0; c < FRIEND_CATEGORIES; ++c) {
        if (counts[c] != s_table.categoryCount[c]) {
            *fault = "category " + std::to_string(c) + " counted wrong";
            return false;
        }
    }
    return true;
}
