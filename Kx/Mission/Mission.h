// The mission client: where the player is. It keeps the map instance the game server placed the
// character in (the map, its kind, district and language, the local player's id and flags), the
// joins that move the player from one instance to the next and the game connection's hooks, the
// redirect record that lets a restarted client return, and the file manifests that the server
// sends before a map is entered, with the per-mission progress store.
//
// Its state lives in the event thread's property context (PROP_SLOT_MISSION); every function
// reads the calling thread's context, made on first use in the default context.
#pragma once

#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Mission/MissionMap.h"
#include "Net/Proto/Proto.h"

constexpr u32 MISSION_NO_MAP = MISSION_MAPS;  // 877: no map
constexpr u32 MISSION_LANGUAGE_NONE = 18;
// The fireworks' archive files: their four textures, sky texture and sound.
constexpr u32 MISSION_FIREWORKS_FILES[6] = {0x01026D89, 0x01043F75, 0x010082F0, 0x01043F75, 0x01043F75, 0x01026D95};
constexpr u32 MISSION_GAME_TYPES = 17;  // no game type
constexpr u32 MISSION_MASK_BYTES = 112;
constexpr u32 MISSION_NAME_UNITS = 20;
constexpr u32 MISSION_ACCOUNT_UNITS = 64;
constexpr u32 MISSION_KEY_BYTES = 16;
constexpr u32 MISSION_ADDRESS_BYTES = 24;
static_assert(sizeof(NetAddress) == MISSION_ADDRESS_BYTES);

// playerFlags.
enum : u32 {
    MISSION_PLAYER_FLAG_1 = 0x1,
    MISSION_PLAYER_CONNECTED = 0x2,
    MISSION_PLAYER_PRIVILEGED = 0x4,
    MISSION_PLAYER_GAME_MASTER = 0x8,
    MISSION_PLAYER_OBSERVER = 0x10,
};

// gameFlags.
enum : u32 {
    MISSION_GAME_ENTERED_QUIET = 0x1,   // entered through 0x188: no language report, no redirect record
    MISSION_GAME_CANCEL_SENT = 0x2,     // the cancel of a running connection attempt went
    MISSION_GAME_JOIN_CANCEL_SENT = 0x4,
    MISSION_GAME_REDIRECT_TIMER = 0x8,
    MISSION_GAME_DEFERRED = 0x10,       // a map change waits for the connection's answer
    MISSION_GAME_CHANGING = 0x20,       // a map change is under way
    MISSION_GAME_ANSWERED = 0x40,       // the game connection answered (connected or closed)
    MISSION_GAME_INSTANCE = 0x80,       // the instance information arrived
    MISSION_GAME_JOIN_PENDING = 0x200,  // a join request to the authentication server waits
};

// Manifest types and the receiving phases.
constexpr u32 MISSION_MANIFEST_TYPES = 4;  // also "none"
constexpr u32 MISSION_MANIFEST_PHASE_NONE = 2;

// What the mission client needs of modules built apart from it: the other clients' hooks at a
// connect and a disconnect, the guild client's join values, the download manager, the composite
// models' files, the map and the agent views. The program fills the table at start
// (Kx/Main/MainWireClients.cpp); a member left null gives the answer written beside it.
struct MissionModuleProcs {
    // Connect hooks, in this order after the mission client's own: nothing.
    void (*accountOnConnect)();
    void (*guildClearOwnGuild)();
    // Disconnect hooks, in this order after the mission client's own: nothing.
    void (*accountReset)();
    void (*cinematicReset)();
    void (*commReset)();
    void (*partyReset)();
    void (*charMapReset)();
    void (*itemReset)();
    void (*guildMapReset)();
    void (*tradeReset)();
    // The guild client: its counter at a join (0); leaving every guild before a rejoin (nothing).
    u32 (*guildGetCounter)();
    void (*guildLeaveAll)();
    // The download manager: files asked (nothing), a completion callback on one of its two lists
    // and its removal, every download cancelled (nothing); its second tracking flag (false).
    void (*requestFiles)(u32 count, const u32* fileIds, u32 flags);
    void (*callWhenDone)(void (*fn)(), bool idleList);
    void (*removeCallback)(void (*fn)());
    void (*cancelAll)();
    bool (*isLoadingScreenActive)();
    // Composite models: the component files of every item composite, and of the listed
    // composites, appended to files (nothing).
    void (*compositeGetAllFiles)(TArray<u32>* files);
    void (*compositeGetManifestFiles)(u32 idCount, const u32* ids, TArray<u32>* files);
    // The world map: whether one is created (false); the environment's fade; the fireworks
    // override with its four textures, sky texture and sound (archive files) and its mode, and
    // its end (nothing).
    bool (*mapIsCreated)();
    void (*mapEnvFade)(u32 fromTag, u32 toTag, f32 seconds);
    void (*mapFireworksStart)(const u32 files[6], u32 mode);
    void (*mapFireworksStop)();
    // A server value for the agent views (nothing).
    void (*avApplyServerValue)(u32 value);
    // The party client: the own party's id (0); whether the party may enter a tournament now
    // (true) and whether it enters as a team, its player leading it (false).
    u32 (*partyGetPartyId)();
    bool (*partyTournamentReady)();
    bool (*partyTournamentTeam)();
};
// Null members take the answer written above; a null table restores every one.
void MissionSetModuleProcs(const MissionModuleProcs* procs);

