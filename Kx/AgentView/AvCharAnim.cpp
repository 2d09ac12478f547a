// Character animation sets: a set indexes the sequence ids of one model file in runs of equal ids
// and caches, per weapon kind and character animation, the run chosen (the kind's own letter
// first, then the letters of the kinds it resembles, then every other, through the base ids'
// fallbacks). Sets are shared by file name and destroyed 60 s after their last release.
#include "Kx/AgentView/AvCharAnim.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Random.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlSeq.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvSeq.h"

namespace IAgentView {

namespace {

// One marker serves three uses: a base an animation row doesn't have, a search that found no run,
// and a cached failure in choices.
constexpr u32 NONE = 0xFFFFFFFF;
// Cache entries: 0 not looked up, NONE nothing found, else the run's index + 1.
constexpr u32 NOT_LOOKED_UP = 0;
constexpr u32 MAX_RUNS = 65535;
// In characters. A longer name is cut here before it becomes a key, so names that agree up to this
// length share one set.
constexpr u32 MAX_NAME = 260;
constexpr f64 PURGE_SECONDS = 15.0;
constexpr f64 UNUSED_SECONDS = 60.0;
constexpr u32 ATTEMPTS = 3;
constexpr u32 PREFERENCES = 8;
constexpr u32 IDLE_LETTER = 4;

// Must stay in ascending order, since Build looks ids up here with a binary search. Each also has
// to pass the letter test there: 0x3036F616 less 0x30000000 is 3601942, which leaves 4 when
// divided by 23, the IDLE_LETTER.
constexpr u32 IDLE_VARIANTS[] = {0x3036F616, 0x313AC9D1, 0x358F8A7B, 0x48A1B171, 0x5E4178FF, 0xBEC590C6};

// The 23 letters of sequence names, and each weapon kind's letter and preferences.
constexpr char LETTERS[] = "abcdefghijlmnopqrstuwxy";
struct WeaponKind {
    char letter;
    // Kind indexes into WEAPON_KINDS, not letters. Each row starts with its own kind and names no
    // kind twice; CharAnimLetterOrder counts on that to fill its array exactly.
    u8 preferences[PREFERENCES];
};
constexpr WeaponKind WEAPON_KINDS[CHAR_WEAPON_KINDS] = {
    {'u', {0, 1, 9, 5, 3, 4, 8, 7}},  {'s', {1, 9, 5, 0, 3, 4, 8, 7}}, {'w', {2, 1, 9, 5, 0, 3, 4, 7}},
    {'h', {3, 4, 2, 1, 9, 0, 8, 7}},  {'b', {4, 1, 2, 9, 0, 3, 8, 7}}, {'t', {5, 1, 7, 8, 0, 4, 3, 9}},
    {'p', {6, 3, 4, 0, 1, 8, 7, 9}},  {'r', {7, 1, 2, 8, 9, 0, 4, 3}}, {'c', {8, 7, 1, 2, 9, 0, 3, 4}},
    {'d', {9, 1, 2, 5, 0, 3, 8, 4}},  {'y', {10, 3, 8, 2, 1, 0, 7, 9}}, {'a', {11, 5, 1, 8, 2, 7, 3, 9}},
};

// The position in LETTERS, which has no k, v or z: 'h' gives 7, but 'l' gives 10 and 'w' gives 20.
// A letter that isn't listed gives NONE.
constexpr u32 LetterIndex(char letter) {
    for (u32 i = 0; LETTERS[i]; ++i)
        if (LETTERS[i] == letter)
            return i;
    return NONE;
}

constexpr u32 KindLetter(u32 kind) {
    return LetterIndex(WEAPON_KINDS[kind].letter);
}

// Bases 0xFFFFFFFD, 0xFFFFFFFC and 0xFFFFFFFE: the caller gives the sequence. The second base
// of row 29 is 0, a base like any other.
constexpr CharAnimRow ANIM_ROWS[CHAR_ANIMATIONS] = {
    {{0x33E48DF5, NONE}, 0x0, false, 0x0, 0x0, false, 0},
    {{0x33E48D3C, NONE}, 0x0, false, 0x0, 0x0, false, 0},
    {{0x33E46F23, NONE}, 0x0, false, 0x0, 0x0, false, 0},
    {{0x3712868A, NONE}, 0x1, false, 0x0, 0x0, true, 0},
    {{0x372F7BDC, NONE}, 0x10, false, 0x0, 0x0, false, 4},
    {{0x370D234D, 0x33E3FEA7}, 0x10, false, 0x0, 0x0, false, 4},
    {{0x33E46E31, NONE}, 0x10, false, 0x0, 0x0, false, 4},
    {{0x37128598, NONE}, 0x11, false, 0x0, 0x0, true, 4},
    {{0x31B7057B, NONE}, 0x18, false, 0x0, 0x0, false, 4},
    {{0x372F7CCE, NONE}, 0x18, false, 0x0, 0x0, false, 4},
    {{0x300025FB, NONE}, 0x18, false, 0x0, 0x0, false, 4},
    {{0x370D243F, NONE}, 0x18, false, 0x0, 0x0, false, 4},
    {{0xFFFFFFFD, NONE}, 0x20, false, 0x2, 0x0, false, 4},
    {{0xFFFFFFFD, NONE}, 0x20, false, 0x2, 0x0, false, 0},
    {{0x3001CE8E, NONE}, 0x30, false, 0x0, 0x0, false, 4},
    {{0x30022D0D, NONE}, 0x30, false, 0x0, 0x0, false, 4},
    {{0x33BBD495, NONE}, 0x30, false, 0x0, 0x0, false, 4},
    {{0x365BE353, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x337428C9, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x3712C1C2, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x372C6088, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x365BD0E4, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x37136D6F, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x372D0C35, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x365BEA51, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x304ED229, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x304FEF53, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x371386DC, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x372D25A2, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x35A3BF31, 0x00000000}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x365BF223, 0x37316AC3}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x36FF1A97, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x304FEF10, NONE}, 0x40, false, 0x8, 0x0, false, 0},
    {{0x35B1C59C, NONE}, 0x50, false, 0x0, 0x0, false, 4},
    {{0x33D7112B, 0x300F0B66}, 0x50, false, 0x400, 0x0, false, 4},
    {{0x3712868A, NONE}, 0x110, false, 0x0, 0x20, false, 0},
    {{0x30321B82, NONE}, 0x110, false, 0x1, 0x0, false, 0},
    {{0x3158BD67, NONE}, 0x110, false, 0x1, 0x0, false, 0},
    {{0x36557AF2, NONE}, 0x110, false, 0x1, 0x0, false, 0},
    {{0x3719E6E0, NONE}, 0x110, false, 0x1, 0x0, false, 0},
    {{0x305EA15B, NONE}, 0x110, false, 0x0, 0x0, false, 0},
    {{0x337C96C1, NONE}, 0x120, false, 0x0, 0x20, false, 4},
    {{0x3001DCFE, NONE}, 0x120, false, 0x0, 0x20, false, 4},
    {{0x3011E7B1, NONE}, 0x120, false, 0x0, 0x20, false, 4},
    {{0x34D2901F, NONE}, 0x120, true, 0x0, 0x20, false, 4},
    {{0xFFFFFFFC, NONE}, 0x120, false, 0x0, 0x0, false, 4},
    {{0x34249693, NONE}, 0x120, false, 0x1, 0x0, false, 4},
    {{0x35621277, NONE}, 0x120, false, 0x1, 0x0, false, 4},
    {{0x30398267, NONE}, 0x120, false, 0x1, 0x0, false, 4},
    {{0x3160244C, NONE}, 0x120, false, 0x1, 0x0, false, 4},
    {{0x305009BE, NONE}, 0x120, false, 0x1, 0x0, false, 4},
    {{0x3176ABA3, NONE}, 0x120, false, 0x1, 0x0, false, 4},
    {{0x37306E37, 0x30500FF1}, 0x120, false, 0x1, 0x0, false, 4},
    {{0x338019B5, NONE}, 0x180, false, 0x0, 0x0, false, 4},
    {{0x36738A6D, NONE}, 0x180, false, 0x0, 0x0, false, 4},
    {{0x338019B5, 0x36D2D133}, 0x200, false, 0x410, 0x0, false, 4},
    {{0x3001EFF5, NONE}, 0x201, false, 0x410, 0x0, false, 4},
    {{0x33E47BF0, NONE}, 0x200, false, 0x410, 0x0, false, 0},
    {{0x33D7112B, 0x300F0B66}, 0x201, false, 0x410, 0x0, false, 4},
    {{0xFFFFFFFE, NONE}, 0x300, false, 0x0, 0x0, false, 4},
    {{0xFFFFFFFE, NONE}, 0x300, false, 0x0, 0x0, false, 0},
    {{0x30213BC4, NONE}, 0x500, false, 0x0, 0x0, false, 7},
    {{0x30213BC4, NONE}, 0x500, false, 0x400, 0x0, false, 4},
};

