/*
 * Turns agent events (impacts, footsteps, armour rustle, projectile flights, swings, model events)
 * into sound files and hands them to the procedures behind AvProcs. A sound comes either from a
 * fixed file id turned into a path, or from a key looked up in the model, where one of several
 * files is picked at random. Simple sounds go through soundPlayAt; impacts, flights and swings go
 * through soundPlayScripted with parallel arrays of keys and values. The shared state holds the
 * impact table, a sliding count of recent impacts and a reusable file array. AvSoundInit must fill
 * the table before impacts of kinds 1 to 7 can be heard.
 */
#include "Kx/AgentView/AvSound.h"

#include <bit>
#include <cmath>
#include <unordered_map>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Services/Random.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvModules.h"

namespace {

constexpr u32 SOUND_HANDLE = 0x1, SOUND_NO_HANDLE = 0x41, SOUND_IMPORTANT = 0x2000;

constexpr u32 MODEL_EVENT_KEYS[AV_SOUND_MODEL_EVENTS] = {0x300F0AA8, 0xC0933155, 0x9D240AA8,
                                                         0x4FA575C2, 0x7F99CF5D, 0x3282286F};
constexpr u32 EFFECT_FILES[AV_SOUND_EFFECTS] = {230194};
constexpr u32 FLIGHT_FILE = 301114, SWING_FILE = 276806;

// Impact files of kinds 1 to 7 by target bit.
constexpr u32 IMPACT_KINDS_IN_TABLE = 7;
constexpr u32 IMPACT_FILES[IMPACT_KINDS_IN_TABLE][AV_SOUND_TARGET_BITS] = {
    {79815, 87269, 79822, 79828, 175198, 89729, 79839, 79840, 175204, 79839},
    {78310, 111855, 78332, 78343, 175210, 111855, 78354, 78522, 175214, 78354},
    {78959, 78970, 78981, 78986, 175220, 111856, 79008, 79019, 175221, 79008},
    {175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311, 175294},
    {205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205612},
    {205645, 205656, 205667, 205678, 205679, 205690, 205701, 205712, 205723, 205701},
    {80405, 79041, 79050, 79504, 175316, 111857, 79085, 79096, 175320, 79085},
};
// By kind, 0: none.
constexpr u32 CROWD_FILES[AV_SOUND_IMPACT_KINDS] = {0, 0, 78952, 78953, 175227, 205545, 0, 35027};
// Used when the impact table has no file. Kinds 0 to 7 are zero here because kind 0 asks the model
// and 1 to 7 have table rows; kinds from 8 on have one file whatever the target.
constexpr u32 DEFAULT_FILES[AV_SOUND_IMPACT_KINDS] = {0,      0,      0,      0,      0,      0,      0,     0,
                                                      111858, 107746, 111859, 107738, 111861, 107742, 111860};
// The model's own impact keys of kind 0, two a target bit, and the generic one.
constexpr u32 MODEL_IMPACT_KEYS[AV_SOUND_TARGET_BITS][2] = {
    {0x301369CE, 0x314AC299}, {0x34BCBF43, 0x33D97C67}, {0x3002959E, 0x314AC299}, {0x32F8E42D, 0x4C0EC2AB},
    {0x3732DB6D, 0x32F8E42D}, {0x33D97C67, 0x34BCBF43}, {0x4C0EC2AB, 0x32F8E42D}, {0x314AC299, 0x301369CE},
    {0x300F55E9, 0x314AC299}, {0x4C0EC2AB, 0x32F8E42D}};
constexpr u32 MODEL_IMPACT_GENERIC = 0x371374D6;
constexpr u32 IMPACT_FALLBACK_KIND = 3;
constexpr u32 SCRIPT_FLAG_A = 0xD2064289, SCRIPT_FLAG_B = 0xD204D98E;
constexpr u32 CROWD_CHANCE = 6;

// One base key per terrain class, counted from 1; a footstep key is this base plus an offset.
// Classes 2 and 12 share a base and so sound alike.
constexpr u32 FOOTSTEP_BASE[AV_SOUND_TERRAIN_CLASSES] = {0xD5197425, 0x3634EAA8, 0x9F2F07C6, 0xC645F321,
                                                         0x3179E5CB, 0x4F1652C4, 0x4FB099FD, 0x36EB9990,
                                                         0x5475D4DB, 0x36FB0255, 0xE5AC3288, 0x3634EAA8};
// Two entries per profession, one for each foot. Negative offsets rely on unsigned wraparound when
// added to the base.
constexpr i32 FOOTSTEP_OFFSET[2 * AV_SOUND_PROFESSIONS] = {0x0,     0x8A,    0x211,  0x29B,  -0x211, -0x187, -0x1088,
                                                           -0xFFE,  -0x1299, -0x120F, -0xE77, -0xDED, -0x16BB, -0x1631,
                                                           0xE77,   0xF01,   0x844,  0x8CE,  0xC66,  0xCF0};
constexpr u32 DEFAULT_PROFESSION = 2;

// Armour rustle by foot, for the flags in their order of precedence.
constexpr u32 RUSTLE_FLAGS[4] = {0x20, 0x2, 0x200, 0x40};
constexpr u32 RUSTLE_FILES[2][4] = {{230139, 230040, 230106, 230073}, {230128, 230029, 230095, 230062}};

constexpr u32 FLIGHT_LENGTH_KEY = 0xF604410C;
constexpr f32 FLIGHT_HEARD_AT = 0.9f;
constexpr f32 FLIGHT_LEAD = 0.22f;
constexpr i32 FLIGHT_MIN_LENGTH = 100;
constexpr u32 SWING_KEY_A = 0x590BA63D, SWING_KEY_C = 0x590BC47E, SWING_KEY_B = 0x590BC668;

// The window that counts impacts over its four buckets.
constexpr u32 BUCKETS = 4;
// The two values must stay reciprocal: the first moves the window's start, the second turns
// elapsed time into a bucket number.
constexpr f32 BUCKET_SECONDS = 1.5f, BUCKETS_PER_SECOND = 0.6666667f;

struct SoundState {
    std::unordered_map<u32, u32> impacts;  // (kind << 16) | target bit -> file
    // A ring: head is the oldest bucket, start is the time at which that bucket begins, and count
    // is always the sum of the buckets.
    u32 buckets[BUCKETS] = {};
    u32 head = 0, count = 0;
    f32 start = 0;
    TArray<const char16_t*> files;
} s;

struct Path {
    explicit Path(u32 fileId) { FilePathFromId(fileId, text); }
    char16_t text[FILE_ID_MAX_PATH];
};

u32 Flags(u32 flags, bool important) {
    return important ? flags | SOUND_IMPORTANT : flags;
}

// The temporary Path owns the text and lives only until the call returns.
void PlayOnce(u32 fileId, const f32 position[3], bool important) {
    AvSoundPlayAt(Path(fileId).text, position, important);
}

// Counts the impact in the window; its count after.
u32 CountImpact() {
    const f32 t = (f32)AvTriggerClock();
    u32 n = 0;
    // After 12 seconds or more every bucket is stale, so the window restarts at this impact
    // instead of sliding. The negated comparison also sends a NaN time here.
    if (!(t - s.start < BUCKETS * 2 * BUCKET_SECONDS)) {
        for (u32& b : s.buckets)
            b = 0;
        s.count = 0;
        s.head = 0;
        s.start = t;
    } else {
        const f32 offset = (t - s.start) * BUCKETS_PER_SECOND;
        n = offset > 0 ? (u32)offset : 0;
        // Slides the window until the impact falls inside its four buckets. With start 0 and t 7,
        // the offset is 4.67 and n is 4: the oldest bucket is dropped, start becomes 1.5, head 1
        // and n 3, so the impact lands in bucket (1 + 3) % 4 = 0, the one just emptied.
        while (n >= BUCKETS) {
            s.count -= s.buckets[s.head];
            s.buckets[s.head] = 0;
            s.start += BUCKET_SECONDS;
            s.head = (s.head + 1) % BUCKETS;
            --n;
        }
    }
    ++s.buckets[(s.head + n) % BUCKETS];
    return ++s.count;
}

// The key holds the target as a mask, not an index: kind 3 with target 0x4 is 0x30004, file 78981.
// Returns 0 when there is no entry.
u32 ImpactFile(u32 kind, u32 bit) {
    auto it = s.impacts.find(kind << 16 | bit);
    return it == s.impacts.end() ? 0 : it->second;
}

}  // namespace

