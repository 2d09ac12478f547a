// The character client: the client's copy of what the game server tells about characters
// (players, monster classes, challenges, markers, statistics, titles, bit sets, accumulated
// notices and the map's exploration), kept in slot 11 of the calling thread's property context
// and filled by the character messages of the game channel (Kx/Char/CharMsgTables.h). Windows
// read it through the queries below; its changes go out as the UI messages of
// the table Kx/UiMsg/UiMsgIds.inc.
#pragma once

#include <limits>

#include "Base/Rtl/Types.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Mission/MissionMap.h"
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
constexpr u32 KX_AGENTDEF_CHAR = 1;

// A location: no location is x = y = +infinity, plane 0.
struct CharCliLocation {
    f32 x, y;
    u32 plane;
    u32 zero;
};
inline CharCliLocation CharCliLocationNone() {
    return {std::numeric_limits<f32>::infinity(), std::numeric_limits<f32>::infinity(), 0, 0};
}

// ---- The neighbours the character client calls (Kx/Main/MainWireClients.cpp); a null member does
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
    // The agent clock in ms, and one call per timer link on it: schedule (or move) the link's
    // call of onTimer at due; cancel takes it out. Without them the clock stands at 0 and
    // nothing falls due.
    u32 (*clockNow)();
    void (*timerSchedule)(void* link, u32 due, void (*onTimer)(void* link));
    void (*timerCancel)(void* link);
    // The world map's rectangle (x0, y0, x1, y1); false without a current map.
    bool (*mapGetRect)(f32 rect[4]);
    // The agent views: the focus on the controlled character after a control message, the
    // observer's focus on an agent or a marker, and the selection's manual target (0 none).
    void (*avSetFocusAgent)(u32 agent);
    void (*avObserveAgent)(u32 agent);
    void (*avObserveMarker)(u32 marker);
    void (*avSelectSetManual)(u32 agent);
    u32 (*avSelectGetManual)();
    // The party client: the agent of a player of the party.
    void (*partySetPlayerAgent)(u32 playerValue, u32 agent);
    // Preferences: the character's stored record from the server; the skill bar's reset.
    void (*prefApplyCharData)(u32 bytes, const void* data);
    void (*prefSkillBarReset)(u32 value);
    // Sound: a file played at a point (a handle, null when none), and its stop with a fade.
    void* (*sndPlay3d)(u32 fileId, const f32 position[3]);
    void (*sndStop)(void* sound, u32 fadeMs);
    void (*sndClose)(void* sound);
    // The world map: the ground's altitude under a location.
    f32 (*mapGetAltitude)(const CharCliLocation& at);
    // Items: the kind of an item (6 a bundle), 0 for an unknown one; its quantity (a transaction
    // leaves out counts that give whole stacks).
    u32 (*itemGetKind)(u32 item);
    u32 (*itemGetQuantity)(u32 item);
    // Friends: whether a player's name is on the ignore list.
    bool (*friendIsIgnored)(const char16_t* name);
    // The chat: a coded line posted on a chat channel.
    void (*commPostText)(u32 channel, const char16_t* codedText);
    // Items: the player's inventory (0 none), the item equipped in one of its slots (0 none),
    // and an item's look: its model file id, data byte and second model value (false unknown).
    u32 (*itemGetInventoryId)();
    u32 (*itemGetEquipped)(u32 inventoryId, u32 slot);
    bool (*itemGetLook)(u32 item, u32* fileId, u32* dataByte, u32* second);
    // Composite models: the first word of the current composite's appearance summary.
    u32 (*compositeGetLook)();
    // The party client: whether the player's own party holds a player, or an agent.
    bool (*partyHasPlayer)(u32 playerId);
    bool (*partyHasAgent)(u32 agent);
};
void CharCliSetProcs(const CharCliProcs* procs);

