// The controlled character's statistics and counters, the account name record, titles, tagged
// texts, the mission and account bit sets, key values, file requests and the plain words.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

// 32 words are 1024 bits for each set.
constexpr u32 MISSION_SET_WORDS = 32;
constexpr u32 FILE_REQUEST_FLAGS = 0x14;
// Stat 9 has a chat line of its own when it changes: its value and the tier it reached.
constexpr u32 STAT_TIERED = 9;
constexpr u32 CHAT_CHANNEL_STAT = 10;
constexpr TextId TEXT_STAT_TIER = 84410;

// Up to 10 gives 5, 11 to 15 gives 10, and 16 or more gives 15.
u32 StatTier(u32 value) {
    return value < 11 ? 5 : value <= 15 ? 10 : 15;
}

// The id is the first word of the message; handlers that serve several ids choose by it.
u32 MsgId(const void* msg) {
    return Word((const u8*)msg);
}

// ---- Account name ----

u32 Recv30(const void* msg, void*) {
    CMsgReader r(msg);
    Context* c = Ctx();
    // The record is made once. A second 0x30 is dropped, so the address already given to the
    // windows is not replaced.
    if (c->acctNameData)
        return Drop(0x30, "account name record exists");
    c->acctNameData = new AcctNameData;
    c->acctNameData->name = TextOf(r.RawText(32), 32);
    // The size of the array decides how many words are read, so it must match the message.
    for (u32& v : c->acctNameData->values)
        v = r.U32();
    BroadcastValue(UI_MSG_ACCT_NAME_CREATED, (uintptr_t)c->acctNameData);
    return 1;
}

// Changes the name and leaves the values. The record is updated in place, so its address stays the
// same.
u32 Recv31(const void* msg, void*) {
    CMsgReader r(msg);
    Context* c = Ctx();
    if (!c->acctNameData)
        return Drop(0x31, "no account name record");
    c->acctNameData->name = TextOf(r.RawText(32), 32);
    BroadcastValue(UI_MSG_ACCT_NAME_RENAMED, (uintptr_t)c->acctNameData);
    return 1;
}

// The counterpart of 0x31: the values are replaced and the name stays.
u32 Recv32(const void* msg, void*) {
    CMsgReader r(msg);
    Context* c = Ctx();
    if (!c->acctNameData)
        return Drop(0x32, "no account name record");
    for (u32& v : c->acctNameData->values)
        v = r.U32();
    BroadcastValue(UI_MSG_ACCT_NAME_VALUES, (uintptr_t)c->acctNameData);
    return 1;
}

// ---- Statistics ----

u32 RecvE8(const void* msg, void*) {
    CMsgReader r(msg);
    Context* c = Ctx();
    // The message carries the statistics in index order, with no index of their own.
    for (u32 i = 0; i < CHAR_STATS; ++i) {
        const u32 v = r.U32();
        // A confirmed value of 0 counts as not yet known, so the first fill is silent: 0 to 50
        // tells nobody, 50 to 60 is broadcast.
        const bool changed = c->stat[i].confirmed && c->stat[i].confirmed != v;
        // Both halves are set, so a confirm still waiting finds no difference left for this
        // statistic.
        c->stat[i] = {v, v};
        if (changed)
            BroadcastValue(UI_MSG_STAT_CHANGED, i);
    }
    return 1;
}

