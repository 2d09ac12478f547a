// The character client's slot of the property context, its neighbours, the deployment's limits
// and the helpers its handlers share; the map change.
#include <cmath>
#include <cstring>
#include <limits>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/Deploy.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcRequest.h"
#include "Net/Msg/MsgConn.h"

using namespace CharClient;

namespace {

// Held by value, so the caller's table need not outlive CharCliSetProcs. Entries may be null, so a
// user tests an entry before calling it, as EquippedLook does.
CharCliProcs s_procs;

// These constants exist to run both registrations during static initialisation.
const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_CHAR, CharCliContextCreate);
const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_CHAR, CharCliContextDestroy);

template <typename T>
void Empty(std::vector<T>* v) {
    // Destroys the elements but keeps the capacity for the next map.
    v->clear();
}

}  // namespace

namespace CharClient {

Context* Ctx() {
    return (Context*)PropSlot(PROP_SLOT_CHAR);
}

const CharCliProcs& Procs() {
    return s_procs;
}

u32 MaxPlayers() {
    return DeployGetU32("char.maxPlayers");
}

u32 MaxIndexes() {
    return DeployGetU32("char.maxIndexes");
}

u32 MaxMapSide() {
    return DeployGetU32("char.maxMapSide");
}

// The limit is given in bytes and rounds down to whole words: 1023 bytes allow 255.
u32 MaxAccumWords() {
    return DeployGetU32("char.maxAccumBytes") / 4;
}

u32 MaxAgentId() {
    return DeployGetU32("agent.maxId");
}

bool AgentOk(u32 agent) {
    return agent <= MaxAgentId();
}

bool Finite(f32 v) {
    return std::isfinite(v);
}

// Both coordinates must agree: (+inf, +inf) passes as no location, while (+inf, 5) or a NaN in
// either is refused. The plane is not looked at.
bool LocationOk(const CharCliLocation& l) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    return (std::isfinite(l.x) && std::isfinite(l.y)) || (l.x == inf && l.y == inf);
}

f32 Float(u32 bits) {
    f32 v;
    memcpy(&v, &bits, 4);
    return v;
}

// Carries the float's bit pattern, not its rounded value, in a payload word: 1.0f becomes
// 0x3F800000. Float() reverses it.
uintptr_t FloatWord(f32 v) {
    u32 bits;
    memcpy(&bits, &v, 4);
    return bits;
}

u32 Drop(u32 msgId, const char* why) {
    LogMsg(2, "CharCli: message %#x dropped: %s", msgId, why);
    return 1;
}

void BroadcastValue(u32 msg, uintptr_t value) {
    FrameBroadcast(msg, value, 0);
}

void Broadcast(u32 msg, std::initializer_list<uintptr_t> words) {
    // A list must fit these sixteen words. The array lives on the stack, so a receiver that needs
    // the words after the broadcast has to copy them.
    uintptr_t payload[16] = {};
    u32 n = 0;
    for (uintptr_t w : words)
        payload[n++] = w;
    FrameBroadcast(msg, n ? (uintptr_t)payload : 0, n);
}

void BroadcastWords(u32 msg, const uintptr_t* words, u32 count) {
    FrameBroadcast(msg, (uintptr_t)words, count);
}

// Bit 70 lands in word 2 as bit 6, so a shorter set first grows to three words.
void BitSet(std::vector<u32>* set, u32 bit) {
    if (bit / 32 >= set->size())
        set->resize(bit / 32 + 1, 0);
    (*set)[bit / 32] |= 1u << (bit % 32);
}

void BitClear(std::vector<u32>* set, u32 bit) {
    if (bit / 32 < set->size())
        (*set)[bit / 32] &= ~(1u << (bit % 32));
    // Trimming leaves no zero word at the end, so an empty vector means that no bit is set.
    while (!set->empty() && !set->back())
        set->pop_back();
}

bool BitGet(const std::vector<u32>& set, u32 bit) {
    return bit / 32 < set.size() && (set[bit / 32] >> (bit % 32) & 1);
}

