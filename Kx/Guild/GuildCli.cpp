// The guild client's context, its queries, resets and the guild windows' transactions.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Chat/ChatModules.h"
#include "Kx/Guild/GuildInt.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcRequest.h"
#include "Net/Msg/MsgConn.h"

namespace GuildClient {

namespace {

// Holds the guild client's state in a property slot and serves the guild windows from it. Queries
// find a guild through GuildAt, where index 0 means the own guild, and return null or a neutral
// value when there is no record. Transactions leave the context unchanged: where one needs a rank
// or an invitation it looks there first, then sends a request. The resets differ in how much they
// forget. The context must exist before any query, reset or transaction is called.
void* CreateContext() {
    return new Context;
}

void DestroyContext(void* state) {
    delete (Context*)state;
}

// Initialising these constants registers the functions, before any code asks for the slot's state.
const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_GUILD, CreateContext);
const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_GUILD, DestroyContext);

}  // namespace

Context* Ctx() {
    return (Context*)PropGet(PROP_SLOT_GUILD);
}

void Broadcast(u32 msg, std::initializer_list<uintptr_t> words) {
    FrameBroadcastWords(msg, words);
}

bool SameGuid(const u8* a, const u8* b) {
    return !memcmp(a, b, GUILD_GUID_BYTES);
}

bool IsZeroGuid(const u8* guid) {
    static const u8 zero[GUILD_GUID_BYTES] = {};
    return SameGuid(guid, zero);
}

Guild* GuildAt(u32 index) {
    Context* c = Ctx();
    // Index 0 becomes the own index, which is itself 0 without a guild and then gives null. With
    // own index 7, GuildAt(0) returns record 7, provided the table reaches that far and the slot
    // is filled.
    if (!index)
        index = c->ownIndex;
    return index && index < c->guilds.size() ? c->guilds[index].get() : nullptr;
}

Guild* GuildByGuid(const u8* guid) {
    for (auto& g : Ctx()->guilds) {
        // The table may have gaps, since records sit at the server's index, so empty slots are
        // passed over.
        if (g && SameGuid(g->guid, guid))
            return g.get();
    }
    return nullptr;
}

}  // namespace GuildClient

using namespace GuildClient;

namespace {

// Sends a request on the game connection (logged and dropped without one).
void Send(std::initializer_list<uintptr_t> slots) {
    GcSendRequest("Guild", slots);
}

bool RankAbove(u32 transaction, u32 rank) {
    // The comparison is strict: passing 4 admits only rank 5, and passing 3 admits ranks 4 and 5.
    // A refusal is broadcast here, so callers just return.
    if (Ctx()->rank > rank)
        return true;
    Broadcast(UI_MSG_GUILD_RESULT, {transaction, GUILD_RESULT_RANK});
    return false;
}

void SendName(u32 id, u32 transaction, const char16_t* name) {
    char16_t field[GUILD_MEMBER_NAME_UNITS];
    // A null name is sent as an empty one. The copy gives the request a buffer of the field's full
    // 20 units.
    StrCopy(field, name ? name : u"", GUILD_MEMBER_NAME_UNITS);
    Send({id, transaction, (uintptr_t)field});
}

void SendGuildName(u32 id, u32 transaction, const char16_t* guildName, u32 kind) {
    char16_t field[GUILD_NAME_UNITS];
    StrCopy(field, guildName ? guildName : u"", GUILD_NAME_UNITS);
    // Only the low byte of the kind is sent.
    Send({id, transaction, (uintptr_t)field, kind & 0xFF});
}

void SendInvite(u32 id, u32 transaction, u32 inviteIndex) {
    const Invite* inv = Ctx()->invites.Get(inviteIndex);
    if (!inv) {
        Broadcast(UI_MSG_GUILD_RESULT, {transaction, GUILD_RESULT_NO_INVITE});
        return;
    }
    // The index means something only on this client, so the request names the invitation by its
    // guild's GUID and its kind.
    Send({id, transaction, (uintptr_t)inv->guid, inv->kind});
}

}  // namespace

// ---- Queries -------------------------------------------------------------------------------

const char16_t* GuildCliGetName(u32 guildIndex) {
    const Guild* g = GuildAt(guildIndex);
    return g ? g->name : nullptr;
}