void AvSoundInit() {
    s.impacts.clear();
    for (u32 kind = 1; kind <= IMPACT_KINDS_IN_TABLE; ++kind)
        for (u32 b = 0; b < AV_SOUND_TARGET_BITS; ++b)
            s.impacts[kind << 16 | 1u << b] = IMPACT_FILES[kind - 1][b];
    for (u32& b : s.buckets)
        b = 0;
    s.head = s.count = 0;
    s.start = 0;
}

void AvSoundShutdown() {
    s.impacts.clear();
    s.files.Clear();
}

void AvSoundPlayAt(const char16_t* name, const f32 position[3], bool important) {
    AvProcs().soundPlayAt(name, position, important);
}

// Returns null when the model has no file for the key. The shared array must be empty on entry and
// is emptied again before returning; it holds bare pointers, so clearing it leaves the names
// themselves alone.
const char16_t* AvSoundModelPick(HModel model, u32 key) {
    ASSERTMSG(!s.files.Count(), "!s_reusableFileArray.Count()");
    ModelGetSoundFiles(model, key, &s.files);
    const char16_t* name = nullptr;
    if (s.files.Count() == 1)
        name = s.files[0];
    else if (s.files.Count() > 1)
        name = s.files[RandomU32() % s.files.Count()];
    s.files.Clear();
    return name;
}

