// The party client: what the game server tells the player about parties on the current map
// (the own party and every other one described, with players, henchmen, heroes and attached
// agents), the invitations the own party has received and sent, the party battle guide's
// battle table, the membership lock, the party listing, the party search, and the party
// requests with their local checks. The party, formation and search windows and the HUD read
// it through the getters and follow it through UI messages.
//
// Parties are addressed by index: 0 is the own party, any other value the party stored under
// that id. In every UI payload the own party is reported as 0.
//
// Its state lives in the event thread's property context (PROP_SLOT_PARTY).
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Proto/Proto.h"

constexpr u32 PARTY_HENCHMAN_NAME_UNITS = 20;
constexpr u32 PARTY_BATTLE_NAME_UNITS = 32;
constexpr u32 PARTY_BATTLE_SLOTS = 20;       // a table of this many slots takes no more entries
constexpr u32 PARTY_LISTING_MAX = 16;        // values and records of the party listing
constexpr u32 PARTY_TEXT_UNITS = 122;        // the server's texts
constexpr u32 PARTY_INVITE_NAME_UNITS = 20;  // request 0xa0's name, terminator included
constexpr u32 PARTY_JOIN_TEXT_UNITS = 64;    // request 0xa3's text, terminator included
constexpr u32 PARTY_SEARCH_TEXT_UNITS = 32;  // request 0xa9's text, terminator included
constexpr u32 PARTY_SEARCH_NAME1_UNITS = 32;
constexpr u32 PARTY_SEARCH_NAME2_UNITS = 20;
constexpr u32 PARTY_MAX_ID = 0xFFFF;  // party ids travel in 16 bits
constexpr u32 PARTY_NOTICES = 8;      // the battle notices of messages 0x1e3, 0x1e4

// Result codes of the party requests (the server sends others).
enum : u32 {
    PARTY_RESULT_NONE = 0,      // nothing sent and nothing said (a request that does not apply)
    PARTY_RESULT_BUSY = 2,      // another request of the kind is pending
    PARTY_RESULT_NOT_NOW = 43,  // not possible in the current state
    PARTY_RESULT_LEADER_ONLY = 56,
    PARTY_RESULT_SENT = 81,
    PARTY_RESULT_CODES = 81,  // codes 0..80 have a text
};

// The state flags.
enum : u32 {
    PARTY_FLAG_BATTLE_PENDING = 0x1,  // request 0x97 or 0x98 waits
    PARTY_FLAG_A2_PENDING = 0x2,      // request 0xa2 waits
    PARTY_FLAG_JOIN_PENDING = 0x4,    // a join request (0xa3..0xa6) waits
    PARTY_FLAG_3 = 0x8,
    PARTY_FLAG_4 = 0x10,
    PARTY_FLAG_5 = 0x20,
    PARTY_FLAG_ENTERED = 0x40,  // the own party is entered for battle
    PARTY_FLAG_LEADER = 0x80,   // the player leads the own party
    PARTY_FLAG_8 = 0x100,
    PARTY_FLAGS_PENDING = PARTY_FLAG_BATTLE_PENDING | PARTY_FLAG_A2_PENDING | PARTY_FLAG_JOIN_PENDING,
};

// A player's state bits (set and cleared by the server).
enum : u32 {
    PARTY_PLAYER_BIT0 = 0x1,
    PARTY_PLAYER_BIT1 = 0x2,
    PARTY_PLAYER_BIT2 = 0x4,
};

enum : u32 {
    PARTY_MEMBER_PLAYER = 0,
    PARTY_MEMBER_AGENT = 1,
};