u32 RecvED(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 stat = r.U32();
    const u32 delta = r.U32();
    if (stat >= CHAR_STATS)
        return Drop(0xed, "statistic past the last");
    Context* c = Ctx();
    // The sum is unsigned and wraps, which lets a loss arrive as a negative delta: 100 plus
    // 0xFFFFFFFB is 95. Only the current value moves; queries see it after CharCliStatConfirm.
    c->stat[stat].current += delta;
    // A gain of the controlled character is shown over it: stat 0 plain, stats 1, 3, 11 and 5
    // in colours 0 to 3; a loss is not.
    if (c->playerControlledChar && (i32)delta >= 0) {
        const u32 agent = c->playerControlledChar->m_agent;
        const CharCliViewProcs& v = ViewProcs();
        switch (stat) {
            case 0: Show(v.charShowNumberText, agent, delta); break;
            case 1: Show(v.charShowColoredNumberText, agent, 0u, delta); break;
            case 3: Show(v.charShowColoredNumberText, agent, 1u, delta); break;
            case 11: Show(v.charShowColoredNumberText, agent, 2u, delta); break;
            case 5: Show(v.charShowColoredNumberText, agent, 3u, delta); break;
            default: break;
        }
    }
    // One confirm serves a burst of changes: +5 and +3 on a statistic before it runs give a single
    // broadcast with the sum.
    if (!c->pendingStat) {
        // Must be set before the confirm is started. With no runDeferred the confirm runs at once
        // and returns early if the flag is 0; set afterwards, the flag would stay up and block
        // later confirms.
        c->pendingStat = 1;
        if (Procs().runDeferred)
            Procs().runDeferred(CharCliStatConfirm);
        else
            CharCliStatConfirm();
    }
    return 1;
}

u32 RecvCounter(const void* msg, void*) {
    CMsgReader r(msg);
    static const u32 s_msgs[4] = {UI_MSG_CHAR_COUNTER_A, UI_MSG_CHAR_COUNTER_B, UI_MSG_CHAR_COUNTER_C,
                                  UI_MSG_CHAR_COUNTER_D};
    // Ids 0xe9 to 0xec give 0 to 3, the index of both the counter and its broadcast. The handler
    // must not be registered for an id outside that range.
    const u32 i = MsgId(msg) - 0xe9;
    Ctx()->counters[i] = r.U32();
    Broadcast(s_msgs[i], {});
    return 1;
}

u32 RecvEE(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 bits = r.U32();
    const u32 mask = r.U32();
    Context* c = Ctx();
    // Bits under the mask are replaced, the others kept. With 1100 held, mask 0110 and bits 0010
    // the result is 1010.
    c->statVis = bits | (c->statVis & ~mask);
    Broadcast(UI_MSG_STAT_VIS_CHANGED, {mask, c->statVis});
    return 1;
}

u32 RecvFB(const void* msg, void*) {
    CMsgReader r(msg);
    Context* c = Ctx();
    c->pair[0] = r.U32();
    c->pair[1] = r.U32();
    Broadcast(UI_MSG_CHAR_PAIR_CHANGED, {c->pair[0], c->pair[1]});
    return 1;
}

// ---- Plain words ----

u32 RecvWord(const void* msg, void*) {
    CMsgReader r(msg);
    Context* c = Ctx();
    const u32 v = r.U32();
    // Only 0x6f is broadcast; the others are stored for queries or later use. Another id
    // registered for this handler needs its own case, or it would overwrite the team token.
    switch (MsgId(msg)) {
        case 0x5a: c->clientFlags = v; break;
        case 0x6f:
            c->word6f = v;
            Broadcast(UI_MSG_CHAR_SETTING_CHANGED, {v});
            break;
        case 0x7b: c->word7b = v; break;
        case 0x7c: c->word7c = v; break;
        default: c->playerTeamToken = v; break;  // 0xf1
    }
    return 1;
}

u32 RecvAE(const void* msg, void*) {
    CMsgReader r(msg);
    Context* c = Ctx();
    c->controlledName = TextOf(r.RawText(32), 32);
    // Tells an empty name from one that has not come yet; CharCliGetControlledName gives null only
    // for the latter.
    c->hasControlledName = true;
    return 1;
}

u32 Recv66(const void* msg, void*) {
    CMsgReader r(msg);
    Context* c = Ctx();
    CharCliLocation l{Float(r.U32()), Float(r.U32()), 0, 0};
    l.plane = r.U32();
    // The location is built in a local and checked first, so a bad one does not overwrite the
    // tracked location.
    if (!LocationOk(l))
        return Drop(0x66, "location is no point");
    c->trackedLocation = l;
    Broadcast(UI_MSG_TRACKED_LOCATION_CHANGED, {(uintptr_t)&c->trackedLocation});
    return 1;
}

// ---- Titles and tagged texts ----