// The sequences that share one id: first is the position in the model's id list as the fill
// callback gave it, and the count positions from there belong to the run.
struct Run {
    u32 id;
    u32 first;
    u32 count;
};

}  // namespace

struct CharAnimSet {
    std::u16string key;  // the file name folded to lower case
    // The cache itself holds one reference, so 1 means nobody uses the set and it waits in the
    // unused list.
    u32 refs = 0;
    // Indexed by kind + CHAR_WEAPON_KINDS * animation. The zero fill matters: it marks every entry
    // as NOT_LOOKED_UP.
    u32 choices[CHAR_WEAPON_KINDS * CHAR_ANIMATIONS] = {};
    TArray<Run> runs;  // by id
    TArray<u32> idles;
    TArray<u32> keys;  // sorted
    // The clock when refs last fell to 1; it's read only while the set is in the unused list.
    f64 released = 0;
    TLink unusedLink;
};

namespace {

struct AnimCache {
    std::unordered_map<std::u16string, CharAnimSet*> sets;
    TList<CharAnimSet> unused{LINK_OFFSET(CharAnimSet, unusedLink)};
    f64 lastPurge = 0;
};

AnimCache& Cache() {
    static AnimCache s_cache;
    return s_cache;
}

// Folds only A to Z; other characters are compared as they are.
std::u16string FoldedName(const char16_t* name) {
    std::u16string key;
    for (u32 i = 0; name[i] && i < MAX_NAME; ++i) {
        const char16_t c = name[i];
        key.push_back(c >= u'A' && c <= u'Z' ? (char16_t)(c - u'A' + u'a') : c);
    }
    return key;
}

// The index of the run of the id, or NONE.
u32 FindRun(const CharAnimSet* set, u32 id) {
    const Run* begin = set->runs.begin();
    const Run* end = set->runs.end();
    // Relies on the runs being sorted by id, as Build leaves them.
    const Run* it = std::lower_bound(begin, end, id, [](const Run& r, u32 v) { return r.id < v; });
    return it != end && it->id == id ? (u32)(it - begin) : NONE;
}

// Turns the id list into sorted runs. Ids {7, 5, 5} become the single runs {7,0,1}, {5,1,1},
// {5,2,1}; sorting puts both 5s first, and merging leaves {5,1,2} and {7,0,1}. The caller's keys
// array is sorted in place before it is copied.
void Build(CharAnimSet* set, bool withIdle, TArray<u32>& ids, TArray<u32>& keys) {
    TArray<Run> runs;
    for (u32 i = 0; i < ids.Count(); ++i)
        runs.Add({ids[i], i, 1});
    // Stable, so equal ids keep their model order and the merged run starts at the lowest index.
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.id < b.id; });
    // Equal ids form one run; a model's equal ids are neighbours, so the run's indexes follow on.
    for (const Run& r : runs) {
        if (set->runs.Count() && set->runs[set->runs.Count() - 1].id == r.id)
            ++set->runs[set->runs.Count() - 1].count;
        else
            set->runs.Add(r);
    }
    // With no runs every lookup in the set fails in the normal way and idles stays empty too; the
    // link keys are still stored.
    if (set->runs.Count() > MAX_RUNS) {
        LogMsg(2, "AgentView: a model has %u sequence runs; its animation set is left empty", set->runs.Count());
        set->runs.Clear();
    }
    if (withIdle)
        for (const Run& r : set->runs)
            if ((r.id - 0x30000000u) % 23u == IDLE_LETTER &&
                std::binary_search(std::begin(IDLE_VARIANTS), std::end(IDLE_VARIANTS), r.id))
                set->idles.Add(r.id);
    std::sort(keys.begin(), keys.end());
    for (u32 key : keys)
        set->keys.Add(key);
}

