// The map's ambient soundscape: sources placed on the map, each with an ambient and an area
// sound, and defaults for the places no source covers. Every update mixes them by the
// listener's distance into two layers of non-positional sounds: the ambient layer, where any
// number of nearby sources sound together and the default fills what they leave, and the area
// layer, where one source's area sound plays and fades to the default at its zone's edge.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Map/MapLight.h"

constexpr u32 MAP_SOUND_DATA_MAGIC = 0x6D736E64;
constexpr u32 MAP_SOUND_DATA_VERSION = 2;
constexpr u32 MAP_SOUND_RECORD_BYTES = 24;
constexpr u16 MAP_SOUND_NO_NAME = 0xFFFF;
constexpr u32 MAP_SOUND_LAYER_SOUNDS = 4;  // sounds a layer plays at once
constexpr u32 MAP_SOUND_LEAVE_FADE_MS = 1000;
constexpr u32 MAP_SOUND_DISABLE_FADE_MS = 500;

struct CMapSound;

CMapSound* MapSoundCreate(const MapRect& rect);
// Null when the data is refused; `names` is the element's dependency list or null.
CMapSound* MapSoundImport(const MapRect& rect, u32 dataBytes, const void* data, const char16_t* names);
void MapSoundDestroy(CMapSound* sound);
void MapSoundSetEnabled(CMapSound* sound, bool areaOn, bool ambientOn);
void MapSoundUpdate(CMapSound* sound, f32 listenerX, f32 listenerY);

// For tests: the sources kept, and a layer's entries (0 ambient, 1 area).
u32 MapSoundGetSourceCount(const CMapSound* sound);
struct MapSoundEntryInfo {
    i32 key;
    const char16_t* name;
    void* handle;
    f32 volume;
};
u32 MapSoundGetEntries(const CMapSound* sound, u32 layer, MapSoundEntryInfo* out, u32 max);

// Program-wide interned sound names (reference counted, case-insensitive).
const char16_t* SoundNameIntern(const char16_t* name);
void SoundNameRelease(const char16_t* name);
