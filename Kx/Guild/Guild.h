// The guild client: the player's own guild and rank and every guild record the game server
// reports (names, tags, capes, levels, factions and values, by the server's guild index), with
// the own guild's alliance, members, invitations, events, announcement and a guild list.
// Guild windows read it through the queries below and ask for changes through transactions
// that check the own rank first; every change broadcasts a UI message.
//
// Its state lives in the event thread's property context (PROP_SLOT_GUILD).
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Proto/Proto.h"

constexpr u32 GUILD_RANKS = 6;
constexpr u32 GUILD_INVITE_KINDS = 3;
constexpr u32 GUILD_DEFAULT_HALL = 877;
constexpr u32 GUILD_CAPE_VALUES = 7;
constexpr u32 GUILD_GUID_BYTES = 16;
constexpr u32 GUILD_NAME_UNITS = 32;
constexpr u32 GUILD_TAG_UNITS = 6;  // 5 and the terminator
constexpr u32 GUILD_MEMBER_NAME_UNITS = 20;
constexpr u32 GUILD_TEXT_UNITS = 64;
constexpr u32 GUILD_ANNOUNCEMENT_UNITS = 256;
constexpr u32 GUILD_CAPE_LEVEL = 20;
constexpr u32 GUILD_HALL_LEVEL = 40;
constexpr u32 GUILD_NO_FACTION = 4;
constexpr u32 GUILD_UNKNOWN_VALUE_C = 7;
constexpr u32 GUILD_RESULT_NO_INVITE = 17;
constexpr u32 GUILD_RESULT_RANK = 25;

namespace GuildClient {

struct Guild {
    u8 guid[GUILD_GUID_BYTES] = {};
    u32 index = 0;
    u32 valueA = 0;
    u32 level = 0;
    char16_t name[GUILD_NAME_UNITS] = {};
    u32 valueB = 0;
    u32 faction = GUILD_NO_FACTION;
    u32 factionPoints = 0;
    u32 valueD = 0;
    char16_t tag[GUILD_TAG_UNITS] = {};
    u32 flags = 0;  // 1 alliance member, 2 full record, 4 mark, 8 marked index
    u32 cape[GUILD_CAPE_VALUES] = {};
    u32 valueC = GUILD_UNKNOWN_VALUE_C;
};

struct Member {
    char16_t name[GUILD_MEMBER_NAME_UNITS] = {};
    char16_t secondName[GUILD_MEMBER_NAME_UNITS] = {};  // the current character's
    char16_t thirdName[GUILD_MEMBER_NAME_UNITS] = {};
    char16_t text[GUILD_TEXT_UNITS] = {};
    u32 valueA = 0;      // offline minutes
    u32 valuesTime = 0;  // TimeGetMs when value A and C arrived
    u32 valueB = 0;
    u32 rank = 0;
    u32 valueC = 0;  // online state, 0 offline
    u32 index = 0;
};

struct Invite {
    char16_t guildName[GUILD_NAME_UNITS] = {};
    char16_t tag[GUILD_TAG_UNITS] = {};
    char16_t senderName[GUILD_NAME_UNITS] = {};
    u32 value2 = 0;
    u32 time = 0;
    u32 value1 = 0;
    u32 index = 0;
    u32 kind = 0;
    u8 guid[GUILD_GUID_BYTES] = {};
};

struct Event {
    u32 type = 0;
    char16_t text[GUILD_TEXT_UNITS] = {};
    u32 index = 0;
};

struct AllianceEntry {
    u32 guildIndex = 0;
    u32 value = 0;
    u32 relation = 0;  // 3 the leading guild
    u8 guid[GUILD_GUID_BYTES] = {};
};

struct ListEntry {
    u32 value = 0;
    u32 kind = 0;
    u32 valueB = 0;
    char16_t name[GUILD_NAME_UNITS] = {};
    char16_t tag[GUILD_TAG_UNITS] = {};
    u32 cape[GUILD_CAPE_VALUES] = {};
    u32 key = 0;
};

}  // namespace GuildClient