u32 RecvF5(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 index = r.U32();
    if (index >= MaxIndexes())
        return Drop(0xf5, "title past the limit");
    Context* c = Ctx();
    // A title's index is its place in the list. Index 4 on an empty list makes five entries, and
    // the four before it stay blank.
    if (index >= c->titles.size())
        c->titles.resize(index + 1);
    Title& t = c->titles[index];
    for (u32& w : t.block)
        w = r.U32();
    t.textA = TextOf(r.RawText(8), 8);
    t.textB = TextOf(r.RawText(8), 8);
    BroadcastValue(UI_MSG_TITLE_CHANGED, index);
    return 1;
}

u32 RecvF4(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 index = r.U32();
    const u32 value = r.U32();
    Context* c = Ctx();
    // The value is taken only for a title whose second text is filled, so blank entries and those
    // past the end are ignored without a broadcast.
    if (index < c->titles.size() && !c->titles[index].textB.empty()) {
        // This is the word that CharCliTitleGetValue returns and CharCliTitleEnum tests.
        c->titles[index].block[1] = value;
        BroadcastValue(UI_MSG_TITLE_CHANGED, index);
    }
    return 1;
}

u32 RecvF2(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 index = r.U32();
    if (index >= MaxIndexes())
        return Drop(0xf2, "tagged text past the limit");
    Context* c = Ctx();
    // Grows by index as the titles do. No broadcast follows, so windows see a new text only when
    // they next ask for it.
    if (index >= c->taggedTexts.size())
        c->taggedTexts.resize(index + 1);
    TaggedText& t = c->taggedTexts[index];
    t.flags = r.U32();
    t.number = r.U32();
    t.text = TextOf(r.RawText(8), 8);
    return 1;
}

// ---- Bit sets ----

void ReadSet(CMsgReader& r, std::vector<u32>* set, u32 maxWords) {
    u32 count;
    const u8* words = r.Var(maxWords * 4, &count);
    // Holds the count to the cap before it sizes the set and drives the loop.
    count = std::min(count, maxWords);
    // The set is replaced, not merged: a shorter message drops the words past its end.
    set->resize(count);
    for (u32 i = 0; i < count; ++i)
        (*set)[i] = Word(words + 4 * i);
}

u32 Recv93(const void* msg, void*) {
    CMsgReader r(msg);
    std::vector<u32>* sets = Ctx()->missionBits;
    // The order of this list is the order of the sets in the message; changing it would put the
    // words into the wrong sets.
    for (u32 s : {SET_B1, SET_B2, SET_A1, SET_A2, SET_EXTRA})
        ReadSet(r, &sets[s], MISSION_SET_WORDS);
    Broadcast(UI_MSG_MISSION_BITS_CHANGED, {});
    return 1;
}

u32 Recv94(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 bit = r.U32();
    const u32 flags = r.U32();
    std::vector<u32>* sets = Ctx()->missionBits;
    // Bit 2 of the flags picks the A or the B pair. Bits 0 and 1 give the new state in its first
    // and second set, which relies on the two having neighbouring indexes. Flags 6 clears the bit
    // in SET_A1 and sets it in SET_A2, so CharCliGetMapBitsA gives 1.
    const u32 first = flags & 4 ? SET_A1 : SET_B1;
    for (u32 i = 0; i < 2; ++i) {
        if (flags >> i & 1)
            BitSet(&sets[first + i], bit);
        else
            BitClear(&sets[first + i], bit);
    }
    Broadcast(UI_MSG_MISSION_BITS_CHANGED, {});
    return 1;
}

u32 Recv98(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 bit = r.U32();
    const u32 value = r.U32();
    // The bit is only ever set here; taking bits out of this set needs a whole new one from 0x93.
    // The value is passed on and not stored.
    BitSet(&Ctx()->missionBits[SET_EXTRA], bit);
    Broadcast(UI_MSG_MISSION_BIT_SET, {bit, value});
    return 1;
}

// Replaces the set without a broadcast, unlike 0xfa, which adds a single bit and announces it.
u32 RecvF9(const void* msg, void*) {
    CMsgReader r(msg);
    ReadSet(r, &Ctx()->accountBits, 32);
    return 1;
}