const char16_t* GuildCliGetTag(u32 guildIndex) {
    const Guild* g = GuildAt(guildIndex);
    return g ? g->tag : nullptr;
}

u32 GuildCliGetLevel(u32 guildIndex) {
    const Guild* g = GuildAt(guildIndex);
    return g ? g->level : 0;
}

const u32* GuildCliGetCape(u32 guildIndex) {
    const Guild* g = GuildAt(guildIndex);
    // A guild at level 19 gives null even if its record holds cape values; at level 20 they are
    // returned.
    return g && g->level >= GUILD_CAPE_LEVEL ? g->cape : nullptr;
}

u32 GuildCliGetFaction(u32 guildIndex, u32* points) {
    const Guild* g = GuildAt(guildIndex);
    // The points are written even without a record, so the caller never reads a stale value; pass
    // null to skip them.
    if (points)
        *points = g ? g->factionPoints : 0;
    return g ? g->faction : GUILD_NO_FACTION;
}

u32 GuildCliGetValueA(u32 guildIndex) {
    const Guild* g = GuildAt(guildIndex);
    return g ? g->valueA : 0;
}

u32 GuildCliGetValueB(u32 guildIndex) {
    const Guild* g = GuildAt(guildIndex);
    return g ? g->valueB : 0;
}

u32 GuildCliGetValueC(u32 guildIndex) {
    const Guild* g = GuildAt(guildIndex);
    // Here the neutral value is 7 rather than 0, the same one a new record starts with.
    return g ? g->valueC : GUILD_UNKNOWN_VALUE_C;
}

u32 GuildCliGetValueD(u32 guildIndex) {
    const Guild* g = GuildAt(guildIndex);
    return g ? g->valueD : 0;
}

bool GuildCliIsAllianceMember(u32 guildIndex) {
    const Guild* g = GuildAt(guildIndex);
    return g && (g->flags & 1);
}

bool GuildCliHasMark(u32 guildIndex) {
    const Guild* g = GuildAt(guildIndex);
    return g && (g->flags & 4);
}

u32 GuildCliGetEntryValue(u32 guildIndex) {
    const Context* c = Ctx();
    const u32 index = guildIndex ? guildIndex : c->ownIndex;
    if (!index)
        return 0;
    // The alliance list is searched first; the separate own entry answers only for the own guild
    // when the list does not hold it.
    for (const AllianceEntry& e : c->alliance)
        if (e.guildIndex == index)
            return e.relation;
    return c->ownEntry && c->ownEntry->guildIndex == index ? c->ownEntry->relation : 0;
}

u32 GuildCliGetOwnRecord() {
    return Ctx()->ownIndex;
}

const u8* GuildCliGetOwnInfo() {
    return Ctx()->ownGuid;
}

u32 GuildCliGetValue() {
    return Ctx()->rank;
}

u32 GuildCliGetCounter() {
    return Ctx()->counter;
}

const char16_t* GuildCliGetOwnName() {
    Context* c = Ctx();
    // An unset name is returned as null, not as an empty text.
    return c->ownName[0] ? c->ownName : nullptr;
}

u32 GuildCliGetHall() {
    const Guild* own = GuildAt(0);
    // The stored hall counts only from level 40. A guild at level 39, or no guild record, gives
    // the default hall.
    return own && own->level >= GUILD_HALL_LEVEL ? Ctx()->hall : GUILD_DEFAULT_HALL;
}

const char16_t* GuildCliGetAnnouncement() {
    return Ctx()->announcement;
}

// Without an announcement its (empty) text stands for the author, as the UI message gives it.
const char16_t* GuildCliGetAnnouncementAuthor() {
    Context* c = Ctx();
    return c->announcement[0] ? c->author : c->announcement;
}

u32 GuildCliGetFlag() {
    return Ctx()->flag;
}

u32 GuildCliGetMarkedIndex() {
    return Ctx()->markedIndex;
}

bool GuildCliIsReady() {
    return Ctx()->flag != 0;
}

u32 GuildCliGetOwnGuildId() {
    return Ctx()->ownIndex;
}

u32 GuildCliGetOwnRank() {
    return Ctx()->rank;
}

