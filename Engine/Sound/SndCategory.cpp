// Sound categories and the category profile.
#include "Engine/Sound/SndCategory.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Profile.h"

namespace {

// Keeps a table of category records, keyed by an id computed from the name, and works out how many
// sounds each may play at once. The loaders walk a profile's sections, and a section creates or
// updates the record its name leads to. Callers reach records through the find functions and count
// starts and stops on them. The voice headroom moves each limit between the record's minimum and
// maximum, while mute, or solo on another record, forces it to zero. Loading, creation and limit
// updates share the solo flag, the no-file flag and the last headroom.
class CSndCategory final : public ISndCategory {
public:
    explicit CSndCategory(u32 id) : m_id(id) {}

    i32 GetVolume() const override { return m_volume; }
    i32 GetEffects() const override { return m_effects; }
    i32 GetMaxSounds() const override { return m_limit; }
    i32 GetNumPlaying() const override { return m_playing; }
    void AddPlaying() override { ++m_playing; }
    void RemovePlaying() override { --m_playing; }
    i32 GetSoundType() const override { return m_soundType; }
    i32 Get3DMode() const override { return m_3dMode; }
    i32 GetSolo() const override { return m_solo; }
    i32 GetMute() const override { return m_mute; }
    const char* GetName() const override { return m_name; }

    u32 m_id;
    i32 m_volume = 0;
    i32 m_effects = 0;
    i32 m_playing = 0;
    i32 m_maxSounds = 0;
    i32 m_limit = 0;
    i32 m_minSounds = 0;
    i32 m_soundType = 0;
    i32 m_3dMode = 0;
    i32 m_solo = 0;
    i32 m_mute = 0;
    char m_name[SND_CATEGORY_NAME_CHARS + 1] = {};
};

// Records are held by pointer, so an ISndCategory handed out stays valid when the map grows; only
// SndCategoryDestroyAll invalidates it.
std::unordered_map<u32, std::unique_ptr<CSndCategory>> s_categories;
bool s_soloActive = false;
bool s_noFile = true;
f32 s_headroom = 1.0f;

// Callers look the id up first, since storing over an existing id would free a record that is
// still in use. With a file in force, a category the file does not name keeps its zeros.
CSndCategory* Create(u32 id) {
    auto category = std::make_unique<CSndCategory>(id);
    if (s_noFile) {
        category->m_minSounds = 4;
        category->m_limit = 8;
        category->m_maxSounds = 12;
    }
    CSndCategory* result = category.get();
    s_categories[id] = std::move(category);
    return result;
}

CSndCategory* Lookup(u32 id) {
    auto it = s_categories.find(id);
    return it == s_categories.end() ? nullptr : it->second.get();
}

// The limit moves only when the new value differs by more than one, so that it does not
// flicker as the headroom changes every frame.
void UpdateLimit(CSndCategory* c, f32 headroom) {
    if ((s_soloActive && !c->m_solo) || c->m_mute) {
        c->m_limit = 0;
        return;
    }
    // With 4 to 12 sounds and a headroom of 0.5 the target is 4 + 8 * 0.5 = 8. A limit of 8 then
    // ignores targets 7 and 9 and moves at 6 or 10.
    f32 v = std::nearbyint((f32)c->m_minSounds + (f32)(c->m_maxSounds - c->m_minSounds) * headroom);
    i32 limit = (i32)v;
    if (limit > c->m_limit + 1 || limit < c->m_limit - 1)
        c->m_limit = limit;
}

i32 Clamp(i32 value, i32 low, i32 high) {
    return value < low ? low : value > high ? high : value;
}

// The digit of a byte on the 23-letter alphabet; 0 with base 1 for anything but a lowercase
// letter.
void Digit(u8 c, u32* digit, u32* base) {
    static const u8 kDigits[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                   12, 13, 14, 15, 16, 17, 18, 19, 15, 20, 21, 22, 21};
    if (c >= 'a' && c <= 'z') {
        *digit = kDigits[c - 'a'];
        *base = 23;
    } else {
        *digit = 0;
        *base = 1;
    }
}

// Names with the same id land on one record, so of two sections "j" and "k" the later one
// overwrites the earlier.
void LoadSection(HProfile profile, const char16_t* section) {
    u32 length = 0;
    while (section[length])
        ++length;
    if (length > SND_CATEGORY_NAME_CHARS) {
        LogMsgW(2, u"Sound: Category name '%s' is longer than seven characters", section);
        return;
    }
    char name[SND_CATEGORY_NAME_CHARS + 1] = {};
    // The replacement '?' is not a lowercase letter, so it adds nothing to the id.
    for (u32 i = 0; i < length; ++i)
        name[i] = section[i] < 0x80 ? (char)section[i] : '?';

    i32 volume = ProfileGetInt(profile, section, u"Volume", 0, 0);
    i32 effects = ProfileGetInt(profile, section, u"Effects", -10000, 0);
    i32 minSounds = ProfileGetInt(profile, section, u"MinSounds", 4, 0);
    i32 maxSounds = ProfileGetInt(profile, section, u"MaxSounds", 8, 0);
    i32 soundType = ProfileGetInt(profile, section, u"SoundType", 0, 0);
    i32 mode3d = ProfileGetInt(profile, section, u"3DMode", 0, 0);
    i32 solo = ProfileGetInt(profile, section, u"Solo", 0, 0);
    i32 mute = ProfileGetInt(profile, section, u"Mute", 0, 0);

    u32 id = SndCategoryIdFromName(name);
    CSndCategory* c = Lookup(id);
    if (!c)
        c = Create(id);
    c->m_volume = Clamp(volume, -SND_CATEGORY_MB_LIMIT, SND_CATEGORY_MB_LIMIT);
    c->m_effects = Clamp(effects, -SND_CATEGORY_MB_LIMIT, SND_CATEGORY_MB_LIMIT);
    c->m_minSounds = Clamp(minSounds, 0, SND_CATEGORY_MAX_SOUNDS);
    c->m_maxSounds = Clamp(maxSounds, 0, SND_CATEGORY_MAX_SOUNDS);
    c->m_limit = c->m_maxSounds;
    c->m_soundType = soundType;
    c->m_3dMode = mode3d;
    c->m_solo = solo;
    c->m_mute = mute;
    // Set before UpdateLimit so that this record's own limit already sees it. Records read earlier
    // follow at the next SndCategoryUpdateLimits.
    if (solo)
        s_soloActive = true;
    std::memcpy(c->m_name, name, sizeof(name));
    UpdateLimit(c, s_headroom);
}

}  // namespace