void Destroy(CharAnimSet* set) {
    // The entry goes before the set is deleted, because the key used to find it lives in the set.
    Cache().sets.erase(set->key);
    delete set;
}

// Called only from a release, so an unused set lives on past its 60 seconds until some later
// release gets through the interval test.
void Purge() {
    AnimCache& cache = Cache();
    const f64 now = AvTriggerClock();
    // The second test lets a purge run when the clock has gone backwards, for example after a
    // restart from zero; otherwise purging would stop until the clock passed the old value.
    if (now - cache.lastPurge < PURGE_SECONDS && now >= cache.lastPurge)
        return;
    cache.lastPurge = now;
    for (CharAnimSet* set = cache.unused.Head(); set;) {
        // Read before Destroy can delete the set it is taken from.
        CharAnimSet* next = cache.unused.Next(set);
        if (now - set->released > UNUSED_SECONDS)
            Destroy(set);
        set = next;
    }
}

// The run of the first of the letters that has one.
u32 FirstRun(const CharAnimSet* set, u32 seq, const u32* letters, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        const u32 run = FindRun(set, AvSeqVariant(seq, letters[i]));
        if (run != NONE)
            return run;
    }
    return NONE;
}

// The order is base, then fallback attempt, then letter: a fallback of the first base under any
// letter wins over the second base under the kind's own letter.
u32 Search(const CharAnimSet* set, u32 kind, u32 animation) {
    const CharAnimRow& row = ANIM_ROWS[animation];
    u32 letters[CHAR_WEAPON_KINDS];
    CharAnimLetterOrder(kind, letters);
    for (u32 base : row.base) {
        if (base == NONE)
            continue;
        for (u32 attempt = 0; attempt < ATTEMPTS; ++attempt) {
            const u32 seq = AvSeqGetFallback(base, attempt);
            // An attempt without a sequence is skipped, not taken as the end, so the later ones
            // are still tried.
            if (seq == AV_SEQ_NONE)
                continue;
            // letters[0] is the kind's own letter. For a row with ownLetterFirst, attempt 0 tries
            // that one alone and moves on to the fallbacks without trying the other kinds' letters
            // on it.
            const u32 count = attempt == 0 && row.ownLetterFirst ? 1 : CHAR_WEAPON_KINDS;
            const u32 run = FirstRun(set, seq, letters, count);
            if (run != NONE)
                return run;
        }
    }
    return NONE;
}

}  // namespace

