// Zones (map element 3): polygons on the ground that name definitions of layered model lists.
// The client fills the chunks around the camera with placements derived from them by a seeded
// procedure, so the same objects stand at the same places on every visit; the whole map's
// placements go to the path and sight builders.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Sight/Sight.h"

struct CTerrain;
struct CEnvironment;
struct MapBloatState;
class CZones;

constexpr u32 ZONE_LEVEL_COUNT = 5;

// One exported placement; the model name lives as long as the zones.
struct ZnPlacement {
    const char16_t* model;
    f32 position[3];
    f32 forward[3];
    f32 up[3];
    f32 radius;  // scale x the model's collision radius
    f32 scale;
};

// Element callbacks. The load reads the Bloated data (null, logged, when it is refused); the
// bloat turns Stripped data into Bloated data appended to out (false, logged, when refused).
CZones* ZnCreateDefault(const MapRect& rect, u32 mapFlags);
CZones* ZnLoad(const MapRect& rect, u32 mapFlags, u32 bytes, const void* data, const char16_t* names);
bool ZnBloat(const MapRect& rect, u32 mapFlags, u32 bytes, const void* data, TArray<u8>* out);
void ZnDestroy(CZones* zones);

// The running map: the camera and the point it looks at move the windows; paused turns the
// hiding fade off.
void ZnUpdate(CZones* zones, const f32 eye[3], const f32 focus[3]);
void ZnDraw(CZones* zones, u32 pass, f32 elapsed, f32 wind, u32 frame, TArray<HGrModel>* models);
void ZnSetPaused(CZones* zones, u32 running);
void ZnSetTerrain(CZones* zones, CTerrain* terrain);
void ZnSetEnvironment(CZones* zones, CEnvironment* environment);
// The detail of placement maps made afterwards (0 counts as 1).
void ZnSetDetail(u32 level);
u32 ZnGetDetail();

// Every placement of levels minLevel..4 over the whole map, each once; with skipZeroRadius those
// of radius 0 are left out. The windows hold the same props afterwards.
void ZnGetPlacements(CZones* zones, u32 minLevel, bool skipZeroRadius, TArray<ZnPlacement>* placements);
// The placements of level 1 up with a collision radius, as the sight data's sources (key -1).
void ZnGetSightSources(CZones* zones, TArray<StSource>* sources);
