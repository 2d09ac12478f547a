// The map's four display preferences, module values kept across maps (the option dialogs keep
// them in the player's preferences and set them here), and the thin entry points that reach
// one element of the current map: environment fades and fireworks, light values, the water,
// the cube map, props by id, the terrain's switches and the developer toggles of the game
// master's debug keys. Everything but the preferences needs a current map.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrTexture.h"

enum : u32 {
    MAP_PREF_VIS_DEBUG = 0,     // 1: the visibility grid's debug view; anything else off
    MAP_PREF_REFLECTIONS = 1,   // the water's reflection level 0..3
    MAP_PREF_TEX_QUALITY = 2,   // the terrain's texture quality 0..4
    MAP_PREF_HIGH_DETAIL = 3,   // boolean: haze, zones, props, terrain and models in high detail
};
constexpr u32 MAP_PREF_REFLECTIONS_TERM = 4;
constexpr u32 MAP_PREF_TEX_QUALITY_TERM = 5;

// Works without a map. A reflection level above 3 or a texture quality above 4 (stored
// preferences) is logged and clamped; other indexes do nothing.
void MapSetPref(u32 pref, u32 value);
// Preferences 0 to 2 (fatal for any other).
u32 MapGetPref(u32 pref);
// With a map, its terrain takes the texture quality again.
void MapApplyTexturePrefs();

// ---- The environment and the water ----

// A light group as the environment blends it: five words, the colours as bytes b, g, r and a
// spare.
struct MapLightGroup {
    u8 ambientColor[4];
    f32 ambientIntensity;
    u8 sunColor[4];
    f32 sunIntensity;
    f32 sunAngle;  // radians; the sun shines along (cos, 0, sin) of it
};
static_assert(sizeof(MapLightGroup) == 20);

// The fireworks show's four textures, sky texture, sound and mode.
struct MapFireworks {
    const char16_t* textures[4];
    const char16_t* skyTexture;
    const char16_t* sound;
    u32 mode;
};

// Switches the tagged environment fromTag to toTag's values (the time has no effect).
void MapEnvFade(u32 fromTag, u32 toTag, f32 seconds);
void MapFireworksStart(const MapFireworks& fireworks);
void MapFireworksStop();
// Kind 0: the blended light group; 1: the global one; others fatal.
void MapGetLight(u32 kind, MapLightGroup* light);
// 0 the default light zone, 1 the viewer's (the agents), 2 the sun's.
void MapSelectLightZone(u32 zone);
f32 MapGetWaterHeight();
u32 MapGetWaterTechnique();
// A new handle to the map's first cube sample (only sample 1 is answered); null without a map.
HGrTextureCube MapGetCubeMap(u32 sample);
// The current map's cube texture nearest to the point (its grey default when it has no sample),
// owned by the map: a caller that keeps it duplicates the handle.
HGrTextureCube MapFindCubeMap(const f32 point[3]);

// ---- Props by id (an id no prop has does nothing) ----

// Called with a prop's blit texture once reset, the user value and 1 for slot 2, 0 for slot 1.
using MapPropTextureProc = void (*)(HGrTexture texture, u32 user, u32 slot2);

void MapPropResetBlitTexture(u32 id, u32 slot);
void MapPropPlaySequence(u32 id, u32 sequence, u32 flags);
// The five colour-adjustment values.
void MapPropSetColor(u32 id, const f32 values[5]);
void MapPropSetTextureCallback(u32 id, u32 user, MapPropTextureProc callback);
// By prop index: the model file's name, or null before the prop was first seen.
const char16_t* MapGetPropModelName(u32 index);

// ---- The terrain ----

void MapEnableTerrainUpdates(bool enable);
// 0, 1, 2: 3,000, 5,000 or 5,000,000 units a step.
void MapSetTerrainBudget(u32 index);
// A new handle to the light texture of the chunk holding the terrain vertex, and its level.
HGrTexture MapGetChunkLightTexture(const u32 vertex[2], u32* level);

// ---- Developer toggles (the game master's debug keys) ----

// The pathing tiles shown on the terrain in red, or the normal ground again.
void MapTogglePathTexture();
void MapTogglePathWalls();
void MapToggleSeamView();
void MapCyclePropVisMode();
// Whether the visibility grid uses the map's visibility data (on at start).
void MapToggleVisData();
// Logs that occlusion planes are drawn only by development builds.
void MapToggleOcclusionPlanes();
