// The character client: the client's copy of what the game server tells about characters
// (players, monster classes, challenges, markers, statistics, titles, bit sets, accumulated
// notices and the map's exploration), kept in slot 11 of the calling thread's property context
// and filled by the character messages of the game channel (Kx/Char/CharMsgTables.h). Windows
// read it through the queries below; its changes go out as the UI messages of
// Kx/Char/CharUiMsg.h.
#pragma once

#include <limits>

#include "Base/Rtl/Types.h"
#include "Net/Proto/Proto.h"

constexpr u32 CHAR_STATS = 15;
constexpr u32 CHAR_STATS_VIS = 8;
constexpr u32 CHAR_CLASS_BASE_MASK = 0xF0000000;
constexpr u32 CHAR_CLASS_MONSTER_BASE = 0x20000000;
constexpr u32 CHAR_CLASS_PLAYER_BASE = 0x30000000;
constexpr u32 CHAR_CLIENT_FLAG_SYNTH = 2;
constexpr u32 CHAR_STATUS_DEAD = 0x10;
constexpr u32 CHAR_SKILL_HOTKEYS = 8;
constexpr u32 CHAR_ATTRIBS = 51;
constexpr u32 CHAR_PROFESSIONS = 11;
constexpr u32 KX_AGENTDEF_CHAR = 1;
constexpr u32 MISSION_MAP_OUTPOST = 0;
constexpr u32 MISSION_MAP_GAME = 1;

// A location: no location is x = y = +infinity, plane 0.
struct CharCliLocation {
    f32 x, y;
    u32 plane;
    u32 zero;
};
inline CharCliLocation CharCliLocationNone() {
    return {std::numeric_limits<f32>::infinity(), std::numeric_limits<f32>::infinity(), 0, 0};
}

// ---- The neighbours the character client calls (Kx/Main/MainWire.cpp); a null member does
// what an empty module would: nothing, or an answer of 0. ------------------------------------
struct CharCliProcs {
    // Download: files by number with download flags.
    u32 (*requestFiles)(u32 count, const u32* fileIds, u32 flags);
    // The mission client: the player id of this client, the kind of map (1 a game map).
    u32 (*missionGetPlayerId)();
    u32 (*missionGetMap)();
    // Runs a procedure once the agent views have ended their frame; null runs it at once.
    void (*runDeferred)(void (*proc)());
    // Models: loads the model of an archive file ahead of its first use.
    void (*modelPreload)(u32 fileId);
};
void CharCliSetProcs(const CharCliProcs* procs);

// The handlers of the character family's server messages, for GcRowsSetHandlers.
const ProtoHandler* CharCliGetHandlers(u32* count);

// ---- Context ----------------------------------------------------------------------------
// Empties what a map holds (the mission client's map change); challenges done, map exploration,
// mission and account bits, tagged texts and the fourth counter survive it.
void CharCliMapReset();

// ---- Challenges and markers --------------------------------------------------------------
struct CharCliQuestInfo {
    const char16_t* name;
    const char16_t* second;
    u32 flags;
};
struct CharCliQuestDesc {
    const char16_t* desc1;
    const char16_t* desc2;
    const char16_t* third;
    u32 value;
};
struct CharCliMarkerInfo {
    u32 id;
    CharCliLocation location;
    u32 value1, value2, value3;
    const char16_t* text;
};
u32 CharCliQuestEnum(u32* index);  // 0xFFFFFFFF at the end
// False (and zeros) for an unknown challenge.
bool CharCliQuestGetInfo(u32 id, CharCliQuestInfo* out);
bool CharCliQuestGetDesc(u32 id, CharCliQuestDesc* out);
bool CharCliQuestGetActive(u32* id, CharCliLocation* location, u32* mapId);
const u32* CharCliQuestGetDoneBits(u32* words);
// Requests about challenges: a challenge the client does not hold is not asked about (0).
u32 CharCliQuestSetActive(u32 id);
void CharCliQuestClearActive();
u32 CharCliQuestLogRequest(u32 id);
u32 CharCliQuestChallengeRequest(u32 id);
bool CharCliMarkerEnum(u32* index, CharCliMarkerInfo* out);
bool CharCliGetMarker(u32 markerId, CharCliMarkerInfo* out);