const char16_t* GuildCliEnumMembers(u32* index) {
    Context* c = Ctx();
    // The caller keeps the position and starts at 0 or 1, as slot 0 is not used. With members at 2
    // and 5 and an end of 6, calls return member 2 and leave 3, return member 5 and leave 6, then
    // return null. The member just returned is at the position less one.
    for (u32 i = *index < 1 ? 1 : *index; i < c->members.End(); ++i) {
        if (const Member* m = c->members.Get(i)) {
            *index = i + 1;
            return m->name;
        }
    }
    *index = c->members.End();
    return nullptr;
}

const Member* GuildCliGetMember(u32 index) {
    return Ctx()->members.Get(index);
}

u32 GuildCliCountMembers() {
    const Context* c = Ctx();
    // Lower ranks are left out: two of rank 2, four of rank 3 and one each of ranks 4 and 5 give
    // 6.
    return c->rankCount[3] + c->rankCount[4] + c->rankCount[5];
}

const Invite* GuildCliGetInvite(u32 index) {
    return Ctx()->invites.Get(index);
}

const u8* GuildCliGetInviteGuid(u32 index) {
    const Invite* inv = Ctx()->invites.Get(index);
    return inv ? inv->guid : nullptr;
}

u32 GuildCliGetInviteCount(u32 kind) {
    // The bound protects the counter array from a kind outside 0 to 2.
    return kind < GUILD_INVITE_KINDS ? Ctx()->inviteCount[kind] : 0;
}

const Invite* GuildCliEnumInvites(u32* index) {
    Context* c = Ctx();
    // Walks like GuildCliEnumMembers, but hands out the whole invitation; the position must be
    // passed back unchanged.
    for (u32 i = *index < 1 ? 1 : *index; i < c->invites.End(); ++i) {
        if (const Invite* inv = c->invites.Get(i)) {
            *index = i + 1;
            return inv;
        }
    }
    *index = c->invites.End();
    return nullptr;
}

const Event* GuildCliGetEvent(u32 index) {
    Context* c = Ctx();
    // Event indexes start at 0, unlike those of members and invitations.
    return index < c->events.size() ? c->events[index].get() : nullptr;
}

u32 GuildCliGetAllianceLeader() {
    Context* c = Ctx();
    // A leader is recognised only at the front of the list. Otherwise the own entry's guild is the
    // answer, and 0 when there is none.
    if (!c->alliance.empty() && c->alliance.front().relation == 3)
        return c->alliance.front().guildIndex;
    return c->ownEntry ? c->ownEntry->guildIndex : 0;
}

bool GuildCliIsAllianceLeader() {
    Context* c = Ctx();
    // The first test matters: without a guild or entry both indexes are 0 and would compare equal.
    return c->ownIndex && c->rank == 5 && GuildCliGetAllianceLeader() == c->ownIndex;
}

void GuildCliGetAllianceFaction(const AllianceEntry*, u32* faction, u32* points) {
    Context* c = Ctx();
    u32 f = GUILD_NO_FACTION, p = 0;
    // GuildAt would not do here, because it turns index 0 into the own guild; an alliance entry
    // with index 0 must count as having no record.
    auto record = [c](u32 index) { return index && index < c->guilds.size() ? c->guilds[index].get() : nullptr; };
    if (c->alliance.empty()) {
        if (const Guild* g = c->ownEntry ? record(c->ownEntry->guildIndex) : nullptr)
            f = g->faction, p = g->factionPoints;
    } else {
        // The first entry sets the faction for all. If its record is missing the faction stays at
        // 4, none.
        if (const Guild* first = record(c->alliance.front().guildIndex))
            f = first->faction;
        for (const AllianceEntry& e : c->alliance) {
            const Guild* g = record(e.guildIndex);
            // Guilds of another faction or with relation 1 or lower add nothing. With the first
            // guild at relation 3 and 100 points, one at relation 2 and 50, and one at relation 1
            // and 30, all of one faction, the sum is 150.
            if (g && e.relation > 1 && g->faction == f)
                p += g->factionPoints;
        }
    }
    if (faction)
        *faction = f;
    if (points)
        *points = p;
}

const u8* GuildCliGetAllianceGuid(const AllianceEntry* entry) {
    return entry ? entry->guid : nullptr;
}

