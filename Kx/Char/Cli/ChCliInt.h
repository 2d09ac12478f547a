// The character client's context and the operations its message handlers and queries share.
// Everything the server sends is checked before it is kept: an index past the deployment's
// limits, a record that does not exist or a value the client cannot take drops the message
// (logged "CharCli: message %#x dropped: %s"), and accumulations stop at their cap.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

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
    void* playerControlledChar = nullptr;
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
};

enum MissionSet : u32 { SET_A1 = 0, SET_A2 = 1, SET_B1 = 2, SET_B2 = 3, SET_EXTRA = 4 };

Context* Ctx();
const CharCliProcs& Procs();

// ---- Limits of the deployment ----
u32 MaxPlayers();
u32 MaxIndexes();
u32 MaxMapSide();
u32 MaxAccumWords();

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

// ---- The handlers' families (ChCliMsg*.cpp) ----
void ResetMap(Context* c);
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
