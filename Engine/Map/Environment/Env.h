// The map's environment (element 9): the atmosphere around the viewer. A global environment and
// any number of regional ones (circles and polygons on the map), each a whole set of cloud plane,
// post-processing, haze, light, sky, water and wind values, are blended every frame around the
// camera's target; the result goes to the device's haze, post-processing, the models' wind, the
// cloud plane, the lights, the sky and the water. Fades switch tagged environments; the
// fireworks mode darkens the global one while a show runs. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapPrefs.h"

struct CEnvironment;
struct CTerrain;

constexpr u32 ENV_DATA_MAGIC = 0x92991030;
constexpr u32 ENV_DATA_VERSION = 16;  // the low 16 bits of the version word

// A new environment of the default values over the map rect (never fails).
CEnvironment* EnvCreateDefault(const MapRect& rect);
// Reads element data (names: the dependency list or null) and sets the environment up over the
// rect, with the terrain's cloud alpha textures and the water's textures; null when the data is
// refused (logged).
CEnvironment* EnvLoad(const MapRect& rect, u32 bytes, const void* data, const char16_t* names, CTerrain* terrain,
                      void* water);
// Stops the fireworks, frees everything and clears the device's haze and post-processing.
void EnvDestroy(CEnvironment* env);

// The frame's blend around the target; viewDir is the unit view direction.
void EnvUpdate(CEnvironment* env, void* water, f32 elapsed, const f32 target[3], const f32 viewDir[3]);

// Appends the cloud plane, the sky and the fireworks; the caller's view has its eye at x = y = 0.
void EnvDraw(CEnvironment* env, const f32 eye[3], TArray<HGrModel>* models);
// 0 the default light zone, 1 the viewer light's, 2 the sun's (others fatal).
void EnvSelectLightZone(CEnvironment* env, u32 zone);

// Copies the values of the environment tagged toTag over the one tagged fromTag (the global when
// no environment has that tag); an unknown toTag is logged and ignored.
void EnvFade(CEnvironment* env, u32 fromTag, u32 toTag);
// Ignored while a show runs; the global values take the night's until the stop.
void EnvFireworksStart(CEnvironment* env, const MapFireworks& fireworks);
void EnvFireworksStop(CEnvironment* env);

// The last update's values.
f32 EnvGetWaterLevel(const CEnvironment* env);
u32 EnvGetWaterFlags(const CEnvironment* env);
u32 EnvGetWaterTechnique(const CEnvironment* env);
u32 EnvGetWaterReflect(const CEnvironment* env);
f32 EnvGetWindSway(const CEnvironment* env);
f32 EnvGetVisibleDistance(const CEnvironment* env);
void EnvGetHazeColor(const CEnvironment* env, u8 color[3]);
void EnvGetLight(const CEnvironment* env, MapLightGroup* light);
void EnvGetGlobalLight(const CEnvironment* env, MapLightGroup* light);
void EnvGetLightDirection(const CEnvironment* env, f32 direction[3]);

// The haze distance's scale of every map, at least 0.1.
void EnvSetHazeScale(f32 scale);