// The field needs no terminator: reading stops at the first zero unit or after `units` of them.
// memcpy lets the field sit at an odd address.
std::u16string TextOf(const u8* field, u32 units) {
    std::u16string s;
    for (u32 i = 0; i < units; ++i) {
        char16_t c;
        memcpy(&c, field + 2 * i, 2);
        if (!c)
            break;
        s.push_back(c);
    }
    return s;
}

u32 Word(const u8* p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

u32 Send(std::initializer_list<uintptr_t> slots) {
    return GcSendRequest("CharCli:", slots) ? 1 : 0;
}

void ResetMap(Context* c) {
    delete c->acctNameData;
    // The context lives on after a reset, so the pointer is nulled to keep the next reset or
    // CharCliContextDestroy from deleting it twice.
    c->acctNameData = nullptr;
    Empty(&c->codedText);
    Empty(&c->noticeText);
    Empty(&c->accumIntList[0]);
    Empty(&c->accumIntList[1]);
    Empty(&c->accumMapInitData);
    // Unlike the other lists, this buffer also asks to give its memory back.
    c->accumMapInitData.shrink_to_fit();
    c->accumMapInitDims[0] = c->accumMapInitDims[1] = 0;
    c->accumMapInitOffset = 0;
    Empty(&c->accumRecords);
    Empty(&c->accumScoreList);
    Empty(&c->agentPools);
    Empty(&c->agentLinks);
    Empty(&c->dialogTexts);
    Empty(&c->challenges);
    Empty(&c->fileRequests);
    Empty(&c->dialogOptions);
    Empty(&c->agentMarks);
    Empty(&c->keyValues);
    Empty(&c->markers);
    Empty(&c->monsterClasses);
    Empty(&c->players);
    Empty(&c->titles);
    Empty(&c->agentValues);
    c->trackedLocation = CharCliLocationNone();
    c->lastSentLocation = CharCliLocationNone();
    c->challengeActive = 0;
    c->clientFlags = 0;
    memset(c->effectParams, 0, sizeof(c->effectParams));
    c->pendingStat = 0;
    c->controlledPlayerId = 0;
    // Only the controlled character is released here; the list of character objects is not
    // emptied, which is left to FreeChars at destruction. Mission bits, account bits, map bits,
    // finished challenges, tagged texts and score history are not cleared either.
    ReleaseControlled(c);
    Empty(&c->hotKeyStates);
    Empty(&c->skillAdrenalineUpdate);
    Empty(&c->skillWords);
    Empty(&c->learned);
    Empty(&c->skillCounts);
    Empty(&c->buffStates);
    Empty(&c->attribStates);
    Empty(&c->professions);
    Empty(&c->heroesActive);
    Empty(&c->heroData);
    Empty(&c->pets);
    Empty(&c->morale);
    c->effectTarget = 0;
    c->playerTeamToken = 0;
    c->word6f = c->word7b = c->word7c = 0;
    c->word10 = 0;
    c->statVis = 0;
    c->counters[0] = c->counters[1] = c->counters[2] = 0;
    c->pair[0] = c->pair[1] = 0;
    c->controlledName.clear();
    c->hasControlledName = false;
    memset(c->stat, 0, sizeof(c->stat));
    c->observer.Reset();
    StopAmbientSounds(c);
}

}  // namespace CharClient

void* CharCliContextCreate() {
    Context* c = new Context;
    // The agent engine's state is made first (a lower slot): its character agents get their
    // client objects from here.
    if (PropSlot(PROP_SLOT_AGENT))
        RegisterCharDef();
    return c;
}

void CharCliContextDestroy(void* state) {
    Context* c = (Context*)state;
    if (!c)
        return;
    delete c->acctNameData;
    // Sounds and character objects are held as raw pointers that the context's own destructor
    // would not release, so both calls must come before the delete.
    StopAmbientSounds(c);
    FreeChars(c);
    delete c;
}

void CharCliSetProcs(const CharCliProcs* procs) {
    // Null puts back an empty table, which turns the optional calls off.
    s_procs = procs ? *procs : CharCliProcs{};
}

void CharCliMapReset() {
    if (Context* c = Ctx())
        ResetMap(c);
}
