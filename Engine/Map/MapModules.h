// What the world map asks of modules built apart from it: the elements not built yet
// (water, fireworks, props, zones, paths and the terrain's texturing and queries),
// the model system's texture set, the sound system, and the graphics core's lights and cube
// textures. The program fills the table once at start-up (Kx/Main/MainWireMap.cpp);
// tests install recorders through it. A member left null answers as the empty module written
// beside it: for the elements, reflections off, no water, no props, no zones and no
// pathing.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Map/Sight/Sight.h"
#include "Engine/Model/MdlApi.h"

struct CTerrain;
struct CEnvironment;

// What the environment hands the water each frame: the level (up positive), the disc's radius,
// the nine surface values (swell, bump scale, bump strength, bump speed, pattern scale, pattern
// speed, fresnel, specular, specular size), the wind's horizontal unit direction and the
// absorption and pattern colours (bytes b, g, r, a).
struct MapWaterParams {
    f32 level;
    f32 radius;
    f32 surface[9];
    f32 wind[2];
    u8 absorptionColor[4];
    u8 patternColor[4];
};

struct MapModuleProcs {
    // ---- What the environment drives of the water, the fireworks and the zones ----
    // The water's frame with the target, the sun's direction and colour (bytes b, g, r) and the
    // blended values; whether it asks for a reflection pass (0). Its pattern and perturbation
    // textures by name, empty for none (nothing each).
    u32 (*mapWaterUpdate)(void* water, f32 elapsed, const f32 target[3], const f32 sunDirection[3],
                          const u8 sunColor[3], const MapWaterParams& params);
    void (*mapWaterSetPatternTexture)(void* water, const char16_t* name);
    void (*mapWaterSetPerturbTexture)(void* water, const char16_t* name);
    // A fireworks show (a show drawing nothing), its frame, its models and its end.
    void* (*envFireworksCreate)(const MapFireworks& fireworks);
    void (*envFireworksUpdate)(void* show, f32 elapsed, const f32 target[3], const f32 viewDir[3]);
    void (*envFireworksDraw)(void* show, TArray<HGrModel>* models);
    void (*envFireworksDestroy)(void* show);
    // Hands the zones the map's environment (nothing).
    void (*znSetEnvironment)(void* zones, CEnvironment* environment);

    // ---- Water (element 6) ----
    // The surface's height (0); its model appended (nothing); the reflection pass's models
    // rendered into its reflection (nothing).
    f32 (*waterGetAltitude)(void* water);
    void (*waterDraw)(void* water, TArray<HGrModel>* models);
    void (*waterRenderReflection)(void* water, u32 count, const HGrModel* models);

    // ---- Props (element 5) ----
    // Culling (eye, target, draw distance) and the visible props' models of a pass (0 main, 1
    // reflection) with the frame number; their secondary models go to the second list when
    // one is given (nothing each).
    void (*propsUpdate)(void* props, const f32 eye[3], const f32 target[3], f32 drawDistance);
    void (*propsDraw)(void* props, u32 pass, f32 elapsed, u32 frame, TArray<HGrModel>* models,
                      TArray<HGrModel>* secondary);
    void (*propsSetDistanceScale)(u32 scale);
    // The index of the prop with the id (-1: none).
    i32 (*propsFindById)(void* props, u32 id);
    // By prop index (nothing each): the blit texture reset, a sequence played, the colour's five
    // adjustment values, the texture callback, the visibility mode cycled.
    void (*propsResetBlitTexture)(void* props, u32 index, u32 slot);
    void (*propsPlaySequence)(void* props, u32 index, u32 sequence, u32 flags);
    void (*propsSetColor)(void* props, u32 index, const f32 values[5]);
    void (*propsSetTextureCallback)(void* props, u32 index, u32 user, MapPropTextureProc callback);
    void (*propsCycleVisMode)(void* props);
    // The prop's model file name (null) and a new handle to its model (null).
    const char16_t* (*propsGetModelName)(void* props, u32 index);
    HModel (*propsGetModel)(void* props, u32 index);

    // ---- Zones (element 7) ----
    // The camera and focus (nothing); the models of a pass with the elapsed seconds, the wind's
    // sway and the frame number (nothing); the detail of placement maps made afterwards.
    void (*znUpdate)(void* zones, const f32 eye[3], const f32 focus[3]);
    void (*znDraw)(void* zones, u32 pass, f32 elapsed, f32 wind, u32 frame, TArray<HGrModel>* models);
    void (*znSetDetail)(u32 level);

