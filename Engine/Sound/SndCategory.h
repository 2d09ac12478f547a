// Sound categories: each sound belongs to one, which gives it an extra volume, a reverb send
// level, a default sound type, a 3-D mode for script sounds and a limit on how many of its
// sounds play at once, shrinking as voices run short. Categories come from a profile read once
// at start-up (the mixer profile); a sound names its category by an id computed from the name.
// Main thread only.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 SND_CATEGORY_DEFAULT = 0xd2fa8d3f;  // requests without a category, unknown ids
constexpr u32 SND_CATEGORY_MUSIC = 0x300a2b5b;
constexpr u32 SND_CATEGORY_NAME_CHARS = 7;

// Values read from the downloaded file are clamped so that attenuation sums cannot overflow.
constexpr i32 SND_CATEGORY_MB_LIMIT = 10000;
constexpr i32 SND_CATEGORY_MAX_SOUNDS = 256;

class ISndCategory {
public:
    virtual ~ISndCategory() = default;
    virtual i32 GetVolume() const = 0;
    virtual i32 GetEffects() const = 0;
    virtual i32 GetMaxSounds() const = 0;  // the limit in force
    virtual i32 GetNumPlaying() const = 0;
    virtual void AddPlaying() = 0;
    virtual void RemovePlaying() = 0;
    virtual i32 GetSoundType() const = 0;
    virtual i32 Get3DMode() const = 0;
    virtual i32 GetSolo() const = 0;
    virtual i32 GetMute() const = 0;
    virtual const char* GetName() const = 0;
};

// The id of a name (its first seven bytes; lowercase letters count, on a 23-letter alphabet
// in which j/k, q/v and x/z share a digit; every other byte counts as nothing).
u32 SndCategoryIdFromName(const char* name);

// Loads the category profile (a path, or the archive path of a file number). An empty path, or
// a file that cannot be read, leaves every category to the defaults (4 to 12 sounds).
void SndLoadMixerProfile(const char16_t* path);
// The same from the profile's text in memory.
void SndLoadMixerProfileData(const void* data, u32 bytes);
// The category of id, else the default category (created on demand).
ISndCategory* SndCategoryFind(u32 id);
ISndCategory* SndCategoryFindOrCreate(u32 id);
// Recomputes every category's limit from the voice headroom (0..1).
void SndCategoryUpdateLimits(f32 headroom);
// Destroys every category; the loaded file's settings go with them (they are not reread).
void SndCategoryDestroyAll();
// Whether no category file is in force (before loading, or after a failed or empty load).
bool SndCategoryNoFile();