// The agent views that the server's messages hand values to (Kx/Main/MainWireAgents.cpp); a null
// member shows nothing. Gadget forms are the same calls with gadget set.
struct CharCliViewProcs {
    // A character agent's view made (with its player id for a player's character) when the agent
    // is made, destroyed when it goes; the view's record of the agent reset when the agent leaves.
    void (*charCreate)(u32 agent, u32 charId);
    void (*charCreatePlayer)(u32 agent, u32 charId, u32 playerId);
    void (*charDestroy)(u32 agent);
    void (*charDataReset)(u32 agent);
    void (*charSetAttackTiming)(u32 agent, f32 a, f32 b);
    void (*charSetShown)(u32 agent, u32 shown);
    void (*charSetTag)(u32 agent, u32 value);
    void (*charSetProfessions)(u32 agent, u32 primary, u32 secondary);
    void (*charPlaySound)(u32 agent, u32 fileId);
    // The composite rebuilt for the appearance or equipment value that changed (0 when the
    // server asks for it with message 0xbd).
    void (*charRebuildComposite)(u32 agent, u32 value);
    void (*charSetDisguise)(u32 agent, u32 charId);  // 0 clears it
    void (*queueProjectile)(u32 agent, bool gadget, const CharCliLocation& at, f32 value, u32 a, u32 b);
    void (*queueHold)(u32 agent, bool gadget, u32 a, u32 b);
    void (*startEffectAtPoint)(const CharCliLocation& at, u32 agent, u32 effect, u32 a, u32 b);
    // Mannequins 0..63: five words, five half-words and five bytes after the two values.
    void (*mannequinSet)(u32 index, u32 a, u32 b, const u32 words[5], const u32 halves[5], const u32 bytes[5]);
    void (*mannequinClear)(u32 index);
    void (*mannequinPlace)(u32 index, const f32 position[3], const f32 direction[2]);
    // An item shown in a view slot of the character (0 takes it off).
    void (*charSetEquip)(u32 agent, u32 slot, u32 item);
    // The queued actions a character's typed value 22 (or 28, an emote) plays, with the
    // parameters that types 23 to 27 gathered before it.
    void (*charQueueSequenceA)(u32 agent, u32 value, u32 param);
    void (*charQueueSequenceB)(u32 agent, u32 value, u32 param);
    void (*charQueueCheer)(u32 agent, u32 value, u32 param);
    void (*charQueueEmote)(u32 agent, u32 value, u32 param24, u32 param23);
    // What the other typed values show (their types in brackets; "source" is the agent that
    // sent the value, stats are 0 for the health bar, 1 for the energy bar).
    void (*charQueueStrikeBegin)(u32 agent);                         // 1
    void (*charQueueStrikeBeginAlt)(u32 agent);                      // 2
    void (*charQueueAttackStop)(u32 agent);                          // 3
    void (*charQueueAttack)(u32 agent, u32 source, u32 value);       // 4
    void (*charSetAura)(u32 agent, u32 aura, u32 on);                // 6 (on), 7 (off)
    void (*charQueueCameraShake)(u32 agent);                         // 9
    void (*charAttachMarker)(u32 agent, u32 marker);                 // 11
    void (*charDetachMarker)(u32 agent);                             // 12
    void (*charQueueCompositeNotify)(u32 agent);                     // 13
    void (*charSetLongAttack)(u32 agent);                            // 19
    void (*charStartEffectOnChar)(u32 agent, u32 source, u32 effect);  // 20; 21 from itself
    void (*charSetGlow)(u32 agent, u32 value);                       // 29
    void (*charSetDataWord)(u32 agent, u32 value);                   // 30
    void (*charSetDataWordNow)(u32 agent, u32 value);                // 31
    void (*charSetStatRate)(u32 agent, u32 stat, f32 rate);          // 32; floats 43, 44
    void (*charSetStatValue)(u32 agent, u32 stat, f32 fraction);     // 32; floats 33, 34
    void (*charKnockDown)(u32 agent, f32 value);                     // 35; float 63
    void (*charSetLevelNow)(u32 agent, u32 level);                   // 36
    void (*charSetLevel)(u32 agent, u32 level);                      // 37
    void (*charShowEngagement)(u32 agent, u32 source, u32 value);    // 38
    void (*charQueuePickUp)(u32 agent, u32 item);                    // 39
    void (*charSetStatMax)(u32 agent, u32 stat, u32 max);            // 41, 42
    void (*charQueueSkillStrike)(u32 agent);                         // 46
    void (*charQueueSkillStrikeAlt)(u32 agent);                      // 47
    void (*charQueueSkillAttackStop)(u32 agent);                     // 49
    void (*charQueueSkillAttack)(u32 agent, u32 source, u32 skill);  // 50
    void (*charShowNumber)(u32 agent, u32 kind, u32 value);          // 54
    void (*charQueueSkillRelease)(u32 agent);                        // 58
    void (*charQueueSkillCastStop)(u32 agent);                       // 59
    void (*charQueueSkillCast)(u32 agent, u32 source, u32 skill);    // 60
    void (*charSetTeamColor)(u32 agent, u32 value);                  // 65
    void (*charSetDataByte7)(u32 agent, u32 value);                  // 66
    // Float values: damage (16-18, kind 0-2) and stat changes (52, 53 on stat 0; 55, 56 on
    // stat 1; kind 0 or 1) with the word of type 10 that preceded them.
    void (*charApplyDamage)(u32 agent, u32 source, f32 value, u32 word10, u32 kind);
    void (*charApplyStatChange)(u32 agent, u32 source, u32 stat, f32 value, u32 word10, u32 kind);
    void (*charQueueSkillTime)(u32 agent, f32 value);                // 61
    void (*charAddEnergy)(u32 agent, u32 stat, f32 value);           // 62
    // The energy cap (message 0x9c) and the status word (0xef sets it, 0xf0 changes it).
    void (*charSetStatCap)(u32 agent, u32 stat, f32 value, f32 rate);
    void (*charSetStatus)(u32 agent, u32 status);
    void (*charChangeStatus)(u32 agent, u32 status);
    // The controlled character's statistic gains (message 0xed): stat 0 plain, stats 1, 3, 11
    // and 5 in colours 0 to 3.
    void (*charShowNumberText)(u32 agent, u32 value);
    void (*charShowColoredNumberText)(u32 agent, u32 color, u32 value);
};
void CharCliSetViewProcs(const CharCliViewProcs* procs);