// Writes letter indexes for all kinds, the preferred ones first and the rest by kind number. Kind
// 0 gives the kinds 0, 1, 9, 5, 3, 4, 8, 7 and then 2, 6, 10, 11, that is u, s, d, t, h, b, c, r,
// w, p, y, a.
void CharAnimLetterOrder(u32 kind, u32 letters[CHAR_WEAPON_KINDS]) {
    ASSERT(kind < CHAR_WEAPON_KINDS);
    const u8* prefs = WEAPON_KINDS[kind].preferences;
    u32 count = 0;
    for (u32 i = 0; i < PREFERENCES; ++i)
        letters[count++] = KindLetter(prefs[i]);
    for (u8 k = 0; k < CHAR_WEAPON_KINDS; ++k)
        if (std::find(prefs, prefs + PREFERENCES, k) == prefs + PREFERENCES)
            letters[count++] = KindLetter(k);
}

const CharAnimRow& CharAnimGetRow(u32 animation) {
    ASSERTMSG(animation < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS");
    return ANIM_ROWS[animation];
}

// Returns the set with a reference that the caller gives back through CharAnimSetRelease. When the
// name is already cached, fill isn't called and withIdle has no effect: whoever built the set
// decided both.
CharAnimSet* CharAnimSetGetNamed(const char16_t* fileName, bool withIdle, CharAnimFill fill, const void* source) {
    AnimCache& cache = Cache();
    std::u16string key = FoldedName(fileName);
    auto found = cache.sets.find(key);
    if (found != cache.sets.end()) {
        CharAnimSet* set = found->second;
        // Takes a waiting set off the unused list, so that a purge can't destroy it while it is in
        // use. Its cached choices remain valid.
        set->unusedLink.Unlink();
        ++set->refs;
        return set;
    }
    auto* set = new CharAnimSet;
    set->key = std::move(key);
    TArray<u32> ids, keys;
    fill(source, &ids, &keys);
    Build(set, withIdle, ids, keys);
    // One reference for the cache and one for the caller.
    set->refs = 2;
    cache.sets.emplace(set->key, set);
    return set;
}

CharAnimSet* CharAnimSetGet(HModel model, bool withIdle) {
    char16_t name[MAX_NAME + 1] = {};
    ModelGetFileName(model, MAX_NAME + 1, name);
    // The model is read only during this call, and the set keeps no pointer to it.
    return CharAnimSetGetNamed(name, withIdle,
                               [](const void* source, TArray<u32>* ids, TArray<u32>* keys) {
                                   ModelSeqGetIds((HModel)source, ids);
                                   ModelGetLinkKeys((HModel)source, keys);
                               },
                               model);
}

void CharAnimSetRelease(CharAnimSet* set) {
    Purge();
    // The last reference belongs to the cache, and only Destroy ends it; a caller may release only
    // what it got.
    ASSERTMSG(set->refs > 1, "a released animation set is held");
    if (--set->refs == 1) {
        set->released = AvTriggerClock();
        Cache().unused.LinkTail(set);
    }
}

bool CharAnimChoose(CharAnimSet* set, u32 kind, u32 animation, CharAnimChoice* out) {
    ASSERTMSG(animation < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS");
    ASSERT(kind < CHAR_WEAPON_KINDS);
    u32& entry = set->choices[kind + CHAR_WEAPON_KINDS * animation];
    if (entry == NOT_LOOKED_UP) {
        const u32 run = Search(set, kind, animation);
        // Stored one higher because 0 means not looked up: run 0 is kept as 1. A failure is stored
        // as well, so a missing animation is searched for only once per kind.
        entry = run == NONE ? NONE : run + 1;
    }
    if (entry == NONE) {
        *out = {AV_SEQ_NONE, 0};
        return false;
    }
    const Run& run = set->runs[entry - 1];
    out->seqId = run.id;
    // Picks one of the run's sequences at random: first 1 and count 2 give index 1 or 2. The
    // choice of run is cached, but this pick is made anew on each call.
    out->index = run.first + (run.count > 1 ? RandomU32() % run.count : 0);
    return true;
}

// A narrower lookup than CharAnimChoose: no fallbacks, no cache, and the first index of the run
// instead of a random one. On failure index is left untouched.
bool CharAnimFindBase(const CharAnimSet* set, u32 kind, u32 base, u32* index) {
    ASSERT(kind < CHAR_WEAPON_KINDS);
    const u8* prefs = WEAPON_KINDS[kind].preferences;
    // The kind itself, its next two preferences, then kind 0 as a last resort: kind 3 tries h, b,
    // w, u. For kind 0 the last letter repeats the first, which changes nothing.
    const u32 letters[] = {KindLetter(prefs[0]), KindLetter(prefs[1]), KindLetter(prefs[2]), KindLetter(0)};
    const u32 run = FirstRun(set, base, letters, 4);
    if (run == NONE)
        return false;
    *index = set->runs[run].first;
    return true;
}

// Gives AV_SEQ_NONE when there is nothing to pick from, as in a set built without withIdle.
u32 CharAnimRandomIdle(const CharAnimSet* set) {
    return set->idles.Count() ? set->idles[RandomU32() % set->idles.Count()] : AV_SEQ_NONE;
}

bool CharAnimHasKey(const CharAnimSet* set, u32 key) {
    return std::binary_search(set->keys.begin(), set->keys.end(), key);
}

void CharAnimCacheShutdown() {
    AnimCache& cache = Cache();
    // Destroy erases from the map, so the loop takes the first entry afresh each time. All users
    // must have released their sets by now.
    while (!cache.sets.empty()) {
        CharAnimSet* set = cache.sets.begin()->second;
        ASSERTMSG(set->refs == 1, "ptr->GetRefCount() == 1");
        Destroy(set);
    }
    cache.lastPurge = 0;
}

// Includes the sets that nobody uses and that wait to be purged.
u32 CharAnimCacheCount() {
    return (u32)Cache().sets.size();
}

}  // namespace IAgentView