    // ---- Paths (element 8) and the map's altitude query ----
    // The wall display's model (nothing); the prop and prop layer of a pathing plane (false:
    // none); the wall display switched (nothing); the tile map of the map rect, a byte per
    // 96-unit tile (0 x 0).
    void (*pathGetDrawModels)(void* path, TArray<HGrModel>* models);
    bool (*pathGetProp)(void* path, u32 plane, u32* propIndex, u32* propLayer);
    void (*pathToggleWallDisplay)(void* path, u32 color);
    void (*pathBuildTileMap)(void* path, u32 dims[2], TArray<u8>* tiles);
    // The ground's altitude under a point on its plane (false, altitude 0: no ground found).
    bool (*mapQueryAltitude)(const MapPoint* point, f32 radius, f32* altitude, f32 normal[3]);

    // The model system's texture set (nothing).
    void (*modelSetTextureSet)(u32 set);
    // Non-positional sounds: play gives a handle or null (null); stop fades and releases the
    // sound (nothing); close releases a handle (nothing); stop-all fades out everything.
    void* (*sndPlay)(const char16_t* name, u32 playFlags);
    void (*sndSetVolume)(void* sound, float volume);
    void (*sndStop)(void* sound, u32 fadeMs);
    void (*sndClose)(void* sound);
    void (*sndStopAll)(u32 fadeMs);
    // The listener (position and facing) and the sound system's frame step (nothing each).
    void (*sndSetListener)(const f32 position[3], const f32 facing[3]);
    void (*sndUpdate)();
    // Lights and light zones (none: null handles, nothing set): lights of the global zone or of
    // a zone, their colours, directions and places; zones, the global zone's area and the
    // current zone (reset: the global one).
    HGrLight (*lightCreateGlobal)(u32 type, const u8 color[3], float intensity);
    HGrLight (*lightCreate)(HGrLightZone zone, u32 type, const u8 color[3], float intensity);
    void (*lightSetColor)(HGrLight light, const u8 color[3], float intensity);
    void (*lightSetSecondColor)(HGrLight light, const u8 color[3], float intensity);
    void (*lightSetDirection)(HGrLight light, const GrVec3& direction, bool throughWorld);
    void (*lightSetPosition)(HGrLight light, const GrVec3& position, bool throughWorld);
    void (*lightSetRange)(HGrLight light, float nearDist, float farDist);
    HGrLightZone (*lightZoneCreate)(u32 flags);
    void (*lightZoneSetArea)(HGrLightZone zone, const PartitionRect& rect, u32 chunkTilesXy);
    void (*lightZoneSetCurrent)(HGrLightZone zone);
    void (*lightZoneResetCurrent)();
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

    // The props' queries (a member left null misses: no prop, no hit).
    // The altitude of a prop's walkable layer (0-based) straight under the point.
    bool (*propsGetLayerAltitude)(void* props, u32 index, u32 layer, const f32 point[3], f32 probe, f32* altitude);
    // The nearest collision layer the segment hits: the prop's index and its layer (1-based).
    bool (*propsIntersectLayers)(void* props, const f32 start[3], const f32 end[3], f32* length, u32* index,
                                 u32* layer);
    u32 (*propsGetCount)(void* props);
    bool (*propsIntersectCylinder)(void* props, u32 index, const f32 origin[3], const f32 direction[3], f32* length);
    bool (*propsIntersectModel)(void* props, u32 index, const f32 origin[3], const f32 direction[3], f32* length);
    // The class flags of the prop's model; false when it has none.
    bool (*propsGetClassFlags)(void* props, u32 index, u32* flags);

    // The sight element (null: nothing blocks).
    bool (*stQuerySegment)(void* sight, const f32 p0[3], const f32 p1[3], u32 mask, f32* fraction, f32 radius);
    void (*stSetPlacementState)(void* sight, u32 key, u32 state);
    // The zones' placements of collision models at mip level 1, each with its own forward and
    // key -1, appended for the line-of-sight bloat (none).
    void (*znGetPlacements)(void* zones, TArray<StSource>* placements);
};

// Null: every member at its empty answer.
void MapSetModuleProcs(const MapModuleProcs* procs);
const MapModuleProcs& MapProcs();