// ---- Map exploration ---------------------------------------------------------------------
// The bitmap (rows of x bits from bit 0 of each word upward), its words and its sides.
const u32* CharCliGetMapInfo(u32* words);
void CharCliGetMapDims(u32* x, u32* y);
bool CharCliMapIsExplored(u32 x, u32 y);

// ---- Statistics, counters, words --------------------------------------------------------
u32 CharCliGetStat(u32 stat);  // the confirmed value; 0 for a stat past the last
u32 CharCliGetStatVis(u32 bit);
u32 CharCliGetStatVisMask();
u32 CharCliGetCounterA();
u32 CharCliGetCounterB();
u32 CharCliGetCounterC();
u32 CharCliGetCounterD();
u32 CharCliCompareStats13();
u32 CharCliGetWord6f();
u32 CharCliGetWord7b();
const char16_t* CharCliGetControlledName();  // null when unset
u32 CharCliGetEffectTarget();
u32 CharCliGetPairA();
u32 CharCliGetPairB();
u32 CharCliGetTeamToken();
void CharCliGetTrackedLocation(CharCliLocation* out);
// The confirmation of statistic changes that message 0xed defers.
void CharCliStatConfirm();

// ---- Account name record -----------------------------------------------------------------
struct CharCliAcctName {
    const char16_t* name;
    u32 values[6];
};
bool CharCliGetAcctNameData(CharCliAcctName* out);

// ---- Titles and tagged texts -------------------------------------------------------------
i32 CharCliTitleEnum(u32* index);  // -1 when none is left
u32 CharCliTitleGetValue(u32 index);
const char16_t* CharCliTitleGetTextA(u32 index);  // null past the table
const char16_t* CharCliTitleGetTextB(u32 index);
const char16_t* CharCliTaggedTextGetText(u32 index, u32* flags, u32* number);  // null when none

// ---- Bit sets and key values -------------------------------------------------------------
u32 CharCliGetMapBitsA(u32 bit);
u32 CharCliGetMapBitsB(u32 bit);
const u32* CharCliGetMissionSet(u32 set, u32* words);  // 0 A1, 1 A2, 2 B1, 3 B2, 4 the fifth
const u32* CharCliGetAccountBits(u32* words);
u32 CharCliKeyValueGet(u32 key);

// ---- Players and monster classes --------------------------------------------------------
// Player ids and monster classes past the deployment's limit answer as absent records.
u32 CharCliPlayerFindByName(const char16_t* name);
u32 CharCliPlayerGetAgent(u32 playerId);
const char16_t* CharCliPlayerGetName(u32 playerId);  // null for an id with no record
const char16_t* CharCliPlayerGetText(u32 playerId);  // null for an id with no record
u32 CharCliPlayerGetValue(u32 playerId);
// The record's description block (eight words) from its character id; null when none.
const u32* CharCliCharGetRecord(u32 charId);
const char16_t* CharCliMonsterClassGetName(u32 index);
u32 CharCliMonsterClassGetComposites(u32 index, const u32** ids);

// ---- Dialogs -------------------------------------------------------------------------------
u32 CharCliDialogOptionEnum(u32* index);  // 0xFFFFFFFF at the end
bool CharCliDialogOptionGet(u32 id, const char16_t** text, u32* flags);
bool CharCliDialogTextEnum(u32* index, const char16_t** text, u32* value);

// ---- Client character objects -------------------------------------------------------------
// The character agents' client objects (made by the agent engine's factory of definition
// KX_AGENTDEF_CHAR, registered with the context): the controlled character's agent, 0 when none.
u32 CharCliGetControlledAgent();
u32 CharCliCharGetStatus(u32 agent);  // 0 for an agent without object
// Stops the controlled character: its client control released, the UI told.
void CharCliControlledStop();

