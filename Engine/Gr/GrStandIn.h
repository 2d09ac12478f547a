// Neutral stand-ins for the graphics modules not built yet (lights, textures, fonts,
// materials, models, debug recorder): the device calls them under their own names, and they
// answer as an empty scene would (no lights, ambient 0, no textures, material not valid).
// Tests script the answers through the setters. Each goes when its module lands.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrRender.h"

struct CGrBound;
class CIGrIdObject;

// Lights: chooses and sends a model's lights; false when the slots run out.
bool GrLightSelect(u32 deviceId, const void* zone, const void* extraZone, const CGrBound& bound, bool omni,
                   u32* lightMask, u32* usedMask);
u32 GrLightGetAmbient();
void GrLightResetSlots();
void GrLightResetUsed();
void GrLightEndFrame();
// Textures: the data id of a texture handle ('grtx').
u32 GrTextureGetDataId(const void* texture);
void GrTextureFlushUpdates();
void GrTextureResetFrameBudget();
void GrTextureEndFrame();
void GrTextureCubeEndFrame();
// Fonts, materials, models.
void GrFontEndFrame();
void FntColorCacheAge(u32 flags);
void GrMaterialPollFiles();
bool GrMaterialBuildAndCheck(const void* material, u32* shaderId);
void GrModelQueueRelease(u32 deviceId);
void GrModelQueueForRender(u32 deviceId, CIGrIdObject* model, u32 groupMask, u32 renderFlags, GrSortLists& lists);
// Capability bits and video memory (bytes) of the default adapter, without a device; the
// outputs are zeroed first. The stand-in gives what GrStandInSetAdapter set (0 and 0 at start).
void GrDeviceQueryAdapter(u32 a, u32 b, u32 c, void* d, u32* caps, u64* videoMemory);

// Scripting (tests).
using GrLightSelectProc = bool (*)(u32 deviceId, const void* zone, const void* extraZone, const CGrBound& bound,
                                   bool omni, u32* lightMask, u32* usedMask);
using GrTextureDataIdProc = u32 (*)(const void* texture);
using GrModelQueueProc = void (*)(u32 deviceId, CIGrIdObject* model, u32 groupMask, u32 renderFlags,
                                  GrSortLists& lists);
void GrStandInSetLightSelect(GrLightSelectProc proc);
void GrStandInSetAmbient(u32 ambient);
void GrStandInSetTextureDataId(GrTextureDataIdProc proc);
void GrStandInSetModelQueue(GrModelQueueProc proc);
void GrStandInSetAdapter(u32 caps, u64 videoMemory);
