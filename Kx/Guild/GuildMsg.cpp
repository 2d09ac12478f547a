// The guild client's server messages (0x115..0x133). Every handler answers 1; a message that
// names a guild index without a record is logged and ignored.
#include <cstring>
#include <iterator>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Kx/Chat/ChatModules.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Guild/GuildInt.h"
#include "Net/Msg/MsgReader.h"

using namespace GuildClient;

namespace {

// Turns server messages into changes of the shared Context and into UI broadcasts. A table maps
// each message id to a handler, which reads the fields in wire order through a CMsgReader and
// changes the context directly or through the table operations of GuildTables.cpp; broadcasts come
// from either place. A guild's record has to arrive before the join and before the single-value
// changes that name the guild by index. A member change comes in parts: 0x128, 0x12a, 0x12b and
// 0x12c collect in one pending update, and 0x129 applies it to the member it names.
constexpr u32 CHANNEL_ANNOUNCEMENT = 10;
constexpr TextId TEXT_ANNOUNCEMENT = 532;

// The record of a guild index as the message names it (index 0 names none).
Guild* Named(u32 index, u32 msgId) {
    // The bounds test comes before the slot is read, and a slot inside the vector can still be
    // null, since growing for a high index leaves gaps. Index 0 gives null, so an own index of 0
    // (no guild) never equals an index that passed this lookup.
    Context* c = Ctx();
    Guild* g = index && index < c->guilds.size() ? c->guilds[index].get() : nullptr;
    if (!g)
        LogMsg(2, "Guild message %#x for guild index %u without a record: ignored", msgId, index);
    return g;
}

void Guid(CMsgReader& r, u8* out) {
    memcpy(out, r.Block(GUILD_GUID_BYTES), GUILD_GUID_BYTES);
}

// Each value is widened to u32, although the tables give the sixth two bytes and the others one.
// GUILD_CAPE_VALUES has to match the seven fields of CAPE there, or the fields read after the cape
// shift.
void Cape(CMsgReader& r, u32* cape) {
    for (u32 i = 0; i < GUILD_CAPE_VALUES; ++i)
        cape[i] = r.U32();
}

void CopyOwnName() {
    StrCopy(Ctx()->ownName, ChatModules().missionGetCharName(), GUILD_MEMBER_NAME_UNITS);
}

// 0x118 and 0x130: the own guild is left.
void LeaveGuild(bool full) {
    // Guild records and the guild list stay. The own index is zeroed first, so listeners of the
    // broadcast inside AllianceClear already see no own guild.
    Context* c = Ctx();
    c->ownIndex = 0;
    memset(c->ownGuid, 0, GUILD_GUID_BYTES);
    c->hall = GUILD_DEFAULT_HALL;
    c->announcement[0] = 0;
    c->author[0] = 0;
    c->rank = 0;
    AllianceClear();
    EventClear();
    MemberClear();
    // 0x130 also drops the counter and the invitations; 0x118 keeps both and refreshes the own
    // name instead.
    if (full) {
        c->counter = 0;
        InviteClear();
    } else {
        CopyOwnName();
    }
    // Sent last, so a listener that reads the context finds members, events and alliance already
    // empty.
    Broadcast(UI_MSG_GUILD_CLEARED, {});
}

// Keeps the alliance entry even when the guild's record has not come yet, so it does not go
// through Named. Bit 1 of a record's flags marks a guild found in the alliance; if the record
// comes later, RecordMsg sets the bit and the entry's index through AllianceSetIndex, so both
// orders work.
u32 AllianceAdded(const void* msg, void*) {  // 0x115
    CMsgReader r(msg);
    const u32 index = r.U32();
    u8 guid[GUILD_GUID_BYTES];
    Guid(r, guid);
    const u32 relation = r.U32();
    const u32 value = r.U32();
    // A relation of 2 ends the pending invitations of kind 0, each with its own removal broadcast.
    if (relation == 2)
        InviteRemoveKind(0, true);
    AllianceAdd(index, guid, value, relation);
    if (Guild* g = index && index < Ctx()->guilds.size() ? Ctx()->guilds[index].get() : nullptr)
        g->flags |= 1;
    else
        LogMsg(2, "Guild: %d Rank: %d", (int)index, (int)relation);
    return 1;
}

u32 AllianceLeft(const void* msg, void*) {  // 0x116
    CMsgReader r(msg);
    u8 guid[GUILD_GUID_BYTES];
    Guid(r, guid);
    // The record is looked up by guid since this message carries no index; without a record only
    // the alliance entry is affected.
    if (Guild* g = GuildByGuid(guid))
        g->flags &= ~1u;
    AllianceLeave(guid);
    return 1;
}

// Needs the guild's record (0x11f or 0x120) first: without one the join is logged and dropped, and
// the own index, guid and rank stay as they were.
u32 Joined(const void* msg, void*) {  // 0x117
    CMsgReader r(msg);
    const u32 index = r.U32();
    u8 guid[GUILD_GUID_BYTES];
    Guid(r, guid);
    const u32 rank = r.U32();
    const Guild* g = Named(index, 0x117);
    if (!g)
        return 1;
    Context* c = Ctx();
    c->ownIndex = index;
    memcpy(c->ownGuid, guid, GUILD_GUID_BYTES);
    c->rank = rank;
    InviteRemoveKind(2, false);
    CopyOwnName();
    // Builds the own alliance entry from the record at this index, which the check above has shown
    // to be present.
    AllianceSetOwn(index);
    // Name and tag travel as pointers into the stored record. A later record for the same index
    // overwrites the text, so a receiver that wants to keep it must copy it.
    Broadcast(UI_MSG_GUILD_JOINED, {(uintptr_t)g->name, (uintptr_t)g->tag, g->cape[0], g->cape[1], g->cape[2],
                                    g->cape[3], g->cape[4], g->cape[5], g->cape[6]});
    return 1;
}

u32 Left(const void*, void*) {  // 0x118
    LeaveGuild(false);
    return 1;
}

u32 ListEntryMsg(const void* msg, void*) {  // 0x119
    CMsgReader r(msg);
    ListEntry e;
    e.key = r.U32();
    e.value = r.U32();
    e.kind = r.U32();
    e.valueB = r.U32();
    r.Text(GUILD_NAME_UNITS, e.name, GUILD_NAME_UNITS);
    r.Text(GUILD_TAG_UNITS, e.tag, GUILD_TAG_UNITS);
    Cape(r, e.cape);
    ListAdd(e);
    return 1;
}

u32 ListEndMsg(const void* msg, void*) {  // 0x11a
    CMsgReader r(msg);
    // Read into a variable first, because C++ does not fix the order in which two reads in one
    // argument list would run.
    const u32 total = r.U32();
    ListEnd(total, r.U32());
    return 1;
}

u32 FlagMsg(const void*, void*) {  // 0x11b
    Ctx()->flag = 1;
    Broadcast(UI_MSG_GUILD_FLAG, {});
    return 1;
}

u32 RankMsg(const void* msg, void*) {  // 0x11c
    CMsgReader r(msg);
    Ctx()->rank = r.U32();
    Broadcast(UI_MSG_GUILD_RANK, {Ctx()->rank});
    return 1;
}

u32 ValueD(const void* msg, void*) {  // 0x11d
    CMsgReader r(msg);
    const u32 index = r.U32(), value = r.U32();
    if (Guild* g = Named(index, 0x11d)) {
        g->valueD = value;
        // Listeners hear only of the own guild's value; for other guilds it is stored silently.
        if (index == Ctx()->ownIndex)
            Broadcast(UI_MSG_GUILD_VALUE_D, {value});
    }
    return 1;
}

u32 EventMsg(const void* msg, void*) {  // 0x11e
    CMsgReader r(msg);
    const u32 type = r.U32();
    char16_t text[GUILD_TEXT_UNITS];
    r.Text(GUILD_TEXT_UNITS, text, GUILD_TEXT_UNITS);
    EventAdd(type, text);
    return 1;
}

// 0x11f (short) and 0x120 (full): a guild's record at its index.
u32 RecordMsg(const void* msg, void*) {
    // Two ids share this handler, so the id is taken from the first four bytes of the message.
    u32 id;
    memcpy(&id, msg, 4);
    const bool full = id == 0x120;
    CMsgReader r(msg);
    const u32 index = r.U32();
    u8 guid[GUILD_GUID_BYTES];
    Guid(r, guid);
    char16_t name[GUILD_NAME_UNITS], tag[GUILD_TAG_UNITS];
    r.Text(GUILD_NAME_UNITS, name, GUILD_NAME_UNITS);
    r.Text(GUILD_TAG_UNITS, tag, GUILD_TAG_UNITS);
    const u32 level = r.U32();
    // A full record has this extra field between level and cape, and three more between points and
    // flags. They have to be read in place, as skipping one would shift the reads after it.
    const u32 valueC = full ? r.U32() : GUILD_UNKNOWN_VALUE_C;
    u32 cape[GUILD_CAPE_VALUES];
    Cape(r, cape);
    const u32 faction = r.U32(), points = r.U32();
    u32 valueD = 0, valueB = 0, valueA = 0;
    if (full) {
        valueD = r.U32();
        valueB = r.U32();
        valueA = r.U32();
    }
    const u32 msgFlags = r.U32();
    if (!index) {
        LogMsg(2, "Guild record %#x for guild index 0: ignored", id);
        return 1;
    }
    Context* c = Ctx();
    // The table grows to fit: index 5 on an empty table gives six slots, with 0 to 4 null. The
    // index has two bytes on the wire, so index + 1 cannot overflow. Growing moves only the owning
    // pointers, so Guild addresses given out earlier stay valid.
    if (c->guilds.size() <= index)
        c->guilds.resize(index + 1);
    Guild* g = c->guilds[index].get();
    if (!g) {
        c->guilds[index] = std::make_unique<Guild>();
        g = c->guilds[index].get();
    } else if (!SameGuid(g->guid, guid)) {
        // Another guild has taken over this index. A short record does not carry these values, so
        // without the reset the new guild would show those of the old one.
        g->flags = 0;
        g->valueA = 0;
        g->valueB = 0;
        g->valueC = GUILD_UNKNOWN_VALUE_C;
    }
    memcpy(g->guid, guid, GUILD_GUID_BYTES);
    g->index = index;
    g->level = level;
    g->faction = faction;
    g->factionPoints = points;
    g->valueD = 0;
    memcpy(g->cape, cape, sizeof(cape));
    StrCopy(g->name, name, GUILD_NAME_UNITS);
    StrCopy(g->tag, tag, GUILD_TAG_UNITS);
    if (full) {
        g->valueA = valueA;
        g->valueB = valueB;
        g->valueC = valueC;
        g->valueD = valueD;
        // Assigned, not added, so bits from earlier records vanish and are rebuilt below. A full
        // record with message flags 3 for an allied guild ends as 2 + 4 + 8 + 1 = 15; a short one
        // with message flags 1, outside the alliance and on a record of flags 2, ends as 6.
        g->flags = 2;
    }
    if (msgFlags & 1)
        g->flags |= 4;
    if (msgFlags & 2) {
        g->flags |= 8;
        c->markedIndex = index;
    }
    // Also gives the alliance entry its current index. The own entry counts as a match, so the own
    // guild gets the bit too.
    if (AllianceSetIndex(guid, index))
        g->flags |= 1;
    Broadcast(full ? UI_MSG_GUILD_FULL_RECORD : UI_MSG_GUILD_SHORT_RECORD, {index, (uintptr_t)g});
    return 1;
}

u32 FactionMsg(const void* msg, void*) {  // 0x121
    CMsgReader r(msg);
    const u32 index = r.U32(), faction = r.U32(), points = r.U32();
    if (Guild* g = Named(index, 0x121)) {
        g->faction = faction;
        g->factionPoints = points;
        if (index == Ctx()->ownIndex)
            Broadcast(UI_MSG_GUILD_FACTION, {faction, points});
    }
    return 1;
}

u32 InviteMsg(const void* msg, void*) {  // 0x122
    CMsgReader r(msg);
    Invite inv;
    Guid(r, inv.guid);
    r.Text(GUILD_NAME_UNITS, inv.guildName, GUILD_NAME_UNITS);
    r.Text(GUILD_TAG_UNITS, inv.tag, GUILD_TAG_UNITS);
    r.Text(GUILD_MEMBER_NAME_UNITS, inv.senderName, GUILD_MEMBER_NAME_UNITS);
    inv.value1 = r.U32();
    inv.value2 = r.U32();
    inv.kind = r.U32();
    InviteAdd(inv);
    return 1;
}

u32 InviteGone(const void* msg, void*) {  // 0x123
    CMsgReader r(msg);
    u8 guid[GUILD_GUID_BYTES];
    Guid(r, guid);
    // InviteFind answers 0 when nothing matches, and 0 is never a used index, so an unknown
    // invitation changes nothing.
    InviteRemove(InviteFind(guid, r.U32()));
    return 1;
}

u32 ValueA(const void* msg, void*) {  // 0x124
    CMsgReader r(msg);
    const u32 index = r.U32(), value = r.U32();
    if (Guild* g = Named(index, 0x124)) {
        g->valueA = value;
        if (index == Ctx()->ownIndex)
            Broadcast(UI_MSG_GUILD_VALUE_A, {value});
    }
    return 1;
}

u32 LevelMsg(const void* msg, void*) {  // 0x125
    CMsgReader r(msg);
    const u32 index = r.U32(), level = r.U32();
    if (Guild* g = Named(index, 0x125)) {
        g->level = level;
        // Goes out for any guild with a record, so it carries the index, unlike the value messages
        // that are broadcast for the own guild alone.
        Broadcast(UI_MSG_GUILD_LEVEL, {index, level});
    }
    return 1;
}

u32 MemberMsg(const void* msg, void*) {  // 0x126
    CMsgReader r(msg);
    Member m;
    r.Text(GUILD_MEMBER_NAME_UNITS, m.name, GUILD_MEMBER_NAME_UNITS);
    r.Text(GUILD_MEMBER_NAME_UNITS, m.secondName, GUILD_MEMBER_NAME_UNITS);
    r.Text(GUILD_MEMBER_NAME_UNITS, m.thirdName, GUILD_MEMBER_NAME_UNITS);
    r.Text(GUILD_TEXT_UNITS, m.text, GUILD_TEXT_UNITS);
    // Still has to be read, to bring the reader to valueA.
    r.U32();  // not used
    m.valueA = r.U32();
    m.valueB = r.U32();
    m.valueC = r.U32();
    m.rank = r.U32();
    MemberAdd(m);
    return 1;
}

u32 MemberGone(const void* msg, void*) {  // 0x127
    CMsgReader r(msg);
    char16_t name[GUILD_MEMBER_NAME_UNITS];
    r.Text(GUILD_MEMBER_NAME_UNITS, name, GUILD_MEMBER_NAME_UNITS);
    MemberRemove(name);
    return 1;
}

// Returns the one pending update, created by the first part that arrives. It holds no member name;
// 0x129 supplies that, so the parts for one member must come before its 0x129 and not mix with
// those of another.
MemberUpdate* Update() {
    Context* c = Ctx();
    if (!c->update)
        c->update = std::make_unique<MemberUpdate>();
    return c->update.get();
}

u32 UpdateName(const void* msg, void*) {  // 0x128
    CMsgReader r(msg);
    MemberUpdate* u = Update();
    r.Text(GUILD_MEMBER_NAME_UNITS, u->secondName, GUILD_MEMBER_NAME_UNITS);
    u->flags |= 1;
    return 1;
}

u32 UpdateApply(const void* msg, void*) {  // 0x129
    CMsgReader r(msg);
    char16_t name[GUILD_MEMBER_NAME_UNITS];
    r.Text(GUILD_MEMBER_NAME_UNITS, name, GUILD_MEMBER_NAME_UNITS);
    MemberApplyUpdate(name);
    return 1;
}

u32 UpdateText(const void* msg, void*) {  // 0x12a
    CMsgReader r(msg);
    r.U32();  // not used
    MemberUpdate* u = Update();
    r.Text(GUILD_TEXT_UNITS, u->text, GUILD_TEXT_UNITS);
    u->flags |= 2;
    return 1;
}

u32 UpdateValues(const void* msg, void*) {  // 0x12b
    CMsgReader r(msg);
    MemberUpdate* u = Update();
    u->valueA = r.U32();
    u->valueC = r.U32();
    u->flags |= 4;
    return 1;
}

u32 UpdateRank(const void* msg, void*) {  // 0x12c
    CMsgReader r(msg);
    const u32 rank = r.U32();
    // Checked before Update() is called, so a bad rank neither creates a pending update nor marks
    // the rank as set, and other parts still apply. MemberApplyUpdate relies on this, as it
    // indexes rankCount with the pending rank unchecked.
    if (rank >= GUILD_RANKS) {
        LogMsg(2, "Guild member rank %u left out", rank);
        return 1;
    }
    MemberUpdate* u = Update();
    u->rank = rank;
    u->flags |= 8;
    return 1;
}

u32 HallMsg(const void* msg, void*) {  // 0x12d
    CMsgReader r(msg);
    Ctx()->hall = r.U32();
    Broadcast(UI_MSG_GUILD_HALL, {Ctx()->hall});
    return 1;
}

u32 AnnouncementMsg(const void* msg, void*) {  // 0x12e
    CMsgReader r(msg);
    Context* c = Ctx();
    r.Text(GUILD_ANNOUNCEMENT_UNITS, c->announcement, GUILD_ANNOUNCEMENT_UNITS);
    r.Text(GUILD_MEMBER_NAME_UNITS, c->author, GUILD_MEMBER_NAME_UNITS);
    // Both texts are already stored, so an empty announcement replaces the old one without a chat
    // line.
    if (c->announcement[0]) {
        const std::u16string author = CommCliLiteral(c->author, GUILD_MEMBER_NAME_UNITS);
        const std::u16string text = CommCliLiteral(c->announcement, GUILD_ANNOUNCEMENT_UNITS);
        CommCliPostText(CHANNEL_ANNOUNCEMENT, TextEncode(TEXT_ANNOUNCEMENT, TEXT_PARAM_LITERAL1, author.c_str(),
                                                         TEXT_PARAM_LITERAL1 + 1, text.c_str(), 0u));
    }
    // With an empty announcement the second word points at it as well, so listeners get an empty
    // author whatever name the context holds.
    Broadcast(UI_MSG_GUILD_ANNOUNCEMENT,
              {(uintptr_t)c->announcement, (uintptr_t)(c->announcement[0] ? c->author : c->announcement)});
    return 1;
}

u32 ValueB(const void* msg, void*) {  // 0x12f
    CMsgReader r(msg);
    const u32 index = r.U32(), value = r.U32();
    if (Guild* g = Named(index, 0x12f)) {
        g->valueB = value;
        if (index == Ctx()->ownIndex)
            Broadcast(UI_MSG_GUILD_VALUE_B, {value});
    }
    return 1;
}

u32 Reset(const void*, void*) {  // 0x130
    LeaveGuild(true);
    return 1;
}

u32 Result(const void* msg, void*) {  // 0x131
    CMsgReader r(msg);
    const u32 transaction = r.U32();
    Broadcast(UI_MSG_GUILD_RESULT, {transaction, r.U32()});
    return 1;
}

u32 Counter(const void* msg, void*) {  // 0x132
    CMsgReader r(msg);
    const u32 value = r.U32();
    Context* c = Ctx();
    // Only grows, except that 0 resets it: from 5, a message of 3 leaves 5, one of 8 gives 8 and
    // one of 0 gives 0.
    c->counter = value ? (value > c->counter ? value : c->counter) : 0;
    return 1;
}

u32 Message133(const void*, void*) {
    Broadcast(UI_MSG_GUILD_MESSAGE_133, {});
    return 1;
}

// The ids have to agree with the reply descriptors in GuildMsgTables.cpp, so a new message needs
// an entry in both places.
const ProtoHandler s_handlers[] = {
    {0x115, AllianceAdded}, {0x116, AllianceLeft},    {0x117, Joined},      {0x118, Left},
    {0x119, ListEntryMsg},  {0x11a, ListEndMsg},      {0x11b, FlagMsg},     {0x11c, RankMsg},
    {0x11d, ValueD},        {0x11e, EventMsg},        {0x11f, RecordMsg},   {0x120, RecordMsg},
    {0x121, FactionMsg},    {0x122, InviteMsg},       {0x123, InviteGone},  {0x124, ValueA},
    {0x125, LevelMsg},      {0x126, MemberMsg},       {0x127, MemberGone},  {0x128, UpdateName},
    {0x129, UpdateApply},   {0x12a, UpdateText},      {0x12b, UpdateValues}, {0x12c, UpdateRank},
    {0x12d, HallMsg},       {0x12e, AnnouncementMsg}, {0x12f, ValueB},      {0x130, Reset},
    {0x131, Result},        {0x132, Counter},         {0x133, Message133},
};

}  // namespace

// The count is written unconditionally, so the pointer must not be null. The array is static and
// stays valid for the whole run.
const ProtoHandler* GuildCliGetHandlers(u32* count) {
    *count = (u32)std::size(s_handlers);
    return s_handlers;
}