// ---- Skills and the skill bar -------------------------------------------------------------
// Hot keys 0..7 of the bars the server loaded; an agent without bar answers 0.
void CharCliSkillBarGet(u32 agent, u32 hotKey, u32* skill, u32* copy);
u32 CharCliSkillBarGetAdrenaline(u32 agent, u32 hotKey);
u32 CharCliSkillBarIsDisabled(u32 agent, u32 hotKey);
u32 CharCliSkillBarIsPending(u32 agent, u32 hotKey);
u32 CharCliSkillBarIsActive(u32 agent, u32 hotKey);
// Remaining recharge in ms: 0 none, 0x7FFFFFFF without end, 1 once ended but not cleared.
u32 CharCliSkillBarGetRecharge(u32 agent, u32 hotKey);
// The player's requests: each checks what it can here and does nothing when it may not.
void CharCliSkillUse(u32 agent, u32 hotKey, u32 target, u32 flag);
void CharCliSkillBarSet(u32 agent, u32 hotKey, u32 skill, u32 copy);
void CharCliSkillBarSetAll(u32 agent, u32 count, const u32* skills);
void CharCliSkillBarSwap(u32 agent, u32 hotKey1, u32 hotKey2);
void CharCliSkillOrder(u32 agent, u32 hotKey, u32 target);
void CharCliSkillOrderCancel(u32 agent, u32 hotKey);
// The deferred show of gained adrenaline, one run per gain.
void CharCliSkillAdrenalineShow();
// The owned skills: copies of a skill (0 when not owned), and their walk from *cursor (start 0).
u32 CharCliSkillGetLearned(u32 skill);
u32 CharCliSkillInventoryEnum(u32* cursor, u32* skill, u32* copies);

// ---- Buffs --------------------------------------------------------------------------------
struct CharCliBuffSource {
    u32 skill, value, buffId, targetAgent;
};
struct CharCliBuffTarget {
    u32 skill, value, buffId, sourceAgent;
    f32 duration;  // seconds, 0 untimed
    u32 startTime;
};
// The index-th entry in buff-id order and *index + 1; false at the end or without buffs.
bool CharCliBuffSourceEnum(u32 agent, u32* index, CharCliBuffSource* out);
bool CharCliBuffTargetEnum(u32 agent, u32* index, CharCliBuffTarget* out);

// ---- Attributes and professions ------------------------------------------------------------
struct CharCliAttribEntry {
    u32 attribId;
    u32 baseValue;   // 0..12
    u32 value;       // effective rank
    u32 pointsLast;  // points returned by lowering
    u32 pointsNext;  // points of the next rank; 0xFFFFFFFF when it cannot be raised
};
bool CharCliAttribHasState(u32 agent);
// The calls below need the agent's attribute state (asserted).
const CharCliAttribEntry* CharCliGetAttrib(u32 agent, u32 attrib);
const CharCliAttribEntry* CharCliAttribEnum(u32 agent, u32* index);  // null at the end
i32 CharCliAttribGetPointsAvail(u32 agent);
u32 CharCliAttribGetPointsTotal(u32 agent);
void CharCliAttribRaise(u32 agent, u32 attrib);
void CharCliAttribLower(u32 agent, u32 attrib);
void CharCliAttribSetAll(u32 agent, u32 count, const u32* attribs, const u32* values);
u32 CharCliGetProfessionPrimary(u32 agent);    // 11 without entry
u32 CharCliGetProfessionSecondary(u32 agent);  // 11 without entry
u32 CharCliGetProfessionBits(u32 agent);
u32 CharCliHasProfession(u32 agent, u32 profession);

// ---- Heroes, pets and morale --------------------------------------------------------------
struct CharCliHeroActive {
    u32 hero;
    u32 agent;
    u32 inventoryId;
    u32 aiMode;
    CharCliLocation commandPoint;  // none when not ordered
    u32 commandTarget;
};
struct CharCliHeroData {
    u32 hero;
    u32 agent;  // 0 while not active
    u32 level;
    u32 data[5];
    u32 flags;  // 0x1 disabled
    u32 customLook;
    u32 lookModels[5];
    u32 lookData[5];
    char16_t name[20];
};
constexpr u32 CHAR_HERO_FLAG_DISABLED = 0x1;
// Null for a hero not in the pool or an agent that is no active hero.
const CharCliHeroData* CharCliHeroGetData(u32 hero);
const CharCliHeroActive* CharCliHeroFindActive(u32 agent);
u32 CharCliHeroCountActive();
u32 CharCliHeroIsDisabled(u32 hero);
struct CharCliPet {
    u32 agent, owner;
    const char16_t* name;
    u32 data1, data2, aiMode, target;
};
bool CharCliPetGet(u32 agent, CharCliPet* out);
u32 CharCliMoraleGet(u32 agent);  // 0 for an agent never reported
