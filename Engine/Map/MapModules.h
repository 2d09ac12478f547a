// What the world map asks of modules built apart from it: the terrain's update switches, the
// props and zones, the model system's texture set, the sound system, and the
// graphics core's lights and cube textures. The program fills the table once at start-up
// (Kx/Main/MainWire.cpp); tests install recorders through it. A member left null answers as
// the empty module written beside it.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrTexture.h"

struct CTerrain;

struct MapModuleProcs {
    // Terrain, props and zones (nothing).
    void (*trnSetBudget)(u32 budgetIndex);
    void (*trnEnableUpdates)(u32 enable);
    void (*propsSetFadeEnabled)(u32 enable);
    void (*znSetPaused)(u32 running);
    // Hands the zones the terrain their population stands on, whenever a terrain is made or
    // imported for a map or a bloat (nothing).
    void (*znSetTerrain)(void* zones, CTerrain* terrain);
    // The model system's texture set (nothing).
    void (*modelSetTextureSet)(u32 set);
    // Non-positional sounds: play gives a handle or null (null); stop fades and releases the
    // sound (nothing); close releases a handle (nothing); stop-all fades out everything.
    void* (*sndPlay)(const char16_t* name, u32 playFlags);
    void (*sndSetVolume)(void* sound, float volume);
    void (*sndStop)(void* sound, u32 fadeMs);
    void (*sndClose)(void* sound);
    void (*sndStopAll)(u32 fadeMs);
    // Lights of the global light zone (none: null handles).
    HGrLight (*lightCreateGlobal)(u32 type, const u8 color[3], float intensity);
    void (*lightSetColor)(HGrLight light, const u8 color[3], float intensity);
    void (*lightSetPosition)(HGrLight light, const GrVec3& position, bool throughWorld);
    void (*lightSetRange)(HGrLight light, float nearDist, float farDist);
    // Cube textures (none: null handles, every image refused). The create takes the faces that
    // the image read gave when its flags hold 1; the free releases faces no texture took.
    bool (*imageReadCube)(u32 bytes, const void* data, u8**** cubeBits, u32* format, Coord2u* dims,
                          u32* levels);
    void (*imageFreeCube)(u8*** cubeBits);
    HGrTextureCube (*textureCubeCreate)(u8* const* const* faces, u32 format, const Coord2u& dims, u32 levels,
                                        u32 flags);
    HGrTextureCube (*textureCubeCreateSolid)(u32 color, u32 flags);
    // Closes a light or texture handle (nothing for null).
    void (*graphicsClose)(const void* handle);
    // A new handle to the object of a light or texture handle (the handle itself).
    void* (*graphicsDuplicate)(const void* handle);
};

// Null: every member at its empty answer.
void MapSetModuleProcs(const MapModuleProcs* procs);
const MapModuleProcs& MapProcs();
