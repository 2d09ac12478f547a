// The guild client's context and the table operations its message handlers share.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "Base/Rtl/IdMgr.h"
#include "Kx/Guild/Guild.h"

namespace GuildClient {

// Records by index: index 0 is never used, the last freed index is taken first.
template <class T>
class IndexTable {
public:
    ~IndexTable() { Clear(); }
    T* Add(std::unique_ptr<T> record) {
        T* r = record.release();
        r->index = m_ids.Add(r);
        return r;
    }
    T* Get(u32 index) const { return m_ids.IsValid(index) ? (T*)m_ids.Get(index) : nullptr; }
    void Remove(T* r) {
        m_ids.Remove(r->index);
        delete r;
    }
    void Clear() {
        for (u32 i = 1; i < m_ids.Count(); ++i)
            delete Get(i);
        m_ids.Clear();
    }
    u32 End() const { return m_ids.Count(); }

private:
    IdMgr m_ids;
};

struct MemberUpdate {
    u32 flags = 0;  // 1 second name, 2 text, 4 values A and C, 8 rank
    char16_t secondName[GUILD_MEMBER_NAME_UNITS] = {};
    char16_t text[GUILD_TEXT_UNITS] = {};
    u32 valueA = 0;
    u32 rank = 0;
    u32 valueC = 0;
};

struct Context {
    // Alliance: the own entry and the others (an entry of relation 3 first).
    std::unique_ptr<AllianceEntry> ownEntry;
    std::list<AllianceEntry> alliance;
    char16_t ownName[GUILD_MEMBER_NAME_UNITS] = {};
    u32 flag = 0;
    u32 ownIndex = 0;
    u8 ownGuid[GUILD_GUID_BYTES] = {};
    u32 hall = GUILD_DEFAULT_HALL;
    char16_t announcement[GUILD_ANNOUNCEMENT_UNITS] = {};
    char16_t author[GUILD_MEMBER_NAME_UNITS] = {};
    u32 rank = 0;
    u32 counter = 0;
    // The guild list.
    std::vector<ListEntry> list;
    bool listDone = true;
    u32 listTotal = 0;
    u32 listValue = 0;
    // Guild records by guild index.
    std::vector<std::unique_ptr<Guild>> guilds;
    u32 markedIndex = 0;
    // Invitations, members and events.
    IndexTable<Invite> invites;
    u32 inviteCount[GUILD_INVITE_KINDS] = {};
    IndexTable<Member> members;
    u32 memberTotal = 0;
    u32 rankCount[GUILD_RANKS] = {};
    std::unique_ptr<MemberUpdate> update;
    std::vector<std::unique_ptr<Event>> events;
};

Context* Ctx();
void Broadcast(u32 msg, std::initializer_list<uintptr_t> words);
bool SameGuid(const u8* a, const u8* b);
bool IsZeroGuid(const u8* guid);
// The record of a guild index (0: the own guild), null when none.
Guild* GuildAt(u32 index);
Guild* GuildByGuid(const u8* guid);

// Members.
Member* MemberFind(const char16_t* name);
void MemberAdd(const Member& fields);
void MemberRemove(const char16_t* name);
void MemberApplyUpdate(const char16_t* name);
void MemberClear();
// Invitations.
void InviteAdd(const Invite& fields);
u32 InviteFind(const u8* guid, u32 kind);
void InviteRemove(u32 index);
void InviteRemoveKind(u32 kind, bool notify);
void InviteClear();
// Events.
void EventAdd(u32 type, const char16_t* text);
void EventClear();
// Alliance.
AllianceEntry* AllianceFind(const u8* guid);
void AllianceSetOwn(u32 guildIndex);
void AllianceAdd(u32 guildIndex, const u8* guid, u32 value, u32 relation);
void AllianceRemove(const u8* guid);
void AllianceLeave(const u8* guid);
void AllianceClear();
bool AllianceSetIndex(const u8* guid, u32 guildIndex);
void AllianceZeroIndexes();
// The guild list.
void ListAdd(const ListEntry& entry);
void ListEnd(u32 total, u32 value);

}  // namespace GuildClient
