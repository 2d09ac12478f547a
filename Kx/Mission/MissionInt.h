// The mission client's context and what its parts share.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/Hash.h"

#include "Kx/Mission/Mission.h"

namespace MissionClient {

// What a map change asked for: kept for a retry, for the redirect record and for a change that
// waits for the connection's answer.
struct JoinParams {
    u32 gameType = 0;
    u32 mapId = MISSION_NO_MAP;
    u32 special = 0;
    NetAddress address{};
    u32 value = 0;
    u32 guildValue = 0;
    u32 flag = 0;
};

enum : u32 {
    JOIN_NONE = 0,
    JOIN_ENTER = 1,
    JOIN_BY_KEY = 2,
    JOIN_REDIRECT = 3,
};

// The last join request to the authentication server, by kind.
struct JoinRequest {
    u32 kind = JOIN_NONE;
    u32 gameType = 0;
    u32 mapId = 0;
    u8 key[MISSION_KEY_BYTES] = {};
    i32 territory = -3;
    u32 district = 0;
    i32 language = -1;
    u32 enterFlag = 0;  // MissionCliRequestEnter's flag, passed on by the join answer
};

struct Manifest {
    u32 phase = MISSION_MANIFEST_PHASE_NONE;
    std::vector<u8> buffers[2];  // phase 0: composite ids, phase 1: file ids
    bool dropped = false;        // the streams passed their limit: the completion is ignored
    u32 type = MISSION_MANIFEST_TYPES;
    u32 mission = MISSION_NO_MAP;
    u32 value = 0;
    std::vector<u32> skillFiles;    // files of a game map's manifest that are skill files
    std::vector<u32> skillFileSet;  // sorted; collected at the context's first connection
};

// The per-mission progress store (archive file 5).
struct Progress {
    enum : u32 { DIRTY = 0x2, LOADED = 0x4 };
    u32 values[MISSION_MAPS] = {};
    u8 mask[MISSION_MASK_BYTES] = {};
    u64 stamp = 0;
    u32 flags = 0;
    std::deque<u32> queue;  // missions waiting for their manifests
};

struct Clock {
    u32 limit;    // ms, 0: none
    u32 time;     // the start while running, the time gone while paused (ms)
    u32 flags;    // 0x1 and 0x2 the server's, 0x4 running
    std::u16string caption;
};

struct FeatList {
    std::vector<std::unique_ptr<MissionFeatEntry>> entries;  // by index
    bool complete = false;
    u32 completedMs = 0;
};

struct ObserveTable {
    std::vector<std::unique_ptr<MissionObserveGame>> live, pending;
    bool asked = false;
    u32 lastRequestMs = 0;
};

struct Objective {
    std::u16string title, text;
    i32 value = 0;
    f32 rate = 0, progress = 0;
    u32 x = 0, y = 0;
};

struct Stage {
    u32 stampMs = 0;
    u32 state = 0;
    std::vector<std::unique_ptr<MissionBracketEntry>> entries;
};

struct Tournament : MissionTournament {
    CHashLink link;
    std::vector<std::unique_ptr<Stage>> stages;
};
using TournamentTable = THashTable<Tournament>;

struct TournamentTables {
    TournamentTables();
    ~TournamentTables();
    TournamentTable a, b;
    TournamentTable* current;  // what readers see
    TournamentTable* pending;  // what messages write; another table while a batch runs
    std::vector<MissionParticipant> participants;
    std::vector<std::unique_ptr<MissionBracketEntry>> pendingEntries;
    bool noticeShown = false;
};

struct ScoreEntry {
    u32 flags = 0, limit = 0;
    std::u16string text1, text2;
    u32 b = 0, c = 0, d = 0, e = 0;
    u32 timer = 0;  // the start while running, the time gone while stopped (ms)
};

struct TeamAccount {
    u32 a, b;
    std::u16string name;
};

struct TeamGuild {
    u32 emblem[7];
    u32 a, b;
    std::u16string name, tag;
};

struct Team {
    u32 party = 0, token = 0, flags = 0, colour = 0, d = 0;
    std::u16string name;
    std::unique_ptr<TeamAccount> account;
    std::unique_ptr<TeamGuild> guild;
};

struct Teams {
    std::vector<std::unique_ptr<Team>> byParty;  // by the server's party id
    std::vector<Team*> order;                    // in the order they came
};

struct Context {
    TournamentTables tournaments;
    std::unique_ptr<Clock> clock;
    std::map<std::string, u32> namedInts;
    std::map<std::string, std::u16string> namedTexts;
    std::map<std::string, u32> namedSettings;  // the second integer table (MsCliGetNamedValue)
    std::unordered_map<u32, FeatList> feats;
    ObserveTable observe;
    std::unique_ptr<Objective> objectives[MISSION_OBJECTIVES];
    std::vector<u32> objectiveOrder;
    std::vector<std::unique_ptr<ScoreEntry>> scores;
    Teams teams;
    u8 charKey[MISSION_KEY_BYTES] = {};
    char16_t charName[MISSION_NAME_UNITS + 1] = {};
    char16_t accountName[MISSION_ACCOUNT_UNITS + 1] = {};
    u32 eventParam = 0;
    Manifest download;
    u32 gameFlags = 0;
    JoinParams pendingJoin;
    JoinParams deferredJoin;
    JoinRequest join;
    i32 district = -1;
    u32 language = MISSION_LANGUAGE_NONE;
    u32 mapId = MISSION_NO_MAP;
    u32 lastMapId = MISSION_NO_MAP;
    u32 map = MISSION_MAP_NONE;
    u32 lastMap = MISSION_MAP_NONE;
    std::u16string eventText;
    u32 playerFlags = 0;
    u32 playerId = 0;
    Progress progress;
    i64 serverTimeOffset = 0;
    u32 teamGroupId = 0;
};

Context* Ctx();
const MissionModuleProcs& Procs();
// The constant record's word of a map; 0 for a map past the tables.
u32 MapWord(u32 mapId, u32 word);
// Sends a request on the game connection (logged and dropped without one).
bool Send(std::initializer_list<uintptr_t> slots);
void Broadcast(u32 msg, std::initializer_list<uintptr_t> words);
// The language report, run when both the connection's answer and the instance arrived.
void SelfReport();

// The handlers of each part of the family.
extern const ProtoHandler CLOCK_HANDLERS[];
extern const u32 CLOCK_HANDLER_COUNT;
extern const ProtoHandler FEAT_HANDLERS[];
extern const u32 FEAT_HANDLER_COUNT;
extern const ProtoHandler OBSERVE_HANDLERS[];
extern const u32 OBSERVE_HANDLER_COUNT;
extern const ProtoHandler TOURNAMENT_HANDLERS[];
extern const u32 TOURNAMENT_HANDLER_COUNT;
extern const ProtoHandler SCORE_HANDLERS[];
extern const u32 SCORE_HANDLER_COUNT;
extern const ProtoHandler TEAM_HANDLERS[];
extern const u32 TEAM_HANDLER_COUNT;
void TournamentsReset();
void TeamsReset();

// MissionJoin.cpp: the map change (the same map, the load screen, the connection).
void BeginMapChange(const JoinParams& params, u32 trackDownloads);
void RedirectMission(u32 gameType, u32 mapId, i32 territory, u32 district, i32 language);
void OnErrorRedirect(u32 mapId);
// The map load broadcast of 0x194 (request flag set) and 0x1a3.
void MapLoad(u32 mapFileId, f32 x, f32 y, u32 facing, u32 a, bool request);

// MissionRedirect.cpp: the redirect record and its timer.
void RedirectWrite();
void RedirectStartTimer();
void RedirectStopTimer();

// MissionManifest.cpp.
void ManifestSelectPhase(u32 phase);
void ManifestAppend(u32 bytes, const u8* data);
void ManifestComplete(u32 type, u32 mission, u32 value);
void ProgressEntries(u32 count, const u32* missions, const u32* values);
void ProgressNext();
// The mission mask cleared and stamped now (the account's language values changed).
void ProgressClearMask();
void CollectSkillFiles();

}  // namespace MissionClient