// The handlers of the character family's server messages, for GcRowsSetHandlers.
const ProtoHandler* CharCliGetHandlers(u32* count);

// ---- Context ----------------------------------------------------------------------------
// The character slot's state of a property context: made with the agent engine's character
// definition registered, destroyed with everything it holds (its character objects, timer
// links and ambient sounds); a null context is ignored.
void* CharCliContextCreate();
void CharCliContextDestroy(void* context);
// Empties what a map holds (the mission client's map change); challenges done, map exploration,
// mission and account bits, tagged texts and the fourth counter survive it.
void CharCliMapReset();

// A gadget's dialog heard as the server's notice text is: {kind, text, b, c}.
void CharCliPostGadgetDialog(u32 kind, const char16_t* text, u32 b, u32 c);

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
// The same calls as the quest log names them: abandoning a quest (0x10), asking for its details
// (0x11) and reading them.
inline u32 CharCliQuestAbandon(u32 id) { return CharCliQuestLogRequest(id); }
inline u32 CharCliQuestRequestDetails(u32 id) { return CharCliQuestChallengeRequest(id); }
inline bool CharCliQuestGetDetails(u32 id, CharCliQuestDesc* out) { return CharCliQuestGetDesc(id, out); }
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
// A title the character has: its flags, points, current tier (a tagged text's index), the points
// that tier began at, the next tier and its points (-1 at the last), the rank scale, the lowest
// tier it is shown from, and its coded bar and tooltip formats. False past the table.
struct CharCliTitleRecord {
    u32 flags, points, tier, tierPoints, nextTier, nextTierPoints, rankScale, shownFrom;
    const char16_t* barFormat;
    const char16_t* tipFormat;
};
bool CharCliTitleGet(u32 index, CharCliTitleRecord* out);
// A title's tier, kept as the tagged text of its index: its flags (bit 0: the rank in tenths),
// its rank (0: none yet) and its coded name. False past the table.
struct CharCliTitleTrack {
    u32 flags, rank;
    const char16_t* name;
};
bool CharCliTitleTrackGet(u32 tier, CharCliTitleTrack* out);
// The coded text of a number: with bit 0 of the flag in its two-digit form (tens, then ones).
const char16_t* CharCliNumberText(u32 flag, u32 number);