void AvSoundPlayModelEvent(HModel model, u32 event, const f32 position[3], bool important) {
    if (!model || event >= AV_SOUND_MODEL_EVENTS)
        return;
    if (const char16_t* name = AvSoundModelPick(model, MODEL_EVENT_KEYS[event]))
        AvSoundPlayAt(name, position, important);
}

void AvSoundPlayEffect(u32 effect, const f32 position[3], bool important) {
    if (effect >= AV_SOUND_EFFECTS) {
        LogMsg(2, "AgentView: no effect sound %u", effect);
        return;
    }
    PlayOnce(EFFECT_FILES[effect], position, important);
}

void AvSoundImpact(HModel model, u32 kind, u32 targets, const f32 position[3], f32 volume, bool scriptFlagA,
                   bool scriptFlagB, bool important) {
    // Bits above the known targets are ignored, but at least one known bit must remain: with none,
    // the bit index below would be 32 and run past the key table.
    if (kind >= AV_SOUND_IMPACT_KINDS || !(targets & ((1u << AV_SOUND_TARGET_BITS) - 1))) {
        LogMsg(2, "AgentView: no impact sound of kind %u on targets 0x%x", kind, targets);
        return;
    }
    targets &= (1u << AV_SOUND_TARGET_BITS) - 1;
    const AvModuleProcs& procs = AvProcs();
    // Counting comes first in the condition so that each accepted impact enters the window,
    // whatever its kind. The crowd sound plays in addition to the impact's own, for about one
    // impact in six while the count is high enough.
    if (CountImpact() >= AV_SOUND_CROWD_COUNT && CROWD_FILES[kind] && RandomU32() % CROWD_CHANCE == 0)
        procs.soundPlayScripted(Path(CROWD_FILES[kind]).text, SOUND_NO_HANDLE, position, volume, 0, nullptr, nullptr);
    // One target bit at random: the lowest after clearing a random number of the lowest.
    const u32 bits = (u32)std::popcount(targets);
    // With targets 0x16 there are three bits; a skip of 2 clears 0x2 and 0x4 and leaves 0x10, bit
    // index 4. Each set bit is about equally likely.
    if (bits > 1)
        for (u32 skip = RandomU32() % bits; skip; --skip)
            targets &= targets - 1;
    const u32 bit = targets & (0u - targets);
    const u32 bitIndex = (u32)std::countr_zero(bit);

    const char16_t* name = nullptr;
    // Declared out here because name may point into it until the final play call.
    char16_t path[FILE_ID_MAX_PATH];
    u32 file = 0;
    if (kind) {
        file = ImpactFile(kind, bit);
        if (!file)
            file = DEFAULT_FILES[kind];
    } else {
        // Tries the two keys for this target, then the generic one, and stops at the first that
        // yields a file. Without a model or a match, the table row of the fallback kind serves.
        if (model)
            for (u32 key : {MODEL_IMPACT_KEYS[bitIndex][0], MODEL_IMPACT_KEYS[bitIndex][1], MODEL_IMPACT_GENERIC})
                if ((name = AvSoundModelPick(model, key)))
                    break;
        if (!name)
            file = ImpactFile(IMPACT_FALLBACK_KIND, bit);
    }
    if (!name && file) {
        FilePathFromId(file, path);
        name = path;
    }
    if (!name)
        return;
    // Keys are packed from the front, so flag B alone sits at index 0. That works because both
    // values are 1; flags with differing values would need their values packed alongside.
    u32 keys[2], count = 0;
    i32 values[2] = {1, 1};
    if (scriptFlagA)
        keys[count++] = SCRIPT_FLAG_A;
    if (scriptFlagB)
        keys[count++] = SCRIPT_FLAG_B;
    procs.soundPlayScripted(name, Flags(SOUND_HANDLE, important), position, volume, count, keys, values);
}

