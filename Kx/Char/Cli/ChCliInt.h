// The character client's context and the operations its message handlers and queries share.
// Everything the server sends is checked before it is kept: an index past the deployment's
// limits, a record that does not exist or a value the client cannot take drops the message
// (logged "CharCli: message %#x dropped: %s"), and accumulations stop at their cap.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "Engine/Agent/Agent.h"
#include "Kx/Char/CharPool.h"
#include "Kx/Char/Cli/ChCli.h"

namespace CharClient {

constexpr u32 MONSTER_COMPOSITE_MAX_DWORDS = 8;
constexpr u32 MAP_ID_NONE = 877;
constexpr u32 CHALLENGE_FLAG_DESC_FILLED = 1;
constexpr u32 CHALLENGE_FLAG_LOCATED = 2;
constexpr u32 HINT_ID_BIT_CLIENT = 0x10000000;

struct AcctNameData {
    std::u16string name;
    u32 values[6] = {};
    u32 zero = 0;
};

struct AgentPools {
    CharPool pool[3];
    u32 status = 0;
};

struct AgentLink {
    u32 agent, object, value;
};

struct DialogText {
    u32 value;
    std::u16string text;
};

struct DialogOption {
    u32 id;
    std::u16string text;
    u32 flags;
};

struct Challenge {
    u32 id = 0;
    u32 flags = 0;
    std::u16string name, second, third;
    u32 value = 0;
    CharCliLocation location = CharCliLocationNone();
    u32 mapId = MAP_ID_NONE;
    std::u16string desc1, desc2;
};

struct AgentValues {
    u32 appearance = 0;
    u32 equipModel[5] = {};
    u32 equipData[5] = {};
    u32 level = 0;  // types 36 and 37
    u32 extra = 0;
    std::u16string name;
};

struct Marker {
    u32 id = 0;
    CharCliLocation location{};
    u32 value1 = 0, value2 = 0, value3 = 0;
    u32 zero = 0;
    std::u16string text;
};

struct MonsterClass {
    u32 desc[8] = {};
    std::u16string name;
    std::vector<u32> composites;
};

struct Player {
    u32 agent = 0;
    u32 desc[8] = {};
    std::u16string displayName;
    std::u16string name;
    u32 leader = 0;
    u32 value = 0;
    u32 linkOwner = 0, linkValue = 0;
    std::vector<u32> links;
};

struct Title {
    u32 block[8] = {};
    std::u16string textA, textB;
};

struct TaggedText {
    u32 flags = 0;
    u32 number = 0;
    std::u16string text;
};

// ---- Skills, the skill bar and the skill inventory ----
constexpr u32 HOTKEYS = 8;
constexpr u32 HOTKEY_NONE = 8;

struct SkillBarEntry {
    u32 adrenaline = 0;
    u32 adrenalineShown = 0;
    u32 rechargeEnd = 0;  // 0 none, 0xFFFFFFFF without end
    u32 skill = 0;
    u32 copy = 0;
};

struct SkillPending {
    u32 key;  // skill << 16 | copy
    u32 refCount;
};

struct HotKeyState {
    u32 agent = 0;
    SkillBarEntry hotKey[HOTKEYS];
    u32 disabledMask = 0;
    std::vector<SkillPending> pending;  // sorted by key
    u32 activeHotKey = HOTKEY_NONE;
};

struct SkillCount {
    u32 skill, copies;
};

// ---- Buffs ----
struct BuffSource {
    u32 skill, value, buffId, targetAgent;
};
struct BuffTarget {
    u32 skill, value, buffId, sourceAgent;
    f32 duration;
    u32 startTime;
};
struct BuffState {
    u32 agent = 0;
    std::vector<BuffSource> sources;  // sorted by buffId
    std::vector<BuffTarget> targets;  // sorted by buffId
};

// ---- Attributes and professions ----
constexpr u32 ATTRIB_BASE_MAX = 12;
constexpr u32 PROFESSION_NONE = 11;

struct AttribMod {
    u32 sequence;
    u32 attribId;
    i32 deltaBase;
    i32 deltaPoints;
};
struct AttribState {
    u32 agent = 0;
    CharCliAttribEntry attrib[CHAR_ATTRIBS] = {};
    std::vector<AttribMod> mods;  // in sending order
    std::vector<u32> freeSequences;
    u32 nextSequence = 0;
    std::vector<u32> available;  // sorted
    i32 attribPointsAvail = 0;
    u32 attribPointsTotal = 0;
};
struct Profession {
    u32 agent, primary, secondary, secondaryBits;
};

// ---- Heroes, pets, morale ----
constexpr u32 HEROES = 38;
struct HeroActive {
    u32 agent;  // the sort key
    CharCliHeroActive rec;
};
struct HeroData {
    u32 hero;  // the sort key
    CharCliHeroData rec;
};
struct Pet {
    u32 agent;  // the sort key
    u32 owner;
    std::u16string name;
    u32 data1, data2, aiMode, target;
};
struct Morale {
    u32 agent, morale;
};

// A call at a time of the agent clock: the character objects' checks and the observer's cycle
// ride on one link each (the clock's procedures of CharCliProcs).
class TimerLink {
public:
    TimerLink() = default;
    TimerLink(const TimerLink&) = delete;
    TimerLink& operator=(const TimerLink&) = delete;
    virtual ~TimerLink() { Unlink(); }
    virtual void OnTimer() = 0;
    // Schedules (or moves) the one call at the target time.
    void Link(u32 targetMs);
    void Unlink();
    bool IsLinked() const { return m_linked; }
    u32 GetTargetMs() const { return m_target; }

private:
    static void Fire(void* link);
    bool m_linked = false;
    u32 m_target = 0;
};
// The agent clock in ms (0 without one).
u32 ClockNow();

constexpr u32 PATH_POINTS = 8;

// The views of other modules the server's messages reach (ChCliMsgView.cpp).
const CharCliViewProcs& ViewProcs();
// Calls a view procedure when the views have it.
template <typename... P, typename... A>
void Show(void (*proc)(P...), A... args) {
    if (proc)
        proc(args...);
}

// The client object of a character agent.
class CCharClient : public TimerLink {
public:
    static constexpr u32 FLAG_LOCKED = 0x1;
    static constexpr u32 FLAG_CONTROLLED = 0x2;
    static constexpr u32 FLAG_DIRECTION_WALKING = 0x4;
    static constexpr u32 FLAG_NO_TURN = 0x20;
    static constexpr u32 TIMER_DIRECTION = 0x1;
    static constexpr u32 TIMER_VELOCITY = 0x2;
    static constexpr u32 STATUS_IMMOBILE = 0x100;
    static constexpr u32 WEAPON_NONE = 46;
    CCharClient(u32 agent, u32 charId);
    bool IsPlayer() const { return (m_charId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE; }
    bool IsDead() const { return (m_status & CHAR_STATUS_DEAD) != 0; }
    bool IsControlled() const { return (m_flags & FLAG_CONTROLLED) != 0; }
    void SetStatus(u32 status);
    void SetTypedValue(u32 type, u32 value);
    void SetTypedFloat(u32 type, f32 value);
    void Stop();
    // Movement of the controlled character (ChCliMove.cpp).
    void MoveKeys(const f32 dir[2], f32 scale, f32 forward, f32 sideways, bool send);
    void MoveToPoint(const CharCliLocation& point);
    void Turn(f32 input);
    void SyncPosition();
    void OnMoveEnded();
    void OnArrived(u32 counter);
    void EmptyPath();
    void ArmDirectionCheck();
    void ArmVelocityCheck();
    void OnTimer() override;

    u32 m_agent;
    u32 m_charId;
    u32 m_status = 0;
    u32 m_flags = 0;
    u32 m_typedValue13 = 0;
    u32 m_overrideCharId = 0;  // a monster class shown instead, 0 none
    static constexpr u32 EQUIPMENT_PROPS = 9;
    u32 m_equipment[EQUIPMENT_PROPS] = {};  // prop 0 the held item
    u32 m_weaponKind = WEAPON_NONE;
    f32 m_moveDir[2] = {};
    f32 m_keyDir[2] = {};
    u32 m_keyMoveType = 1;
    u32 m_pathFacing = 1;
    u32 m_moveCounter = 0;
    f32 m_speed = 1.0f;
    CharCliLocation m_path[PATH_POINTS];
    CharCliLocation m_followLocation = CharCliLocationNone();
    u32 m_followTime = 0;
    f32 m_turnInput = 0;
    f32 m_sentTurn[2] = {};
    u32 m_timerBits = 0;
    u32 m_timeDirection = 0;
    u32 m_timeVelocity = 0;
    u32 m_lastStopTime = 0;
    f32 m_floatValue = 0;

private:
    void RunDirectionCheck();
    void RunVelocityCheck();
    void Reschedule();
    bool PlannedMove(const AgentPoint* points, u32 count, f32 speed, u32 facing);
    void FailedMove();
    void SendTurn(f32 angle, f32 rate);
};

// ---- Score history: three words a sample, one sample a time slice, a channel a mask bit ----
constexpr u32 SCORE_CHANNELS = 32;
constexpr u32 SCORE_SAMPLE_WORDS = 3;
struct ScoreState {
    std::vector<u32> channels[SCORE_CHANNELS];
    u32 timeSliceCount = 0;
};

// ---- Observer mode: the teams of the watched match ordered by how near they are ----
struct ObserverTeam {
    f32 score;
    u32 teamToken;
};
class Observer : public TimerLink {
public:
    static constexpr u32 TIMER_UPDATE = 0x1;
    void OnTimer() override;
    void Update();
    void Reset();
    std::vector<ObserverTeam> teams;  // by team token between updates
    u32 timerBits = 0;
    u32 timeUpdate = 0;
    u32 followAgent = 0;
    u32 followMarker = 0;
};

struct Accumulated {
    u32 value8, a, b, c;
    u32 zero[4];
};

struct Context {
    AcctNameData* acctNameData = nullptr;
    std::vector<char16_t> codedText;
    std::vector<char16_t> noticeText;
    std::vector<u32> accumIntList[2];
    std::vector<u8> accumMapInitData;
    u32 accumMapInitDims[2] = {};
    u32 accumMapInitOffset = 0;
    std::vector<Accumulated> accumRecords;
    std::vector<u32> accumScoreList;
    std::vector<AgentPools> agentPools;
    std::vector<AgentLink> agentLinks;  // sorted by agent
    CharCliLocation trackedLocation = CharCliLocationNone();
    std::vector<DialogText> dialogTexts;
    std::vector<u32> challengeDone;
    u32 challengeActive = 0;
    std::vector<Challenge> challenges;  // sorted by id
    u32 clientFlags = 0;
    std::vector<u32> fileRequests;  // sorted
    u32 effectParams[5] = {};
    std::vector<DialogOption> dialogOptions;  // sorted by id
    std::vector<u32> agentMarks;              // sorted
    std::vector<u32> mapBits;
    u32 mapDims[2] = {};
    struct KeyValue {
        u32 key, value;
    };
    std::vector<KeyValue> keyValues;
    std::vector<u32> missionBits[5];  // A1, A2, B1, B2, the fifth
    u32 word10 = 0;
    u32 pendingStat = 0;
    u32 controlledPlayerId = 0;
    CCharClient* playerControlledChar = nullptr;
    std::vector<CCharClient*> chars;  // the client character objects
    std::vector<HotKeyState> hotKeyStates;  // sorted by agent
    std::vector<u32> skillAdrenalineUpdate;  // agents whose shown adrenaline waits, first in first
    std::vector<u32> skillWords;             // kept from the server, read by nobody
    std::vector<u32> learned;                // owned skills, one bit each
    std::vector<SkillCount> skillCounts;     // sorted by skill: skills owned more than once
    std::vector<BuffState> buffStates;       // sorted by agent
    std::vector<AttribState> attribStates;   // sorted by agent
    std::vector<Profession> professions;     // sorted by agent
    std::vector<HeroActive> heroesActive;    // sorted by agent
    std::vector<HeroData> heroData;          // sorted by hero
    std::vector<Pet> pets;                   // sorted by agent
    std::vector<Morale> morale;              // sorted by agent
    u32 word6f = 0, word7b = 0, word7c = 0;
    std::u16string controlledName;
    bool hasControlledName = false;
    CharCliLocation lastSentLocation = CharCliLocationNone();
    u32 effectTarget = 0;
    u32 playerTeamToken = 0;
    struct Stat {
        u32 current, confirmed;
    };
    Stat stat[CHAR_STATS] = {};
    u32 counters[4] = {};
    u32 statVis = 0;
    std::vector<AgentValues> agentValues;
    std::vector<Marker> markers;
    std::vector<MonsterClass> monsterClasses;
    std::vector<Player> players;
    std::vector<Title> titles;
    std::vector<TaggedText> taggedTexts;
    std::vector<u32> accountBits;
    u32 pair[2] = {};
    ScoreState score;
    Observer observer;
    std::vector<void*> ambientSounds;  // sounds of message 0xa7, stopped at a map change
};

enum MissionSet : u32 { SET_A1 = 0, SET_A2 = 1, SET_B1 = 2, SET_B2 = 3, SET_EXTRA = 4 };

Context* Ctx();
const CharCliProcs& Procs();

// ---- Limits of the deployment ----
u32 MaxPlayers();
u32 MaxIndexes();
u32 MaxMapSide();
u32 MaxAccumWords();
u32 MaxAgentId();

// ---- Shared by the handlers ----
// Logs the drop of a server message; returns 1 (the connection keeps going).
u32 Drop(u32 msgId, const char* why);
// A single-value payload, a block of words, or none.
void BroadcastValue(u32 msg, uintptr_t value);
void Broadcast(u32 msg, std::initializer_list<uintptr_t> words);
void BroadcastWords(u32 msg, const uintptr_t* words, u32 count);
// Appends to an accumulation up to `cap` elements; false (logged) when it stopped there.
template <typename T>
bool AppendCapped(std::vector<T>* to, const T* from, u32 count, u32 cap, u32 msgId);
// Bit sets of u32 words: setting grows with zero words, clearing trims trailing zero words.
void BitSet(std::vector<u32>* set, u32 bit);
void BitClear(std::vector<u32>* set, u32 bit);
bool BitGet(const std::vector<u32>& set, u32 bit);
std::u16string TextOf(const u8* field, u32 units);
u32 Word(const u8* p);
// Sends a request on the game connection (one slot a field, texts and lists as pointers); 0
// without a connection.
u32 Send(std::initializer_list<uintptr_t> slots);

// Checks of server values shared by the handlers: an agent id the deployment can hold, a float
// that is a number.
bool AgentOk(u32 agent);
bool Finite(f32 v);
// A location of the message (x, y, plane): a point of finite coordinates or no location
// (both +infinity); anything else is refused.
bool LocationOk(const CharCliLocation& l);
f32 Float(u32 bits);
uintptr_t FloatWord(f32 v);

// Sorted arrays of records by their key.
inline u32 KeyOf(const HotKeyState& s) { return s.agent; }
inline u32 KeyOf(const SkillPending& s) { return s.key; }
inline u32 KeyOf(const SkillCount& s) { return s.skill; }
inline u32 KeyOf(const BuffState& s) { return s.agent; }
inline u32 KeyOf(const BuffSource& s) { return s.buffId; }
inline u32 KeyOf(const BuffTarget& s) { return s.buffId; }
inline u32 KeyOf(const AttribState& s) { return s.agent; }
inline u32 KeyOf(const Profession& s) { return s.agent; }
inline u32 KeyOf(u32 v) { return v; }
inline u32 KeyOf(const HeroActive& s) { return s.agent; }
inline u32 KeyOf(const HeroData& s) { return s.hero; }
inline u32 KeyOf(const Pet& s) { return s.agent; }
inline u32 KeyOf(const Morale& s) { return s.agent; }
inline void SetKey(HeroActive* s, u32 k) { s->agent = k; }
inline void SetKey(HeroData* s, u32 k) { s->hero = k; }
inline void SetKey(Pet* s, u32 k) { s->agent = k; }
inline void SetKey(Morale* s, u32 k) { s->agent = k; }
inline void SetKey(HotKeyState* s, u32 k) { s->agent = k; }
inline void SetKey(SkillPending* s, u32 k) { s->key = k; }
inline void SetKey(SkillCount* s, u32 k) { s->skill = k; }
inline void SetKey(BuffState* s, u32 k) { s->agent = k; }
inline void SetKey(BuffSource* s, u32 k) { s->buffId = k; }
inline void SetKey(BuffTarget* s, u32 k) { s->buffId = k; }
inline void SetKey(AttribState* s, u32 k) { s->agent = k; }
inline void SetKey(Profession* s, u32 k) { s->agent = k; }
inline void SetKey(u32* s, u32 k) { *s = k; }
template <typename T>
T* FindSorted(std::vector<T>& v, u32 key) {
    auto it = std::lower_bound(v.begin(), v.end(), key, [](const T& e, u32 k) { return KeyOf(e) < k; });
    return it != v.end() && KeyOf(*it) == key ? &*it : nullptr;
}
template <typename T>
T* FindOrInsertSorted(std::vector<T>& v, u32 key, bool* inserted = nullptr) {
    auto it = std::lower_bound(v.begin(), v.end(), key, [](const T& e, u32 k) { return KeyOf(e) < k; });
    if (inserted)
        *inserted = !(it != v.end() && KeyOf(*it) == key);
    if (it != v.end() && KeyOf(*it) == key)
        return &*it;
    T fresh{};
    SetKey(&fresh, key);
    return &*v.insert(it, std::move(fresh));
}
template <typename T>
bool EraseSorted(std::vector<T>& v, u32 key) {
    auto it = std::lower_bound(v.begin(), v.end(), key, [](const T& e, u32 k) { return KeyOf(e) < k; });
    if (it == v.end() || KeyOf(*it) != key)
        return false;
    v.erase(it);
    return true;
}

// The pool's disabled mark of a hero, as messages 0x75 and 0x76 set it (ChCliHero.cpp).
void HeroSetDisabled(u32 hero, bool disabled);

// ---- Client character objects (ChCliChar.cpp) ----
void RegisterCharDef();
CCharClient* FindChar(u32 agent);
// Turns the character towards another agent at the turn rate (nothing for an agent not there, at
// the character's own place, or a character that may not turn).
void CharCliFaceAgent(CCharClient* ch, u32 agent);
void FreeChars(Context* c);
// The controlled character's object becomes an ordinary one (its checks stop).
void ReleaseControlled(Context* c);

// ---- The handlers' families (ChCliMsg*.cpp) ----
void ResetMap(Context* c);
// Fades out and forgets the map's ambient sounds (ChCliMsgPref.cpp).
void StopAmbientSounds(Context* c);
// Map exploration (ChCliMapExplore.cpp).
u32 MapInitStart(u32 x, u32 y, u32 size);
u32 MapInitData(const u8* bytes, u32 count);
u32 MapExplore(u32 x, u32 y);

}  // namespace CharClient

template <typename T>
bool CharClient::AppendCapped(std::vector<T>* to, const T* from, u32 count, u32 cap, u32 msgId) {
    const size_t room = to->size() < cap ? cap - to->size() : 0;
    const size_t n = count < room ? count : room;
    to->insert(to->end(), from, from + n);
    if (n < count) {
        Drop(msgId, "accumulation at its cap");
        return false;
    }
    return true;
}