// ---- Character data ------------------------------------------------------------------------
// Appearance field `slot` (< 8) of an appearance word: the value's bits in place, and read back.
u32 CharCliAppearancePack(u32 slot, u32 value);
u32 CharCliAppearanceUnpack(u32 slot, u32 word);
// The next skill after *cursor that the store offers for the chapter and profession: 1 with the
// skill (the cursor moved to it), 0 once the table ends.
u32 SkillEnumNext(u32 chapter, u32 profession, u32* cursor, u32* skill);

// ---- Bit sets and key values -------------------------------------------------------------
u32 CharCliGetMapBitsA(u32 bit);
u32 CharCliGetMapBitsB(u32 bit);
const u32* CharCliGetMissionSet(u32 set, u32* words);  // 0 A1, 1 A2, 2 B1, 3 B2, 4 the fifth
const u32* CharCliGetAccountBits(u32* words);
// The maps unlocked for the character: the fifth mission set, bit m (word m / 32, bit m % 32)
// for map m, each set by the server's message 0x98 (UI_MSG_MISSION_BIT_SET: a map was unlocked).
const u32* CharCliGetUnlockedMaps(u32* words);
u32 CharCliKeyValueGet(u32 key);

// ---- Players and monster classes --------------------------------------------------------
// Player ids and monster classes past the deployment's limit answer as absent records.
u32 CharCliPlayerFindByName(const char16_t* name);
u32 CharCliPlayerGetAgent(u32 playerId);
const char16_t* CharCliPlayerGetName(u32 playerId);  // null for an id with no record
const char16_t* CharCliPlayerGetText(u32 playerId);  // null for an id with no record
u32 CharCliPlayerGetValue(u32 playerId);
// The player's description block (eight words; word 4 the player flags), the table grown to
// hold the id; null for an id past the limit.
const u32* CharCliPlayerGetRecord(u32 playerId);
// The link list of the player's leader (player 0's for a player without one): its header
// {owner player id, value} and the ids of the players it holds. False for an id past the limit.
struct CharCliPlayerLinks {
    u32 owner, value;
    const u32* players;
    u32 count;
};
bool CharCliPlayerGetLinkList(u32 playerId, CharCliPlayerLinks* out);
// The record's description block (eight words) from its character id; null when none.
const u32* CharCliCharGetRecord(u32 charId);
const char16_t* CharCliMonsterClassGetName(u32 index);
u32 CharCliMonsterClassGetComposites(u32 index, const u32** ids);

// ---- Dialogs -------------------------------------------------------------------------------
u32 CharCliDialogOptionEnum(u32* index);  // 0xFFFFFFFF at the end
bool CharCliDialogOptionGet(u32 id, const char16_t** text, u32* flags);
// The dialog options are the map's mission objectives (flags: 0x01 bulleted, 0x02 completed);
// the quest log and the help guide read them under these names.
inline u32 CharCliObjectiveEnum(u32* index) { return CharCliDialogOptionEnum(index); }
inline bool CharCliObjectiveGetInfo(u32 id, const char16_t** text, u32* flags) { return CharCliDialogOptionGet(id, text, flags); }
bool CharCliDialogTextEnum(u32* index, const char16_t** text, u32* value);

// ---- Client character objects -------------------------------------------------------------
// The character agents' client objects (made by the agent engine's factory of definition
// KX_AGENTDEF_CHAR, registered with the context): the controlled character's agent, 0 when none.
u32 CharCliGetControlledAgent();
u32 CharCliCharGetStatus(u32 agent);  // 0 for an agent without object
// Stops the controlled character: its client control released, the UI told.
void CharCliControlledStop();