u32 SndCategoryIdFromName(const char* name) {
    u32 digits[SND_CATEGORY_NAME_CHARS] = {};
    u32 bases[SND_CATEGORY_NAME_CHARS] = {};
    bool ended = false;
    for (u32 i = 0; i < SND_CATEGORY_NAME_CHARS; ++i) {
        u8 c = ended ? 0 : (u8)name[i];
        if (!c)
            ended = true;
        Digit(c, &digits[i], &bases[i]);
    }
    // Works from the last character back to the first. For "music" the digits are 11, 19, 17, 8,
    // 2, and the steps 2, 54, 1259, 28976, 666459 give 0x300a2b5b, which is SND_CATEGORY_MUSIC.
    // Seven letters reach at most 23^7 - 1, so the sum with the base still fits 32 bits.
    u32 value = digits[SND_CATEGORY_NAME_CHARS - 1];
    for (int i = (int)SND_CATEGORY_NAME_CHARS - 2; i >= 0; --i)
        value = digits[i] + bases[i] * value;
    return 0x30000000u + value;
}

namespace {

void LoadProfile(HProfile profile) {
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections))
        LoadSection(profile, section);
    HandleClose(sections);
}

}  // namespace

void SndLoadMixerProfile(const char16_t* path) {
    s_noFile = false;
    s_soloActive = false;  // the flag describes the file in force
    if (!path || !path[0]) {
        s_noFile = true;
        return;
    }
    HProfile profile = ProfileOpen();
    if (ProfileAddFile(profile, path)) {
        LoadProfile(profile);
    } else {
        const FilePrintName shown(path);
        LogMsgW(2, u"Sound: Failed to load category init file %s", shown.Text());
        s_noFile = true;
    }
    HandleClose(profile);
}

void SndLoadMixerProfileData(const void* data, u32 bytes) {
    s_noFile = false;
    s_soloActive = false;
    HProfile profile = ProfileOpen();
    ProfileAddMemory(profile, data, bytes);
    LoadProfile(profile);
    HandleClose(profile);
}

// The name "default" computes to SND_CATEGORY_DEFAULT, so a profile section of that name also sets
// what unknown ids get.
ISndCategory* SndCategoryFind(u32 id) {
    if (CSndCategory* c = Lookup(id))
        return c;
    return SndCategoryFindOrCreate(SND_CATEGORY_DEFAULT);
}

ISndCategory* SndCategoryFindOrCreate(u32 id) {
    if (CSndCategory* c = Lookup(id))
        return c;
    return Create(id);
}

void SndCategoryUpdateLimits(f32 headroom) {
    // Kept so that a section loaded later starts from the current headroom.
    s_headroom = headroom;
    for (auto& entry : s_categories)
        UpdateLimit(entry.second.get(), headroom);
}

void SndCategoryDestroyAll() {
    s_categories.clear();
}

bool SndCategoryNoFile() {
    return s_noFile;
}