u32 RecvFA(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 bit = r.U32();
    const u32 a = r.U32();
    const u32 b = r.U32();
    // Set before the broadcast, so a window that reads the account bits in answer finds it.
    BitSet(&Ctx()->accountBits, bit);
    // One simple reward, a record of eight u32 words (its words repeated in the payload).
    const Accumulated reward{4, a, 0, b, {}};
    uintptr_t payload[7] = {0, 1, (uintptr_t)&reward, 4, a, 0, b};
    // The payload holds the address of a local record, so listeners must copy what they want to
    // keep.
    BroadcastWords(UI_MSG_ACCOUNT_BIT_SET, payload, 7);
    return 1;
}

// ---- Key values and file requests ----

u32 Recv92(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 key = r.U32();
    const u32 value = r.U32();
    Context* c = Ctx();
    bool held = false;
    // The loop does not stop at the first match: each entry with this key takes the value, so
    // CharCliKeyValueGet, which does stop there, gives the new one.
    for (Context::KeyValue& kv : c->keyValues) {
        if (kv.key == key) {
            kv.value = value;
            held = true;
        }
    }
    // An entry is a key and a value, two words, which is why the cap below is half of
    // MaxAccumWords.
    const Context::KeyValue kv{key, value};
    // Past the cap a new key is not kept (logged), and the windows are not told of a value
    // that no query gives; a key already held takes the value.
    if (!AppendCapped(&c->keyValues, &kv, 1, MaxAccumWords() / 2, 0x92) && !held)
        return 1;
    Broadcast(UI_MSG_KEY_VALUE_SET, {key, value});
    return 1;
}

u32 Recv69(const void* msg, void*) {
    CMsgReader r(msg);
    u32 fileId = r.U32();
    std::vector<u32>& files = Ctx()->fileRequests;
    // The list is sorted and holds each file once. A file already in it is not requested again,
    // and this test comes before the cap so that a repeat is not dropped as an overflow.
    auto it = std::lower_bound(files.begin(), files.end(), fileId);
    if (it != files.end() && *it == fileId)
        return 1;
    if (files.size() >= MaxAccumWords())
        return Drop(0x69, "file requests at their cap");
    // Inserted at the lower bound to keep the order the search relies on. The id is noted even
    // when no requestFiles is set.
    files.insert(it, fileId);
    if (Procs().requestFiles)
        Procs().requestFiles(1, &fileId, FILE_REQUEST_FLAGS);
    return 1;
}

}  // namespace

void AddStatHandlers(HandlerList* list) {
    list->Add(0x30, Recv30);
    list->Add(0x31, Recv31);
    list->Add(0x32, Recv32);
    list->Add(0xe8, RecvE8);
    list->Add(0xed, RecvED);
    // These four must stay a run from 0xe9, because RecvCounter turns the id into an array index.
    for (u32 id : {0xe9u, 0xeau, 0xebu, 0xecu})
        list->Add(id, RecvCounter);
    list->Add(0xee, RecvEE);
    list->Add(0xfb, RecvFB);
    for (u32 id : {0x5au, 0x6fu, 0x7bu, 0x7cu, 0xf1u})
        list->Add(id, RecvWord);
    list->Add(0xae, RecvAE);
    list->Add(0x66, Recv66);
    list->Add(0xf5, RecvF5);
    list->Add(0xf4, RecvF4);
    list->Add(0xf2, RecvF2);
    list->Add(0x93, Recv93);
    list->Add(0x94, Recv94);
    list->Add(0x98, Recv98);
    list->Add(0xf9, RecvF9);
    list->Add(0xfa, RecvFA);
    list->Add(0x92, Recv92);
    list->Add(0x69, Recv69);
}

}  // namespace CharClient

using namespace CharClient;