// ---- The controlled character's movement (nothing for a dead or missing one) ---------------
// Walks by keys: the step is the direction times the scale; the signs of the forward and
// sideways inputs give the move type. With send, the server hears the step.
void CharCliMoveKeys(const f32 dir[2], f32 scale, f32 forward, f32 sideways, u32 send);
// Walks to a point inside the map's rectangle along the map's route.
void CharCliMoveToPoint(const CharCliLocation& point);
// Turns by an input of -1..1 (0 ends the turn).
void CharCliTurn(f32 input);
// Reports the position to the server once it moved a unit or changed plane since the last.
void CharCliSyncPosition();
void CharCliSetMoveDirection(f32 x, f32 y);
void CharCliSetDirectionWalking(u32 on);
void CharCliGetMoveDirection(f32 dir[2]);
u32 CharCliIsMovementLocked();
// 1 when the controlled character began following an agent less than 2.5 s ago.
u32 CharCliWasRecentlyFollowing();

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
// The active heroes by agent and the pool by hero, each in ascending order: the record at the
// index (the index advanced past it), null at the end.
const CharCliHeroActive* CharCliHeroEnum(u32* index);
const CharCliHeroData* CharCliHeroPoolEnum(u32* index);
u32 CharCliHeroGetCount();
u32 CharCliHeroPoolGetCount();
// Null for a hero not in the pool or an agent that is no active hero.
const CharCliHeroData* CharCliHeroFind(u32 hero);
const CharCliHeroActive* CharCliHeroFindByAgent(u32 agent);
u32 CharCliHeroIsDisabled(u32 hero);
// The hero shows the player's look (the look value and the player's equipped items, costumes
// and name) or, with look 0, its own again.
void CharCliHeroSetLook(u32 hero, u32 look);
struct CharCliPet {
    u32 agent, owner;
    const char16_t* name;
    u32 data1, data2, aiMode, target;
};
bool CharCliPetGet(u32 agent, CharCliPet* out);
// The pets by agent in ascending order: the record at the index (the index advanced past it);
// false at the end.
bool CharCliPetEnum(u32* index, CharCliPet* out);
u32 CharCliPetEnumAgent(u32* index);  // 0 at the end
u32 CharCliMoraleGet(u32 agent);  // 0 for an agent never reported