// ---- State and instance ----
u32 MissionCliGetMap();
u32 MissionCliGetMapId();
u32 MissionCliGetLastMapId();
u32 MissionCliGetLastMap();
i32 MissionCliGetDistrict();
u32 MissionCliGetLanguage();
u32 MissionCliGetPlayerId();
u32 MissionCliGetPlayerFlag1();  // connected
u32 MissionCliGetPlayerFlag2();  // a privilege above the game master's
u32 MissionCliIsGameMaster();
u32 MissionCliIsObserver();
u32 MissionCliGetGameFlag();
u32 MissionCliGetGameFlags();
u32 MissionCliIsMapChanging();
// Words of the current map's constant record (0 without a map).
u32 MissionCliGetMapFlags();
u32 MissionCliGetMapRegion();
u32 MissionCliGetMapValue1();
u32 MissionCliIsMapKind5();
u32 MissionCliIsAccountType56();
u32 MissionCliTestMapRule();
const u8* MissionCliGetCharKey();
const char16_t* MissionCliGetCharName();
const char16_t* MissionCliGetAccountName();
void MissionCliSetCharKey(const u8 key[MISSION_KEY_BYTES]);
void MissionCliSetCharName(const char16_t* name);
void MissionCliSetAccountName(const char16_t* name);
// The server's FILETIME (the local one plus the offset the server gave).
u64 MissionCliGetServerTime();
u32 MissionCliGetTeamGroupId();
u32 MissionCliGetEventParam();
// The game type of a map (MISSION_GAME_TYPES when none, or when the map is not in the tables).
u32 MissionCliGetGameTypeOfMap(u32 mapId, u32 special);
// Whether a map is special for joins (region kind 2, 14 or 18).
bool MissionCliIsSpecialMap(u32 mapId);
// The region kind of any map (0 past the tables).
u32 MissionCliGetRegionOfMap(u32 mapId);
// Clears the instance (the second disconnect hook); account-wide values survive.
void MissionCliReset();

// ---- Requests ----
void MissionCliSendValue93(u32 value);
void MissionCliSendValue94(u32 value);
void MissionCliSendCharCreate(const char16_t* name, u32 appearance);

// ---- Joins and the game connection ----
void MissionCliStartup();
void MissionCliShutdown();
void MissionCliRequestEnter(u32 flag);
void MissionCliRequestJoinByKey(u32 gameType, const u8 key[MISSION_KEY_BYTES]);
void MissionCliRequestJoinByMap(u32 gameType, u32 mapId, i32 territory, u32 district, i32 language);
void MissionCliRetryJoin();
bool MissionCliRejoinFromRecord();
void MissionCliCancelJoin();
void MissionCliLeaveGame();
void MissionCliGetJoinAddress(NetAddress* out);
bool MissionCliRedirectRecordMatches(const u8 key[MISSION_KEY_BYTES]);
// The valid record's address (false and zeros without one).
bool MissionCliGetRedirectAddress(NetAddress* out);
void MissionCliDeleteRedirectRecord();
// The application messages of the game connection (event 35's handler).
void MissionCliOnAppMessage(u32 kind, const void* data, u32 bytes);

