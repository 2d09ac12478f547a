// The own guild's members, the invitations received, the event log, the alliance and the
// guild list.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Kx/Guild/GuildInt.h"

namespace GuildClient {

// ---- Members -------------------------------------------------------------------------------

Member* MemberFind(const char16_t* name) {
    // Starts at 1 because index 0 is never used; removed members leave null slots, which are
    // skipped. MemberAdd removes a namesake first, so at most one record matches.
    Context* c = Ctx();
    for (u32 i = 1; i < c->members.End(); ++i) {
        Member* m = c->members.Get(i);
        if (m && !StrCmp(m->name, name, GUILD_MEMBER_NAME_UNITS))
            return m;
    }
    return nullptr;
}

void MemberAdd(const Member& fields) {
    // Checked before anything changes, so a bad rank leaves a member of the same name in place and
    // never indexes rankCount out of range.
    if (fields.rank >= GUILD_RANKS) {
        LogMsg(2, "Guild member of rank %u left out", fields.rank);
        return;
    }
    // Replaces a member of the same name; listeners see a removal, then an addition. The argument
    // must not refer to the stored record, as this call deletes it before the copy below.
    MemberRemove(fields.name);
    auto m = std::make_unique<Member>(fields);
    if (!m->secondName[0])
        StrCopy(m->secondName, m->name, GUILD_MEMBER_NAME_UNITS);
    m->valuesTime = TimeGetMs();
    Context* c = Ctx();
    Member* added = c->members.Add(std::move(m));
    ++c->memberTotal;
    ++c->rankCount[added->rank];
    Broadcast(UI_MSG_GUILD_MEMBER_ADDED, {(uintptr_t)added->name});
}

void MemberRemove(const char16_t* name) {
    Member* m = MemberFind(name);
    if (!m)
        return;
    Context* c = Ctx();
    // Saved because Remove deletes the record, and listeners are told the index once the member is
    // gone.
    const u32 index = m->index;
    --c->memberTotal;
    --c->rankCount[m->rank];
    c->members.Remove(m);
    Broadcast(UI_MSG_GUILD_MEMBER_REMOVED, {index});
}

void MemberApplyUpdate(const char16_t* name) {
    Context* c = Ctx();
    if (!c->update) {
        LogMsg(2, "Guild member update (0x129) without a pending one: ignored");
        return;
    }
    Member* m = MemberFind(name);
    if (!m)
        return;
    const MemberUpdate& u = *c->update;
    // Kept from before the update and sent along, so listeners can compare them with the new
    // values in the record.
    const u32 timeBefore = m->valuesTime, valueCBefore = m->valueC;
    if (u.flags & 1)
        StrCopy(m->secondName, u.secondName, GUILD_MEMBER_NAME_UNITS);
    if (u.flags & 2)
        StrCopy(m->text, u.text, GUILD_TEXT_UNITS);
    if (u.flags & 4) {
        m->valueA = u.valueA;
        m->valueC = u.valueC;
        m->valuesTime = TimeGetMs();
    }
    if (u.flags & 8) {
        // Moves the member between the rank counts: from rank 2 to 5, count 2 drops and count 5
        // rises; an unchanged rank leaves the counts as they were.
        --c->rankCount[m->rank];
        m->rank = u.rank;
        ++c->rankCount[m->rank];
    }
    // Ends the life of u, so nothing below may use it. The next part to arrive starts a fresh
    // update with no flags set.
    c->update.reset();
    Broadcast(UI_MSG_GUILD_MEMBER_CHANGED, {(uintptr_t)m->name, timeBefore, valueCBefore});
}

// Sends no broadcast; LeaveGuild announces the whole change. The counts are zeroed by hand because
// Clear bypasses MemberRemove.
void MemberClear() {
    Context* c = Ctx();
    c->members.Clear();
    c->memberTotal = 0;
    for (u32& n : c->rankCount)
        n = 0;
}

// ---- Invitations ---------------------------------------------------------------------------

void InviteAdd(const Invite& fields) {
    // The kind indexes inviteCount here and on removal, so no invitation with a kind out of range
    // may enter the table.
    if (fields.kind >= GUILD_INVITE_KINDS) {
        LogMsg(2, "Guild invitation of kind %u left out", fields.kind);
        return;
    }
    auto invite = std::make_unique<Invite>(fields);
    invite->time = TimeGetMs();
    Context* c = Ctx();
    Invite* added = c->invites.Add(std::move(invite));
    ++c->inviteCount[added->kind];
    Broadcast(UI_MSG_GUILD_INVITE_ADDED, {(uintptr_t)added});
}

// Returns 0 for no match; among several matches the lowest index wins.
u32 InviteFind(const u8* guid, u32 kind) {
    Context* c = Ctx();
    for (u32 i = 1; i < c->invites.End(); ++i) {
        const Invite* inv = c->invites.Get(i);
        if (inv && inv->kind == kind && SameGuid(inv->guid, guid))
            return i;
    }
    return 0;
}

void InviteRemove(u32 index) {
    Context* c = Ctx();
    Invite* inv = c->invites.Get(index);
    if (!inv)
        return;
    --c->inviteCount[inv->kind];
    c->invites.Remove(inv);
    Broadcast(UI_MSG_GUILD_INVITE_REMOVED, {index});
}

void InviteRemoveKind(u32 kind, bool notify) {
    Context* c = Ctx();
    for (u32 i = 1; i < c->invites.End(); ++i) {
        Invite* inv = c->invites.Get(i);
        if (!inv || inv->kind != kind)
            continue;
        if (notify) {
            InviteRemove(i);
        } else {
            // The same upkeep as InviteRemove without the broadcast. The kind is in range here,
            // since a stored invitation has it.
            --c->inviteCount[kind];
            c->invites.Remove(inv);
        }
    }
}

void InviteClear() {
    Context* c = Ctx();
    c->invites.Clear();
    for (u32& n : c->inviteCount)
        n = 0;
}

// ---- Events --------------------------------------------------------------------------------

void EventAdd(u32 type, const char16_t* text) {
    Context* c = Ctx();
    auto e = std::make_unique<Event>();
    e->type = type;
    StrCopy(e->text, text, GUILD_TEXT_UNITS);
    // Equals the position in the vector, which holds because events are only appended or cleared
    // together.
    e->index = (u32)c->events.size();
    c->events.push_back(std::move(e));
    Broadcast(UI_MSG_GUILD_EVENT, {(uintptr_t)c->events.back().get()});
}

void EventClear() {
    Ctx()->events.clear();
}

// ---- Alliance ------------------------------------------------------------------------------

AllianceEntry* AllianceFind(const u8* guid) {
    Context* c = Ctx();
    if (c->ownEntry && SameGuid(c->ownEntry->guid, guid))
        return c->ownEntry.get();
    for (AllianceEntry& e : c->alliance) {
        if (SameGuid(e.guid, guid))
            return &e;
    }
    return nullptr;
}

void AllianceSetOwn(u32 guildIndex) {
    Context* c = Ctx();
    c->ownEntry.reset();
    // Index 0 is caught here because GuildAt would take it as the own guild.
    const Guild* g = guildIndex ? GuildAt(guildIndex) : nullptr;
    if (!g)
        return;
    c->ownEntry = std::make_unique<AllianceEntry>();
    c->ownEntry->guildIndex = guildIndex;
    c->ownEntry->relation = 3;
    memcpy(c->ownEntry->guid, g->guid, GUILD_GUID_BYTES);
}

void AllianceRemove(const u8* guid) {
    Context* c = Ctx();
    for (auto it = c->alliance.begin(); it != c->alliance.end(); ++it) {
        if (!SameGuid(it->guid, guid))
            continue;
        // Copied out because erase destroys the entry, while the broadcasts below still need both
        // values.
        const u32 index = it->guildIndex, relation = it->relation;
        c->alliance.erase(it);
        Broadcast(UI_MSG_GUILD_ALLIANCE_REMOVED, {index});
        // While a listed entry has relation 3, the own entry is withdrawn from listeners; once
        // that entry is gone, the own one is announced again.
        if (relation == 3 && c->ownEntry)
            Broadcast(UI_MSG_GUILD_ALLIANCE_ADDED, {(uintptr_t)c->ownEntry.get()});
        return;
    }
}

void AllianceAdd(u32 guildIndex, const u8* guid, u32 value, u32 relation) {
    Context* c = Ctx();
    // Keeps one entry per guid, which must not point into a stored entry, as it is read again
    // below. Adding a listed relation 3 guild again with relation 3, with an own entry present,
    // sends: it removed, own added, own removed, it added.
    AllianceRemove(guid);
    AllianceEntry entry;
    entry.guildIndex = guildIndex;
    entry.value = value;
    entry.relation = relation;
    memcpy(entry.guid, guid, GUILD_GUID_BYTES);
    AllianceEntry* added;
    if (relation == 3) {
        added = &c->alliance.emplace_front(entry);
        if (c->ownEntry)
            Broadcast(UI_MSG_GUILD_ALLIANCE_REMOVED, {c->ownEntry->guildIndex});
    } else {
        added = &c->alliance.emplace_back(entry);
    }
    Broadcast(UI_MSG_GUILD_ALLIANCE_ADDED, {(uintptr_t)added});
}

void AllianceLeave(const u8* guid) {
    Context* c = Ctx();
    if (c->ownEntry && SameGuid(c->ownEntry->guid, guid)) {
        // When the own guild leaves, the other entries all go at once, and the own entry is
        // announced anew because the clear message wiped it for listeners.
        c->alliance.clear();
        Broadcast(UI_MSG_GUILD_ALLIANCE_CLEARED, {});
        Broadcast(UI_MSG_GUILD_ALLIANCE_ADDED, {(uintptr_t)c->ownEntry.get()});
        return;
    }
    AllianceRemove(guid);
}

void AllianceClear() {
    Context* c = Ctx();
    c->alliance.clear();
    c->ownEntry.reset();
    Broadcast(UI_MSG_GUILD_ALLIANCE_CLEARED, {});
}

bool AllianceSetIndex(const u8* guid, u32 guildIndex) {
    AllianceEntry* e = AllianceFind(guid);
    if (!e)
        return false;
    e->guildIndex = guildIndex;
    return true;
}

// Guids stay, so AllianceSetIndex can restore an index when that guild's record arrives again.
void AllianceZeroIndexes() {
    Context* c = Ctx();
    if (c->ownEntry)
        c->ownEntry->guildIndex = 0;
    for (AllianceEntry& e : c->alliance)
        e.guildIndex = 0;
}

// ---- Guild list ----------------------------------------------------------------------------

void ListAdd(const ListEntry& entry) {
    Context* c = Ctx();
    // The first entry after a finished list drops the old rows, which stay readable until then.
    if (c->listDone) {
        c->list.clear();
        c->listDone = false;
    }
    c->list.push_back(entry);
}

void ListEnd(u32 total, u32 value) {
    Context* c = Ctx();
    c->listTotal = total;
    c->listValue = value;
    c->listDone = true;
    // Stable, so rows with equal keys keep their order of arrival: keys 7, 3, 7 become 3, the
    // first 7, the second 7.
    std::stable_sort(c->list.begin(), c->list.end(), [](const ListEntry& a, const ListEntry& b) { return a.key < b.key; });
    Broadcast(UI_MSG_GUILD_LIST_DONE, {});
}

}  // namespace GuildClient