// ---- The game's requests (nothing is sent when a check fails) -------------------------------
// Values marked 8 or 16 bits are cut to them; lists to 16 entries, texts to their fields. A sender
// named by its request id (CharCliSend20) sends a request whose effect on the server the client
// does not know beyond its fields; its comment says who sends it, if any window does yet.
void CharCliSendRequest1F(u32 value8);
void CharCliSetAiMode(u32 agent, u32 mode);      // mode below 3 (asserted)
void CharCliCommandAgent(u32 agent, u32 value);
void CharCliCommandCancel(u32 agent);
void CharCliSendHotKey(u32 agent, u32 hotKey);   // hot key below 8 (asserted)
void CharCliCompassFlagAgent(u32 agent, const CharCliLocation& at);  // a game map
void CharCliCompassFlagAll(const CharCliLocation& at);               // a game map
// Heroes 1..37 join, 1..38 leave (asserted), only in an outpost: else nothing is sent and the
// map's kind is returned.
u32 CharCliHeroRequestAdd(u32 hero16);
u32 CharCliHeroRequestRemove(u32 hero16);
// A hero made the player's mercenary in the given place (dressed as the player), or no longer
// (disabled, its own look again): it leaves the party as CharCliHeroRequestRemove sends it, and
// request 0x55 tells the server.
void CharCliMercenarySet(u32 hero16, u32 index);
void CharCliMercenaryClear(u32 hero16);
// The preferences' character record (at most 256 bytes, asserted) for the server to keep with
// the controlled character; false, nothing sent, without one (the record stays dirty).
bool CharCliSendPrefData(u32 bytes, const void* data);
void CharCliSend20(u32 agent, u32 value);  // 0x20 {agent, buff}: an upkeep's call-out
void CharCliSend21(u32 agent, u32 value);  // 0x21 {agent, skill}: a skill effect's call-out
void CharCliSendAgentAction(u32 value8, u32 agent);
void CharCliSend23(u32 agent, u32 value);  // 0x23 {agent, skill}: the skill monitor's call-out
void CharCliSendEquipSetAction(u32 agent, u32 weapon, u32 offHand);  // the action key on a weapon set
void CharCliWorldAction0(u32 agent, u32 flag8);  // a game map and a controlled character, stopped
void CharCliSend27();                            // alive; 0x27: the cancel key (key action 175)
void CharCliSend28(u32 value);                   // a controlled character; 0x28 {buff}: an upkeep's drop
void CharCliCompassDraw(u32 agent, u32 count, const u32* knots);  // at most 16 knots (asserted)
void CharCliItemAction(u32 item, u32 flag8);     // a game map
void CharCliItemAction(u32 item);
void CharCliDropBundle();                        // a controlled character holding a bundle
void CharCliSend2e(u32 item);                    // 0x2e {item}; no window sends it yet
void CharCliSend2f(u32 item);                    // 0x2f {item}: equip the item on the player's character
void CharCliSend30(u32 agent, u32 item);         // 0x30 {agent, item}: equip the item on a hero
void CharCliSwitchEquipSet(u32 set8);
// Alive (and stopped first where marked).
void CharCliWorldAction1(u32 agent);  // stopped
void CharCliGuildAddService(u32 selection, u32 value8, u32 count, const u32* items);  // at most 4 (asserted)
void CharCliGuildAdjustFaction(u32 a, u32 b8, u32 c);
void CharCliGuildRegister(u32 value, const char16_t* name, const char16_t* tag);
void CharCliGuildTabard(u32 agent, const u32 values[7]);
void CharCliWorldAction2(u32 agent, u32 flag8);  // stopped
void CharCliSendDialog(u32 value);
void CharCliSkillPlace(u32 value);
void CharCliWorldAction3(u32 agent, u32 flag8);  // stopped
void CharCliSetProfessionSecondary(u32 agent, u32 profession);  // 0x40 {agent, u8}
void CharCliSend41(u32 agent);                   // 0x41 {agent}; no window sends it yet
void CharCliSend42(u32 value8);                  // 0x42 {u8}; no window sends it yet
void CharCliSend43(u32 value);                   // 0x43 {value}; no window sends it yet
// Inside the map's rectangle, alive; 0x47 {point}: a developer's position request (the walk input).
void CharCliSend47(const CharCliLocation& point);
void CharCliSend48(u32 agent);  // stopped; 0x48 {agent}, no window yet
// The vendor requests go only for a living controlled character; each tells whether it went.
// 0x4c with the counts, or 0x49 when neither list needs them: the first list's counts are left
// out when each equals its item's quantity (whole stacks).
bool CharCliTransact(u32 kind8, u32 value1, u32 count1, const u32* items1, const u32* counts1, u32 value2,
                     u32 count2, const u32* items2, const u32* counts2);
bool CharCliSend4a(u32 value8);  // 0x4a {u8}: a quote withdrawn
// 0x4b: a quote or a price list asked for.
bool CharCliTrade(u32 kind8, u32 flag8, u32 value1, u32 count1, const u32* items1, u32 value2, u32 count2,
                  const u32* items2);