// ---- Queries (guild index 0: the own guild) ----
const char16_t* GuildCliGetName(u32 guildIndex);
const char16_t* GuildCliGetTag(u32 guildIndex);
u32 GuildCliGetLevel(u32 guildIndex);
const u32* GuildCliGetCape(u32 guildIndex);  // null below level 20
u32 GuildCliGetFaction(u32 guildIndex, u32* points);
u32 GuildCliGetValueA(u32 guildIndex);
u32 GuildCliGetValueB(u32 guildIndex);
u32 GuildCliGetValueC(u32 guildIndex);
u32 GuildCliGetValueD(u32 guildIndex);
bool GuildCliIsAllianceMember(u32 guildIndex);
bool GuildCliHasMark(u32 guildIndex);
// The relation word of the guild's alliance entry (the own entry for 0; 3 the leading guild), 0
// when it has none.
u32 GuildCliGetEntryValue(u32 guildIndex);
u32 GuildCliGetOwnRecord();
const u8* GuildCliGetOwnInfo();
u32 GuildCliGetValue();  // the own rank
u32 GuildCliGetCounter();
const char16_t* GuildCliGetOwnName();
u32 GuildCliGetHall();
const char16_t* GuildCliGetAnnouncement();
const char16_t* GuildCliGetAnnouncementAuthor();
u32 GuildCliGetFlag();
u32 GuildCliGetMarkedIndex();
// Whether the server has sent the guild data (the ready flag of GuildCliGetFlag), the own
// guild's index (0 without a guild) and the own rank as the rank checks read it (1 to 5 in a
// guild, 0 before the server gave one).
bool GuildCliIsReady();
u32 GuildCliGetOwnGuildId();
u32 GuildCliGetOwnRank();

// Members, invitations, events, alliance and the guild list.
const char16_t* GuildCliEnumMembers(u32* index);
const GuildClient::Member* GuildCliGetMember(u32 index);
u32 GuildCliCountMembers();  // ranks 3, 4 and 5
const GuildClient::Invite* GuildCliGetInvite(u32 index);
const u8* GuildCliGetInviteGuid(u32 index);
u32 GuildCliGetInviteCount(u32 kind);
const GuildClient::Invite* GuildCliEnumInvites(u32* index);
const GuildClient::Event* GuildCliGetEvent(u32 index);
u32 GuildCliGetAllianceLeader();
bool GuildCliIsAllianceLeader();
void GuildCliGetAllianceFaction(const GuildClient::AllianceEntry* entry, u32* faction, u32* points);
const u8* GuildCliGetAllianceGuid(const GuildClient::AllianceEntry* entry);
u32 GuildCliGetAllianceRelation(const GuildClient::AllianceEntry* entry);
const GuildClient::AllianceEntry* GuildCliAllianceNext(const GuildClient::AllianceEntry* entry);
const GuildClient::ListEntry* GuildCliGetListEntry(u32 key);
u32 GuildCliGetListValue();

// ---- Resets ----
void GuildCliReset();
void GuildCliLeaveAll();
void GuildCliMapReset();
void GuildCliClearOwnGuild();

// ---- Transactions: a rank too low answers UI_MSG_GUILD_RESULT {transaction, 25} and sends
// nothing; an unknown invitation answers 17. Each is named by its request id; the comment says
// what the guild window asks with it (Kx/Ui/Social/Guild/GuildTransaction.cpp) ----
void GuildCliSendB2(u32 transaction, const char16_t* name);  // demote the member
void GuildCliSendB3(u32 transaction, const char16_t* name);  // hand the guild over to the member
// Invite: kind 0 a guild to the alliance, 1 a guest, 2 a member.
void GuildCliSendB4(u32 transaction, const char16_t* guildName, u32 kind);
void GuildCliSendB5(u32 transaction, u32 inviteIndex);       // accept the invitation
void GuildCliSendB6(u32 transaction, u32 inviteIndex);       // decline the invitation
void GuildCliSendB7(u32 transaction, const char16_t* name);  // remove the guest
void GuildCliSendB8(u32 transaction, u32 value);             // remove the guild from the alliance
void GuildCliSendB9(u32 transaction, const char16_t* name);  // kick the member
void GuildCliSendBA(u32 transaction);                        // leave the guild, or disband it
void GuildCliSendBB(u32 transaction);                        // leave the alliance
void GuildCliSendBC(u32 transaction, const char16_t* name);  // promote the member
void GuildCliSendBD(u32 transaction, const char16_t* text);  // set the announcement
// Cancel an invitation: kind 0 to the alliance, 2 to membership.
void GuildCliSendBE(u32 transaction, const char16_t* guildName, u32 kind);

// The handlers of the family's server messages (Kx/Guild/GuildMsgTables.h).
const ProtoHandler* GuildCliGetHandlers(u32* count);

// The tables' own consistency (tests and the fuzzer): false with a description.
bool GuildCliCheckInvariants(std::string* fault);