u32 GuildCliGetAllianceRelation(const AllianceEntry* entry) {
    return entry ? entry->relation : 0;
}

const AllianceEntry* GuildCliAllianceNext(const AllianceEntry* entry) {
    Context* c = Ctx();
    // Null starts the walk. Without an alliance the own entry is the only stop: passed back, it is
    // not found in the list and ends the walk.
    if (!entry)
        return c->alliance.empty() ? c->ownEntry.get() : &c->alliance.front();
    for (auto it = c->alliance.begin(); it != c->alliance.end(); ++it) {
        // Entries are matched by address, so the list must not change during a walk and a copied
        // entry ends it.
        if (&*it == entry)
            return ++it == c->alliance.end() ? nullptr : &*it;
    }
    return nullptr;
}

const ListEntry* GuildCliGetListEntry(u32 key) {
    const auto& list = Ctx()->list;
    // The binary search relies on the list being sorted by key. With keys 3, 8 and 12, a search
    // for 9 stops at 12, and the comparison below turns that into null.
    auto it = std::lower_bound(list.begin(), list.end(), key, [](const ListEntry& e, u32 k) { return e.key < k; });
    return it != list.end() && it->key == key ? &*it : nullptr;
}

u32 GuildCliGetListValue() {
    return Ctx()->listValue;
}

// ---- Resets --------------------------------------------------------------------------------

void GuildCliReset() {
    Context* c = Ctx();
    c->ownName[0] = 0;
    c->flag = 0;
    c->ownIndex = 0;
    memset(c->ownGuid, 0, GUILD_GUID_BYTES);
    c->rank = 0;
    c->counter = 0;
    c->hall = GUILD_DEFAULT_HALL;
    c->announcement[0] = 0;
    c->author[0] = 0;
    AllianceClear();
    EventClear();
    // This frees the records, so names, tags and capes returned by earlier queries must not be
    // used afterwards.
    c->guilds.clear();
    c->markedIndex = 0;
    InviteClear();
    MemberClear();
    c->update.reset();
}

void GuildCliLeaveAll() {
    GuildCliReset();
    // Broadcast after the reset, so a window that reads the state in answer finds it empty.
    Broadcast(UI_MSG_GUILD_CLEARED, {});
}

void GuildCliMapReset() {
    Context* c = Ctx();
    // Forgets what depends on guild indexes, but keeps the own GUID, name, members, invitations
    // and announcement. With the rank at 0, RankAbove refuses until a new rank is set.
    c->ownIndex = 0;
    c->rank = 0;
    AllianceZeroIndexes();
    c->guilds.clear();
    c->markedIndex = 0;
}

void GuildCliClearOwnGuild() {
    Context* c = Ctx();
    // The guild's record stays in the table and can still be read by its index; only index 0 stops
    // finding it.
    c->ownIndex = 0;
    c->rank = 0;
}

// ---- Transactions --------------------------------------------------------------------------

void GuildCliSendB2(u32 transaction, const char16_t* name) {
    if (RankAbove(transaction, 4))
        SendName(0xb2, transaction, name);
}

void GuildCliSendB3(u32 transaction, const char16_t* name) {
    // Tests for exactly rank 5, where RankAbove with 4 would also admit any higher number.
    if (Ctx()->rank == 5)
        SendName(0xb3, transaction, name);
    else
        Broadcast(UI_MSG_GUILD_RESULT, {transaction, GUILD_RESULT_RANK});
}

void GuildCliSendB4(u32 transaction, const char16_t* guildName, u32 kind) {
    // Kind 0 needs rank 5, the other kinds rank 4.
    if (RankAbove(transaction, kind == 0 ? 4 : 3))
        SendGuildName(0xb4, transaction, guildName, kind);
}

void GuildCliSendB5(u32 transaction, u32 inviteIndex) {
    // No rank is asked for, since an invitation can be answered without being in a guild.
    SendInvite(0xb5, transaction, inviteIndex);
}

void GuildCliSendB6(u32 transaction, u32 inviteIndex) {
    SendInvite(0xb6, transaction, inviteIndex);
}

void GuildCliSendB7(u32 transaction, const char16_t* name) {
    if (RankAbove(transaction, 3))
        SendName(0xb7, transaction, name);
}