namespace PartyClient {

struct Player {
    u32 playerId;
    u32 value;  // PartyCliSetPlayerValue
    u32 state;  // PARTY_PLAYER_BIT*
};

struct Henchman {
    u32 agentId;
    char16_t name[PARTY_HENCHMAN_NAME_UNITS];
    u32 valueA;
    u32 valueB;
};

struct Hero {
    u32 agentId;
    u32 ownerId;  // a player id
    u32 valueA;
    u32 zero[2];
    u32 valueB;
};

struct Member {
    u32 index;
    u32 kind;  // PARTY_MEMBER_*
    u32 id;    // player id or agent id
};

struct Battle {
    u32 slot;
    u32 type;
    char16_t name[PARTY_BATTLE_NAME_UNITS];
    u32 value;
    u32 value8;
    u32 eventId;  // a tournament of the mission client when non-zero
};

struct Listing {
    u32 valueCount;
    u32 values[PARTY_LISTING_MAX];
    u32 recordCount;
    u32 records[PARTY_LISTING_MAX][3];
};

// A party search entry; f1..f13 are the fields of server message 0x1dc.
struct SearchEntry {
    u32 index;  // f1
    u32 f6, f7, f2, f3, f4, f5;
    char16_t name1[PARTY_SEARCH_NAME1_UNITS];  // f8
    char16_t name2[PARTY_SEARCH_NAME2_UNITS];  // f9
    u32 f10, f11, f12, f13;
};

}  // namespace PartyClient

// ---- Getters (0 or none when the party does not exist or the index is past the end) ----

u32 PartyCliGetPartyId();
u32 PartyCliGetPlayerCount(u32 party);
const PartyClient::Player* PartyCliGetPlayer(u32 party, u32 index);
bool PartyCliFindPlayer(u32 party, u32 playerId, u32* index);
u32 PartyCliGetHenchmanCount(u32 party);
const PartyClient::Henchman* PartyCliGetHenchman(u32 party, u32 index);
bool PartyCliFindHenchman(u32 party, u32 agentId, u32* index);
u32 PartyCliGetHeroCount(u32 party);
const PartyClient::Hero* PartyCliGetHero(u32 party, u32 index);
bool PartyCliFindHero(u32 party, u32 agentId, u32* owner);
u32 PartyCliGetAttachedCount(u32 party);
const u32* PartyCliGetAttached(u32 party, u32 index);
// Members: each player followed by its heroes, then the henchmen, then the attached agents.
const PartyClient::Member* PartyCliGetMember(u32 party, u32 index);
const PartyClient::Member* PartyCliFindMemberByAgent(u32 party, u32 agentId);
const PartyClient::Member* PartyCliFindMemberByPlayer(u32 party, u32 playerId);
u32 PartyCliGetPartyValue(u32 party);
// State bit 1 of a player of the party (the player is ready); 1 when the party does not exist, 0
// for a player not in it.
u32 PartyCliGetPlayerFlag1(u32 party, u32 playerId);
// The own party's player at position n from the newest of those with a non-zero value.
const PartyClient::Player* PartyCliGetRecentPlayer(u32 n);
void PartyCliGetIncomingInvites(std::vector<u32>* ids);
void PartyCliGetOutgoingInvites(std::vector<u32>* ids);
bool PartyCliIsInvitedPlayer(u32 playerId);
const PartyClient::Battle* PartyCliGetBattle(u32 slot);
// The next shown battle from *position (past it after the call); null at the end.
const PartyClient::Battle* PartyCliEnumBattles(u32* position);
u32 PartyCliGetFlags();
bool PartyCliIsFlag4();
bool PartyCliIsFlag6();
bool PartyCliIsFlag7();
bool PartyCliIsFlag8();
bool PartyCliIsMembershipLocked();
bool PartyCliHasMode();
bool PartyCliIsModeBusy();
// The party listing (null until it has arrived).
const PartyClient::Listing* PartyCliGetListing();

// ---- Client-side changes ----

// The character client's player value (its server message 0x34), for the own party's players.
void PartyCliSetPlayerValue(u32 playerId, u32 value);
// The character client's agents registered with a party; an index past PARTY_MAX_ID is refused.
void PartyCliAttachAgent(u32 party, u32 agentId);
void PartyCliDetachAgent(u32 party, u32 agentId);
// Releases every party, the battle table, the search entries and the listing; clears all
// state (a map change). The search's own index and its two sets stay.
void PartyCliReset();

// ---- Requests ----
// Each answers PARTY_RESULT_SENT when sent, a refusal code when refused here (its text posted
// to the chat and a UI message broadcast), or PARTY_RESULT_NONE when it does not apply (nothing
// sent, nothing said). Those that need the own party assert it: the windows call them only
// inside a party.