// Returns 0 for no footstep. Terrain class 2, profession 3, foot 1 gives row 1, column 5:
// 0x3634EAA8 - 0x187 = 0x3634E921. Profession 0 counts as the default one.
u32 AvSoundFootstepKey(u32 terrainClass, u32 profession, u32 foot) {
    if (!terrainClass || foot > 1)
        return 0;
    if (!profession)
        profession = DEFAULT_PROFESSION;
    // The 64-bit arithmetic keeps huge arguments from wrapping round to a valid index.
    const u64 index = (u64)(terrainClass - 1) * 2 * AV_SOUND_PROFESSIONS + (u64)(profession - 1) * 2 + foot;
    if (index >= (u64)AV_SOUND_TERRAIN_CLASSES * 2 * AV_SOUND_PROFESSIONS)
        return 0;
    const u32 column = (u32)(index % (2 * AV_SOUND_PROFESSIONS));
    return FOOTSTEP_BASE[index / (2 * AV_SOUND_PROFESSIONS)] + (u32)FOOTSTEP_OFFSET[column];
}

void AvSoundFootstep(HModel model, u32 foot, u32 profession, u32 terrainClass, const f32 position[3], bool important) {
    const u32 key = AvSoundFootstepKey(terrainClass, profession, foot);
    if (!key || !model)
        return;
    if (const char16_t* name = AvSoundModelPick(model, key))
        AvSoundPlayAt(name, position, important);
}

void AvSoundArmorRustle(u32 foot, u32 armourFlags, const f32 position[3], bool important) {
    const u32 quality = AvProcs().soundGetQuality();
    // An important agent rustles from quality 1, others only from quality 2.
    if (quality < (important ? 1u : 2u) || foot > 1)
        return;
    // Only the first matching flag sounds: flags 0x42 on foot 0 match 0x2 before 0x40 and play
    // 230040.
    for (u32 i = 0; i < 4; ++i)
        if (armourFlags & RUSTLE_FLAGS[i]) {
            PlayOnce(RUSTLE_FILES[foot][i], position, important);
            return;
        }
}

void AvSoundProjectileFlight(f32 flightTime, const f32 start[3], const f32 target[3], bool important) {
    if (!std::isfinite(flightTime))
        return;
    f32 at[3];
    for (u32 i = 0; i < 3; ++i)
        at[i] = start[i] + FLIGHT_HEARD_AT * (target[i] - start[i]);
    // The length is sent in milliseconds, less the lead: a flight of 1.5 seconds gives about 1280,
    // while 0.3 seconds would give about 80 and is raised to 100. The upper clamp keeps the float
    // within the range of i32, since converting a larger one is undefined.
    const f32 ms = std::trunc((flightTime - FLIGHT_LEAD) * 1000);
    const i32 length = ms > FLIGHT_MIN_LENGTH ? (ms < 2e9f ? (i32)ms : 2000000000) : FLIGHT_MIN_LENGTH;
    const u32 key = FLIGHT_LENGTH_KEY;
    AvProcs().soundPlayScripted(Path(FLIGHT_FILE).text, Flags(SOUND_HANDLE, important), at, 0, 1, &key, &length);
}

void AvSoundSwing(const f32 position[3], u32 a, u32 b, u32 c, bool important) {
    // Keys and values pair up by index, so both arrays keep the order a, c, b. Unlike the other
    // two, b is not sent as is but as the result of MathHighBitPos.
    const u32 keys[3] = {SWING_KEY_A, SWING_KEY_C, SWING_KEY_B};
    const i32 values[3] = {(i32)a, (i32)c, (i32)MathHighBitPos(b)};
    AvProcs().soundPlayScripted(Path(SWING_FILE).text, Flags(SOUND_HANDLE, important), position, 0, 3, keys, values);
}

// Gives a kind for AvSoundImpact. Kinds 8 to 14 have no table row and end at their default file,
// so item type 3 becomes kind 9 and plays 107746 on any target; unlisted types get kind 3, whose
// file varies with the target.
u32 AvSoundKindForItemType(u32 itemType) {
    switch (itemType) {
    case 3: return 9;
    case 4: return 12;
    case 5: return 13;
    case 6: return 8;
    case 7:
    case 13: return 10;
    case 8: return 14;
    case 11: return 11;
    default: return 3;
    }
}