void GuildCliSendB8(u32 transaction, u32 value) {
    // Only the low 16 bits of the value are sent.
    if (RankAbove(transaction, 4))
        Send({0xb8, transaction, value & 0xFFFF});
}

void GuildCliSendB9(u32 transaction, const char16_t* name) {
    if (RankAbove(transaction, 3))
        SendName(0xb9, transaction, name);
}

void GuildCliSendBA(u32 transaction) {
    Send({0xba, transaction});
}

void GuildCliSendBB(u32 transaction) {
    // The leading guild sends nothing and gets no result message. Without a guild and an entry
    // both sides are 0, which sends nothing either.
    if (GuildCliGetAllianceLeader() != Ctx()->ownIndex)
        Send({0xbb, transaction});
}

void GuildCliSendBC(u32 transaction, const char16_t* name) {
    if (RankAbove(transaction, 3))
        SendName(0xbc, transaction, name);
}

void GuildCliSendBD(u32 transaction, const char16_t* text) {
    if (!RankAbove(transaction, 3))
        return;
    char16_t field[GUILD_ANNOUNCEMENT_UNITS];
    // A null text is sent as an empty announcement.
    StrCopy(field, text ? text : u"", GUILD_ANNOUNCEMENT_UNITS);
    Send({0xbd, transaction, (uintptr_t)field});
}

void GuildCliSendBE(u32 transaction, const char16_t* guildName, u32 kind) {
    if (RankAbove(transaction, 3))
        SendGuildName(0xbe, transaction, guildName, kind);
}

// ---- Consistency ---------------------------------------------------------------------------

bool GuildCliCheckInvariants(std::string* fault) {
    Context* c = Ctx();
    u32 ranks[GUILD_RANKS] = {}, total = 0;
    // Recounts the members from index 1 to compare with the running counters that
    // GuildCliCountMembers relies on. The fault text is written only on failure, and its pointer
    // must not be null.
    for (u32 i = 1; i < c->members.End(); ++i) {
        const Member* m = c->members.Get(i);
        if (!m)
            continue;
        // The rank is checked before it is used as an index into the local counters.
        if (m->index != i || m->rank >= GUILD_RANKS) {
            *fault = "member " + std::to_string(i) + ": index or rank out of place";
            return false;
        }
        ++ranks[m->rank];
        ++total;
    }
    if (total != c->memberTotal) {
        *fault = "member total counted wrong";
        return false;
    }
    for (u32 r = 0; r < GUILD_RANKS; ++r) {
        if (ranks[r] != c->rankCount[r]) {
            *fault = "rank " + std::to_string(r) + " counted wrong";
            return false;
        }
    }
    u32 kinds[GUILD_INVITE_KINDS] = {};
    for (u32 i = 1; i < c->invites.End(); ++i) {
        const Invite* inv = c->invites.Get(i);
        if (!inv)
            continue;
        if (inv->index != i || inv->kind >= GUILD_INVITE_KINDS) {
            *fault = "invitation " + std::to_string(i) + ": index or kind out of place";
            return false;
        }
        ++kinds[inv->kind];
    }
    for (u32 k = 0; k < GUILD_INVITE_KINDS; ++k) {
        if (kinds[k] != c->inviteCount[k]) {
            *fault = "invitation kind " + std::to_string(k) + " counted wrong";
            return false;
        }
    }
    for (u32 i = 0; i < c->guilds.size(); ++i) {
        // Gaps are allowed among guild records, but a record must sit at its own index, as GuildAt
        // looks no further.
        if (c->guilds[i] && c->guilds[i]->index != i) {
            *fault = "guild record " + std::to_string(i) + " under another index";
            return false;
        }
    }
    for (u32 i = 0; i < c->events.size(); ++i) {
        // Events may have no gaps: each slot is read without a null test.
        if (c->events[i]->index != i) {
            *fault = "event " + std::to_string(i) + " out of place";
            return false;
        }
    }
    // The order is checked only once the list is complete. Equal keys pass, and a lookup then
    // finds the first of them.
    if (c->listDone) {
        for (size_t i = 1; i < c->list.size(); ++i) {
            if (c->list[i - 1].key > c->list[i].key) {
                *fault = "guild list not sorted";
                return false;
            }
        }
    }
    return true;
}