u32 PartyCliBattleEnter();                                  // 0x97
u32 PartyCliBattleLeave();                                  // 0x98
u32 PartyCliRequestListing();                               // 0x99
u32 PartyCliSetFlag4(u32 value);                            // 0x9a
u32 PartyCliAcceptInvite(u32 partyId);                      // 0x9b
u32 PartyCliCancelInvite(u32 partyId);                      // 0x9c
u32 PartyCliDeclineInvite(u32 partyId);                     // 0x9d
u32 PartyCliInviteAgent(u32 agentId);                       // 0x9e
u32 PartyCliInvitePlayer(u32 playerId);                     // 0x9f
u32 PartyCliInviteByName(const char16_t* name);             // 0xa0
u32 PartyCliLeave();                                        // 0xa1
u32 PartyCliSendA2();                                       // 0xa2: the party status line's button
u32 PartyCliJoinBattle(u32 slot, const char16_t* text);     // 0xa3
u32 PartyCliJoinBattleByEvent(u32 eventId);                 // 0xa3
u32 PartyCliJoinSpecial(u32 value);                         // 0xa4
u32 PartyCliJoinOther(u32 a, u32 b, u32 c);                 // 0xa5 (0xa4 when a is 877)
u32 PartyCliSendA6();                                       // 0xa6; no window sends it yet
u32 PartyCliKickHenchman(u32 agentId);                      // 0xa7
u32 PartyCliKickPlayer(u32 playerId);                       // 0xa8
u32 PartyCliSendAE(u32 value);                              // 0xae; the party window's ready menu (1 ready)
u32 PartyCliTravelByKey(const u8 key[16], u32 value);       // 0xaf
u32 PartyCliTravel(u32 mapId, u32 a, u32 b, u32 c, u32 d);  // 0xb0
u32 PartyCliTravelKind2(u32 value);                         // 0xb1
// The game window's join when it needs the party: kind 0 by key, 1 to the map (territory and
// language as their low bytes: -3 any territory, -1 any language), 2 to the last outpost; each
// with the from-message flag.
u32 PartyCliTravelJoin(u32 kind, const u32 key[4], u32 mapId, i32 territory, u32 district, i32 language,
                       u32 fromMessage);

// The coded text of a result code (a code without a text of its own reads as code 43).
const char16_t* PartyCliResultText(u32 code);
// The coded text of a battle notice (below PARTY_NOTICES).
const char16_t* PartyCliNoticeText(u32 notice);

// ---- The party search ----

const PartyClient::SearchEntry* PartyCliSearchGet(u32 index);
// The next existing entry from *position (past it after the call); null at the end.
const PartyClient::SearchEntry* PartyCliSearchEnum(u32* position);
u32 PartyCliSearchGetOwnIndex();
bool PartyCliSearchHasOutgoing(u32 index);
bool PartyCliSearchHasIncoming(u32 index);
u32 PartyCliSearchPost(u32 value, const char16_t* text, u32 index);  // 0xa9, leader only
u32 PartyCliSearchSendAA();                                          // 0xaa, leader only
u32 PartyCliSearchSendAB(u32 index);                                 // 0xab, an entry at the index
u32 PartyCliSearchSendAC(u32 index);                                 // 0xac, an entry at the index
u32 PartyCliSearchSendAD(u32 value);                                 // 0xad, with an own entry

// ---- Wiring ----

// What the party client needs of modules built apart from it; the program fills it at start-up
// (Kx/Main/MainWireClients.cpp), tests give their fakes. A null member gives the answer beside it.
struct PartyModuleProcs {
    // The mission client: the current map (877: none), a tournament by event id (false: none;
    // else whether it has a challenge code), the tournaments' refresh (nothing).
    u32 (*missionGetMapId)();
    bool (*missionFindTournament)(u32 eventId, bool* hasChallengeCode);
    void (*missionRefreshTournaments)();
    // The character client: a player's agent (0: none).
    u32 (*playerGetAgent)(u32 playerId);
    // Agent views: one agent's view, every character's view (nothing).
    void (*avRefreshAgent)(u32 agentId);
    void (*avRefreshAllCharacters)();
};
void PartySetModuleProcs(const PartyModuleProcs* procs);

// The handlers of the family's server messages (Kx/Party/PartyMsgTables.h).
const ProtoHandler* PartyCliGetHandlers(u32* count);
// The tables' own consistency (tests and the fuzzer): false with a description.
bool PartyCliCheckInvariants(std::string* fault);