void CharCliSetAccountName(u32 value8, const char16_t* text);
void CharCliSend4e(u32 a8, u32 b16, u32 c8);             // 0x4e {equip slot, bag id, slot}: unequip to a bag
void CharCliSend4f(u32 agent, u32 a8, u32 b16, u32 c8);  // 0x4f: as 0x4e, for a hero
void CharCliWorldAction5(u32 agent, u32 flag8);  // stopped
void CharCliSend51(u32 agent, u32 value);        // stopped; 0x51, no window yet
void CharCliSend52(u32 value);                   // 0x52 {dialog id}: the answer to a dialog not from an agent
inline void CharCliSendGadgetDialog(u32 dialogId) { CharCliSend52(dialogId); }
void CharCliSend54(u32 value);                   // 0x54 {value}; no window sends it yet
void CharCliSend56(u32 a, u32 b);                // 0x56 {bits, mask}: the equipment's visibility choices
void CharCliSend57(u32 value);                   // 0x57 {title}: display that title
void CharCliSend58();                            // 0x58: display no title
void CharCliSkillCaptureCancel();                // 0x59: the skill capture offer declined
void CharCliSend5a(u32 value);                   // 0x5a {dialog id}: the answer to an agent's dialog
void CharCliSkillCapture(u32 skill);             // 0x5a {skill}: the offered skill captured
void CharCliSend5f(u32 a8, u32 b8);              // 0x5f {u8, u8}; no window sends it yet
void CharCliVote(const char16_t* name, u32 vote);  // vote below 6 (asserted)
void CharCliSendC0(u32 agent, u32 other);          // 0xc0 {target, second}: the selection changed

// ---- Typed values of character agents ---------------------------------------------------------
u32 CharCliAgentGetAppearance(u32 agent);          // 0 for an agent never described
u32 CharCliAgentGetEquipModel(u32 agent, u32 slot);  // slot below 5 (asserted)
u32 CharCliAgentGetEquipData(u32 agent, u32 slot);   // slot below 5 (asserted)
// Pool 0 (health), 1 (its cap) or 2 (energy) of the agent now; 0 for an agent never told.
f32 CharCliAgentGetPool(u32 agent, u32 pool);
// The bundle the character carries (equipment prop 0 when it is an item of kind 6), else 0.
u32 CharCliAgentGetBundle(u32 agent);
// The character's relation to the player: 1 own side (players, or marked so), 2 animals, 3
// hostile, 4 the side's others, 5 allies, 6 neutrals and spirits.
u32 CharCliAgentGetRelation(u32 agent);
// The flag word of the character's description block (its disguise's); 0 for an agent that is
// not a described character.
u32 CharCliAgentGetRecordFlags(u32 agent);
// ---- Questions about a character agent -------------------------------------------------------
// The agent of this client's player (0 without one).
u32 CharCliAgentGetControlled();
// The description block of the agent's character (its disguise's, or its own for the base
// record); the agent must be a character (asserted); null for a record not described.
const u32* CharCliAgentGetCharRecord(u32 agent);
const u32* CharCliAgentGetBaseCharRecord(u32 agent);
// The controlled character's name, the agent's own, an active hero's, "unknown" (text 3) for an
// agent not in the world, else its monster class's or player's name; empty for another kind.
const char16_t* CharCliAgentGetName(u32 agent);
// Equipment prop 0..8 (asserted) of the character, in the query's order; 0 without one.
u32 CharCliAgentGetProp(u32 agent, u32 prop);
// Class data: a monster's extra value when set, else word 2 of its record; class value: the
// level value of types 36/37 when set, else word 7 of its record.
u32 CharCliAgentGetClassData(u32 agent);
u32 CharCliAgentGetClassValue(u32 agent);
// The next composite id of a monster character from the index on, skipping the positions (mod
// 32) its object's hide mask has set; false at the end or for a player.
bool CharCliCharacterEnumCompositeData(u32 agent, u32* index, u32* compositeId);
bool CharCliAgentIsLinked(u32 agent);
u32 CharCliAgentMarkEnum(u32* index);  // the next marked agent, 0 at the end
// Whether the controlled character may aim a skill of the target type (0..19 but 17) at the
// agent (not 0); 0 for an agent that is no character or without a controlled character.
u32 CharCliSkillCanTarget(u32 targetType, u32 targetAgent);

// ---- Score history --------------------------------------------------------------------------
// The next channel at or after *index that has samples (*index set past it); 0 when none is
// left. Channel 0 is never reported (its number is the end's).
u32 CharCliScoreEnumChannel(u32* index);
// Column 0..2 of every sample of the channel, at most capacity of them; the channel's samples.
u32 CharCliScoreGetColumn(u32 channel, u32 column, u32* out, u32 capacity);
u32 CharCliScoreGetSliceCount();