// Makes the changes gathered by 0xed visible to queries and announces them. It runs deferred where
// the host offers that, otherwise straight from the handler.
void CharCliStatConfirm() {
    Context* c = Ctx();
    if (!c->pendingStat)
        return;  // already confirmed (a map change in between)
    // Cleared before the broadcasts, so that a change arriving while they run can start a confirm
    // of its own.
    c->pendingStat = 0;
    u32 noted[CHAR_STATS];
    u32 n = 0;
    // All statistics are confirmed before the first broadcast. A window told of one and reading
    // another then sees both up to date.
    for (u32 i = 0; i < CHAR_STATS; ++i) {
        if (c->stat[i].current != c->stat[i].confirmed) {
            c->stat[i].confirmed = c->stat[i].current;
            noted[n++] = i;
        }
    }
    for (u32 k = 0; k < n; ++k) {
        BroadcastValue(UI_MSG_STAT_CHANGED, noted[k]);
        if (noted[k] == STAT_TIERED && Procs().commPostText) {
            // The chat line gives the new value and its tier: a value of 12 is shown with 10.
            const u32 value = c->stat[STAT_TIERED].confirmed;
            Procs().commPostText(CHAT_CHANNEL_STAT, TextEncode(TEXT_STAT_TIER, TEXT_PARAM_NUM1, value,
                                                               TEXT_PARAM_NUM1 + 1, StatTier(value), 0u));
        }
    }
}

// Gives the confirmed value, so a change from 0xed does not show until the confirm has run. An
// index past the last gives 0.
u32 CharCliGetStat(u32 stat) {
    return stat < CHAR_STATS ? Ctx()->stat[stat].confirmed : 0;
}

// The bit must be below CHAR_STATS_VIS; a larger one is a caller's mistake and is asserted.
u32 CharCliGetStatVis(u32 bit) {
    ASSERTMSG(bit < CHAR_STATS_VIS, "vis < CHAR_STATS_VIS");
    return Ctx()->statVis >> bit & 1;
}

u32 CharCliGetStatVisMask() {
    return Ctx()->statVis;
}

// Counters A to D are slots 0 to 3, filled by messages 0xe9 to 0xec in that order.
u32 CharCliGetCounterA() {
    return Ctx()->counters[0];
}
u32 CharCliGetCounterB() {
    return Ctx()->counters[1];
}
u32 CharCliGetCounterC() {
    return Ctx()->counters[2];
}
u32 CharCliGetCounterD() {
    return Ctx()->counters[3];
}

// Gives 4 when both are equal, 1 when statistic 3 is larger and 0 when statistic 1 is: 20 against
// 30 gives 1.
u32 CharCliCompareStats13() {
    const Context* c = Ctx();
    const u32 s1 = c->stat[1].confirmed;
    const u32 s3 = c->stat[3].confirmed;
    return s1 == s3 ? 4 : s3 >= s1 ? 1 : 0;
}

u32 CharCliGetWord6f() {
    return Ctx()->word6f;
}
u32 CharCliGetWord7b() {
    return Ctx()->word7b;
}

// The pointer leads into the stored name, and the next 0xae may make it stale.
const char16_t* CharCliGetControlledName() {
    const Context* c = Ctx();
    return c->hasControlledName ? c->controlledName.c_str() : nullptr;
}

u32 CharCliGetEffectTarget() {
    return Ctx()->effectTarget;
}
u32 CharCliGetPairA() {
    return Ctx()->pair[0];
}
u32 CharCliGetPairB() {
    return Ctx()->pair[1];
}
u32 CharCliGetTeamToken() {
    return Ctx()->playerTeamToken;
}

void CharCliGetTrackedLocation(CharCliLocation* out) {
    *out = Ctx()->trackedLocation;
}

// The name is a pointer into the record and can go stale with the next 0x31, while the values are
// copied.
bool CharCliGetAcctNameData(CharCliAcctName* out) {
    const AcctNameData* d = Ctx()->acctNameData;
    *out = {};
    if (!d)
        return false;
    out->name = d->name.c_str();
    // The length comes from the output array, so the record's array must be at least as large and
    // hold the same type.
    memcpy(out->values, d->values, sizeof(out->values));
    return true;
}