// ---- Manifests and progress ----
// The first disconnect hook: an active manifest cancelled, the progress store saved and let go.
void MissionCliManifestReset();
// The manifest under way: type (MISSION_MANIFEST_TYPES when none), mission and value.
void MissionCliGetManifest(u32* type, u32* mission, u32* value);
// The progress store's value and mask bit of a mission (loaded first when needed).
u32 MissionCliGetProgressValue(u32 mission);
bool MissionCliGetProgressBit(u32 mission);

// ---- Clock, feats, named values, observable games, objectives ----
constexpr u32 MISSION_FEAT_NAMES = 8;
constexpr u32 MISSION_OBSERVE_TEAMS = 2;
constexpr u32 MISSION_OBJECTIVES = 32;

struct MissionFeatEntry {
    u32 a, b, c, index, value;
    std::u16string text;  // coded
    u32 nameCount;
    std::u16string names[MISSION_FEAT_NAMES];
};

struct MissionObserveTeam {
    u32 second, bit0, bit1;
    u8 bytes[5];
    u32 word, last;
    std::u16string name;
};

struct MissionObserveGame {
    u32 key, a, b, c, d, e;
    u32 teamCount;
    MissionObserveTeam teams[MISSION_OBSERVE_TEAMS];
};

struct MissionObjective {
    u32 id;
    const char16_t* title;  // coded, null when empty
    const char16_t* text;
    i32 value;
    f32 rate, progress;  // progress per second, progress 0..1
    u32 x, y;
};

// 0 (and 0) without a clock; else 1 and the time left when it has a limit, the time gone
// otherwise (ms).
u32 MissionCliGetClock(u32* out);
const MissionFeatEntry* MissionCliFeatGet(u32 a, u32 c, u32 index);
void MissionCliFeatRequest(u32 a, u32 c);
// The integer the server set by the name (its second table), or the default.
u32 MsCliGetNamedValue(const char* name, u32 fallback);
u32 MissionCliObserveGetCount();
const MissionObserveGame* MissionCliObserveGetByIndex(u32 index);
const MissionObserveGame* MissionCliObserveFind(u32 key);
void MissionCliObserveGame(u32 key);
void MissionCliObserveRequestList();
u32 MissionCliGetObjective(u32 id, MissionObjective* out);
void MissionCliAdvanceObjectives(f32 seconds);

// ---- Tournaments ----
struct MissionTournament {
    u32 id, requirement, nameText, f3;
    i32 offset;  // local seconds minus the server's at arrival
    u32 f5, f6, start, f8, f9, param1, f11, param2;
    u32 f13[5];
    u32 f18, f19, f20, f21, kind;
};

struct MissionParticipant {
    u32 id, a, b;
    std::u16string name;
};

struct MissionBracketEntry {
    u32 a;
    std::u16string name, tag;
    i32 seed;
    u32 bytesA[4], wordsA[2], bytesB[4], wordsB[2], values[3], last;
    u32 position;  // from 1
};

const MissionTournament* MissionCliGetTournament(u32 id);
// The tournaments in id order: *iterator counts those walked (0 to start); null at the end.
const MissionTournament* MissionCliNextTournament(u32* iterator);
u32 MissionCliGetTournamentCount();
u32 MissionCliGetParticipantValue(u32 tournament);
const MissionBracketEntry* MissionCliGetBracketEntry(u32 tournament, u32 stage, u32 index);
u32 MissionCliGetBracketCount(u32 tournament, u32 stage);
void MissionCliRequestBracket(u32 tournament, u32 stage);
void MissionCliUpdateTournamentNotice();

// ---- Scores and teams ----
enum : u32 {
    MISSION_TEAM_ACCOUNT = 0x1,
    MISSION_TEAM_GUILD = 0x2,
    MISSION_TEAM_EMBLEM = 0x4,
};
u32 MissionCliGetScoreTime(u32 index);
// Team queries: a game instance must run.
const char16_t* MissionCliTeamGetName(u32 party);
u32 MissionCliTeamGetColor(u32 party);
u32 MissionCliTeamGetValueA(u32 party);
u32 MissionCliTeamGetValueB(u32 party);
const u32* MissionCliTeamGetEmblem(u32 party);
u32 MissionCliTeamGetD(u32 party);
u32 MissionCliGetTeamCount();
u32 MissionCliFindGame(u32 token, u32 n);
void MissionCliListTeamTokens(std::vector<u32>* out);
u32 MissionCliValidateTeam(u32 token);

// The handlers of the family's server messages (Kx/Mission/MissionMsgTables.h).
const ProtoHandler* MissionCliGetHandlers(u32* count);