// Titles whose value word is 0 are skipped, blank ones among them. The caller starts *index at 0
// and stops at -1; *index is left just past the title returned.
i32 CharCliTitleEnum(u32* index) {
    const Context* c = Ctx();
    for (u32 i = *index; i < c->titles.size(); ++i) {
        if (c->titles[i].block[1]) {
            *index = i + 1;
            return (i32)i;
        }
    }
    *index = (u32)c->titles.size();
    return -1;
}

// A 0 can mean either no such title or a title whose value is 0.
u32 CharCliTitleGetValue(u32 index) {
    const Context* c = Ctx();
    return index < c->titles.size() ? c->titles[index].block[1] : 0;
}

// Null only past the end of the list; a blank entry below it gives an empty string.
const char16_t* CharCliTitleGetTextA(u32 index) {
    const Context* c = Ctx();
    return index < c->titles.size() ? c->titles[index].textA.c_str() : nullptr;
}

const char16_t* CharCliTitleGetTextB(u32 index) {
    const Context* c = Ctx();
    return index < c->titles.size() ? c->titles[index].textB.c_str() : nullptr;
}

// True means only that the index lies within the list; a blank entry also passes, with empty
// texts. The words are copied, the texts are pointers into the title.
bool CharCliTitleGet(u32 index, CharCliTitleRecord* out) {
    const Context* c = Ctx();
    *out = {};
    if (index >= c->titles.size())
        return false;
    const Title& t = c->titles[index];
    *out = {t.block[0], t.block[1], t.block[2], t.block[3], t.block[4], t.block[5], t.block[6], t.block[7],
            t.textA.c_str(), t.textB.c_str()};
    return true;
}

// The tier is an index into the tagged texts filled by 0xf2, not into the titles.
bool CharCliTitleTrackGet(u32 tier, CharCliTitleTrack* out) {
    const Context* c = Ctx();
    *out = {};
    if (tier >= c->taggedTexts.size())
        return false;
    const TaggedText& t = c->taggedTexts[tier];
    *out = {t.flags, t.number, t.text.c_str()};
    return true;
}

// Both outputs are written on every path, so neither pointer may be null.
const char16_t* CharCliTaggedTextGetText(u32 index, u32* flags, u32* number) {
    const Context* c = Ctx();
    if (index >= c->taggedTexts.size()) {
        *flags = *number = 0;
        return nullptr;
    }
    const TaggedText& t = c->taggedTexts[index];
    *flags = t.flags;
    *number = t.number;
    return t.text.c_str();
}

// Joins two bits into a number from 0 to 3: SET_A1 counts 2 and SET_A2 counts 1, so a bit in
// SET_A1 alone gives 2.
u32 CharCliGetMapBitsA(u32 bit) {
    const std::vector<u32>* s = Ctx()->missionBits;
    return 2 * BitGet(s[SET_A1], bit) + BitGet(s[SET_A2], bit);
}

u32 CharCliGetMapBitsB(u32 bit) {
    const std::vector<u32>* s = Ctx()->missionBits;
    return 2 * BitGet(s[SET_B1], bit) + BitGet(s[SET_B2], bit);
}

// The pointer leads into the live set and can go stale when 0x93, 0x94 or 0x98 changes it; fetch
// it again after a broadcast.
const u32* CharCliGetMissionSet(u32 set, u32* words) {
    ASSERT(set < 5);
    const std::vector<u32>& s = Ctx()->missionBits[set];
    *words = (u32)s.size();
    return s.data();
}

// This set is filled whole by 0x93 and gains single bits through 0x98.
const u32* CharCliGetUnlockedMaps(u32* words) {
    return CharCliGetMissionSet(SET_EXTRA, words);
}

const u32* CharCliGetAccountBits(u32* words) {
    const std::vector<u32>& s = Ctx()->accountBits;
    *words = (u32)s.size();
    return s.data();
}

// Stops at the first entry with the key. An unknown key gives 0, the same as a stored 0.
u32 CharCliKeyValueGet(u32 key) {
    for (const Context::KeyValue& kv : Ctx()->keyValues) {
        if (kv.key == key)
            return kv.value;
    }
    return 0;
}
