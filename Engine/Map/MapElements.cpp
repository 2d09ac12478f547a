// The element table: per element kind a name and the create-default, destroy, load and bloat
// callbacks through which the map makes and frees its element objects. Elements built apart
// from the map keep an empty row until their owners land: create-default makes an empty
// object, load keeps nothing and succeeds, and there is no bloat.
#include <cstring>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/CubeMap/CubeMap.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/Locations/Loc.h"
#include "Engine/Map/NavMesh/NavMesh.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapLight.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/Occluders/Occluders.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Sight/Sight.h"
#include "Engine/Map/MapWater.h"
#include "Engine/Map/Shore/Shore.h"
#include "Engine/Map/Sound/MapSound.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Zones/Zones.h"

namespace {

// Called by callbacks that work at the bloat stage alone, when another stage reaches them. As it
// doesn't return, the code after such a check can take the stage to be MAP_STAGE_BLOAT.
[[noreturn]] void NoStage() {
    ASSERT_SWITCH(stage);
}

// Counts the characters of a list of zero-terminated names closed by an empty name, terminators
// included. The inner loop steps past one name and its terminator, and the outer one stops at the
// closing zero, which the + 1 adds. For "ab", "c" and the closing zero, at goes 0, 3, 5 and the
// result is 6. An empty list gives 1, a null pointer 0.
u32 ListChars(const char16_t* names) {
    if (!names)
        return 0;
    u32 at = 0;
    while (names[at])
        while (names[at++]) {
        }
    return at + 1;
}

// ---- Header -----------------------------------------------------------------------------------

bool HeaderLoad(u32, const char16_t*, u32, u32 bytes, const void* data, const char16_t*, MsProgress*, CMap*) {
    // The size is tested before the reads of the magic at offset 0 and the version at offset 4, so
    // a short or absent header is refused without touching its bytes.
    if (!data || bytes < MAP_HEADER_BYTES)
        return false;
    const u8* p = (const u8*)data;
    if (LoadLe32(p) != MAP_HEADER_MAGIC)
        return false;
    const u32 version = LoadLe32(p + 4);
    if (version != MAP_HEADER_VERSION) {
        // A wrong version is logged, while a wrong size or magic fails silently: with the magic
        // right, the data is a map header, but of a format this loader doesn't read.
        LogMsg(2, "Map incorrect header version (found %u, expected %u)", version, MAP_HEADER_VERSION);
        return false;
    }
    return true;
}

// ---- Terrain ------------------------------------------------------------------------------------

TrnMapContext TerrainContext(const MapParams& params) {
    // Takes the rect's corners and the flags out of the map parameters, so these must be filled
    // before a terrain is made, loaded or bloated.
    return {{params.rect.x0, params.rect.y0, params.rect.x1, params.rect.y1}, params.flags};
}

// The zones populate the ground of the terrain the map or the bloat holds (a bloat without
// zones has none to tell).
void TerrainToZones(void* zones, CTerrain* terrain) {
    // Called from both the terrain's and the zones' callbacks, so the two are joined whichever is
    // made last. The first call finds one of them null and does nothing, and the second makes the
    // link. A failed terrain load passes null here and is skipped too.
    if (zones && terrain)
        ZnSetTerrain((CZones*)zones, terrain);
}

// The slot must be empty: the new pointer overwrites the old one, and the terrain before it would
// be lost without being destroyed.
void TerrainCreateDefault(const MapDims&, u32 mapType, u32, MsProgress*, CMap* map) {
    ASSERTMSG(mapType == MAP_TYPE_CLIENT, "Client cannot create server maps");
    ASSERTMSG(!map->terrain, "!map->terrain");
    map->terrain = TrnCreateDefault(TerrainContext(map->params).rect, map->params.flags);
    TerrainToZones(map->zones, map->terrain);
}

// Tolerates an empty slot, which a failed load leaves behind, and clears it afterwards so that the
// assertions in create-default and load hold when the map is filled again.
void TerrainDestroy(u32, CMap* map) {
    if (map->terrain)
        TrnDestroy(map->terrain);
    map->terrain = nullptr;
}

bool TerrainLoad(u32 stage, const char16_t*, u32 mapType, u32 bytes, const void* data, const char16_t* names,
                 MsProgress*, CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(mapType != MAP_TYPE_SERVER, "Clients cannot create server maps");
    // Server maps stop at the assertion above. The remaining types other than the client's, such
    // as the edit ones, are refused here by a plain false, before the terrain slot is touched.
    if (mapType != MAP_TYPE_CLIENT)
        return false;
    ASSERTMSG(!map->terrain, "!map->terrain");
    // The names go along with their full character count, closing zero included, as ListChars
    // gives it. The result is stored before it is tested, so a failure leaves the slot null, as
    // TerrainDestroy expects.
    map->terrain = TrnCreate(TerrainContext(map->params), bytes, data, names, ListChars(names));
    TerrainToZones(map->zones, map->terrain);
    return map->terrain != nullptr;
}

// Works in two halves, each given 0.5 of the progress: the data is bloated into dst, then a
// terrain is made from dst and kept in the bloat state, where the zones and the path bloat find
// it. A failure of either half fails the element.
bool TerrainBloat(u32 stage, u32 mapType, u32 bytes, const void* data, const char16_t* names,
                  MapBloatState* state, MsProgress* progress, TArray<u8>* dst) {
    if (stage != MAP_STAGE_BLOAT)
        return true;  // copied
    ASSERTMSG(mapType == MAP_TYPE_CLIENT || mapType == MAP_TYPE_EDIT_BLOATED,
              "Clients cannot bloat server maps");
    const TrnMapContext context = TerrainContext(state->params);
    progress->BeginTask(0.5f);
    const bool ok = TrnDataBloat(context, bytes, data, dst);
    // The task is ended before the result is looked at, so the early return leaves no progress
    // task open.
    progress->EndTask();
    if (!ok)
        return false;
    progress->BeginTask(0.5f);
    // The terrain is read from the bloated bytes in dst, not from the raw input, so this must come
    // after TrnDataBloat. A terrain already in the state is kept, and later calls just refill dst.
    if (!state->terrain) {
        state->terrain = TrnCreate(context, dst->Count(), dst->Ptr(), names, ListChars(names));
        TerrainToZones(state->zones, state->terrain);
    }
    progress->EndTask();
    return state->terrain != nullptr;
}

// ---- Zones ------------------------------------------------------------------------------------------

// The zones stand on the terrain made before them (the terrain hands itself over when it comes
// later).
void ZonesCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    ASSERTMSG(!map->zones, "!map->zones");
    // The rect and the flags come from the map parameters, which must be set by now. The terrain
    // may still be missing, in which case TerrainCreateDefault or TerrainLoad makes the link
    // later.
    map->zones = ZnCreateDefault(map->params.rect, map->params.flags);
    TerrainToZones(map->zones, map->terrain);
}

void ZonesDestroy(u32, CMap* map) {
    if (map->zones)
        ZnDestroy((CZones*)map->zones);
    map->zones = nullptr;
}

bool ZonesLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t* names, MsProgress*,
               CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(!map->zones, "!map->zones");
    // With null data the size is passed as 0, so that ZnLoad doesn't get a byte count without
    // bytes behind it. ZonesBloat does the same.
    map->zones = ZnLoad(map->params.rect, map->params.flags, data ? bytes : 0, data, names);
    TerrainToZones(map->zones, map->terrain);
    return map->zones != nullptr;
}

// The bloated data is loaded at once into the bloat's zones, for the path and sight bloats.
bool ZonesBloat(u32 stage, u32, u32 bytes, const void* data, const char16_t* names, MapBloatState* state,
                MsProgress*, TArray<u8>* dst) {
    if (stage != MAP_STAGE_BLOAT)
        return true;  // copied
    if (!ZnBloat(state->params.rect, state->params.flags, data ? bytes : 0, data, dst))
        return false;
    if (!state->zones) {
        // Loads from dst, the bloated form, and keeps the first zones made. PathElementBloat takes
        // its obstacles from them and SightBloat its placements, so the zones must be bloated
        // before either.
        state->zones = ZnLoad(state->params.rect, state->params.flags, dst->Count(), dst->Ptr(), names);
        TerrainToZones(state->zones, state->terrain);
    }
    return state->zones != nullptr;
}

// ---- Mission and map parameters -----------------------------------------------------------------

void MissionCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    MapMissionSetDefault(&map->mission);
}

bool MissionLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t*, MsProgress*,
                 CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    // The mission is a member held by value in the map, filled in place. That is why its row has
    // no destroy callback, as with the map parameters.
    return MapMissionLoad(bytes, data, &map->mission);
}

void ParamsCreateDefault(const MapDims& dims, u32, u32, MsProgress*, CMap* map) {
    // The one create-default here that uses the dims. The rect, flags and guid it settles are read
    // by the create-defaults of the terrain, zones, path and others, so it has to run before them.
    MapParamsSetDefault(dims, &map->params);
}

bool ParamsLoad(u32, const char16_t* filename, u32, u32 bytes, const void* data, const char16_t*, MsProgress*,
                CMap* map) {
    return MapParamsLoad(filename, bytes, data, &map->params);
}

// The parameters need no conversion: their bytes go to dst unchanged. At the bloat stage they are
// also parsed into the state, since the terrain, zones, props, path and sight bloats read their
// rect or flags from there. This element must therefore be bloated ahead of those.
bool ParamsBloat(u32 stage, u32, u32 bytes, const void* data, const char16_t*, MapBloatState* state,
                 MsProgress*, TArray<u8>* dst) {
    if (stage == MAP_STAGE_BLOAT)
        MapParamsLoad(MAP_BLOAT_PARAMS_NAME, bytes, data, &state->params);
    TArrayAssignBytes(dst, data, bytes);
    return true;
}

// ---- Collision ----------------------------------------------------------------------------------

void CollisionCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    ASSERTMSG(!map->collision, "!map->collision");
    map->collision = CollCreate();
}

void CollisionDestroy(u32 stage, CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    // Unlike the terrain's or the zones' destroy, this one requires an object. It may be called
    // just after a successful create-default or load, and not a second time, since the slot is
    // null by then.
    ASSERTMSG(map->collision, "map->collision");
    CollDestroy(map->collision);
    map->collision = nullptr;
}

bool CollisionLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t*, MsProgress*,
                   CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(!map->collision, "!map->collision");
    // The last argument is false for a map's own collision and true in CollisionBloat, where the
    // imported element serves the path bloat instead.
    map->collision = CollImport(bytes, data, false);
    return map->collision != nullptr;
}

// The collision bytes are the same before and after bloating, so they are copied to dst. The
// import into the state is there for PathElementBloat, which takes state->collision as a source,
// and it also proves the data readable: if it yields null, the element fails although dst is
// filled.
bool CollisionBloat(u32 stage, u32 mapType, u32 bytes, const void* data, const char16_t*,
                    MapBloatState* state, MsProgress*, TArray<u8>* dst) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(mapType == MAP_TYPE_CLIENT || mapType == MAP_TYPE_EDIT_BLOATED,
              "Cannot bloat server collision data");
    TArrayAssignBytes(dst, data, bytes);
    if (!state->collision)
        state->collision = CollImport(bytes, data, true);
    return state->collision != nullptr;
}

// ---- Locations ----------------------------------------------------------------------------------

void LocationsCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    ASSERTMSG(!map->locations, "!map->locations");
    map->locations = LocCreate();
}

void LocationsDestroy(u32, CMap* map) {
    // A locations object must be present here. LocationsLoad leaves null after a failed import,
    // and then this callback must not be called.
    ASSERTMSG(map->locations, "locations");
    LocDestroy(map->locations);
    map->locations = nullptr;
}

bool LocationsLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t*, MsProgress*,
                   CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(!map->locations, "!map->locations");
    map->locations = LocImport(bytes, data);
    return map->locations != nullptr;
}

bool LocationsBloat(u32 stage, u32 mapType, u32 bytes, const void* data, const char16_t*, MapBloatState*,
                    MsProgress*, TArray<u8>* dst) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(mapType != MAP_TYPE_SERVER, "Only servers can bloat server maps");
    // Nothing is kept in the bloat state, as no other bloat here takes locations. Success depends
    // on LocBloat alone.
    return LocBloat(bytes, data, dst);
}

// ---- Light and visibility data --------------------------------------------------------------------

void LightElementCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    ASSERTMSG(!map->light, "!map->light");
    map->light = LightCreate();
}

void LightElementDestroy(u32 stage, CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(map->light, "map->light");
    LightDestroy(map->light);
    map->light = nullptr;
}

// Import fills an existing object, so the light is created first and then given the data. If the
// import fails, the new light is destroyed again and its slot cleared; otherwise the map would
// hold a half-filled light and the next load would stop at the assertion.
bool LightElementLoad(u32, const char16_t*, u32, u32 bytes, const void* data, const char16_t*, MsProgress*,
                      CMap* map) {
    ASSERTMSG(!map->light, "!map->light");
    map->light = LightCreate();
    if (LightImport(map->light, bytes, data))
        return true;
    LightDestroy(map->light);  // a failing load leaves its slot empty
    map->light = nullptr;
    return false;
}

void VisDataDestroy(u32, CMap* map) {
    VisDataFree(map->visData);
    map->visData = nullptr;
}

bool VisDataLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t*, MsProgress*,
                 CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    // The outcome of the import is stored but not reported: the callback returns true even for
    // null, so code that uses map->visData has to allow for its absence.
    map->visData = VisDataImport(map->params.rect, bytes, data);
    return true;
}

// ---- Environment --------------------------------------------------------------------------------

// The terrain may be missing (a map rect too large for one is refused): the default environment
// needs none, and the map sounds after it need the environment.
void EnvironmentCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    ASSERTMSG(!map->environment, "!map->environment");
    map->environment = EnvCreateDefault(map->params.rect);
}

void EnvironmentDestroy(u32 stage, CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(map->environment, "map->environment");
    EnvDestroy(map->environment);
    map->environment = nullptr;
}

// The environment is built with the map's terrain and water at hand, so their loads must come
// first. The type tables in MapFile.cpp list both ahead of it.
bool EnvironmentLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t* names,
                     MsProgress*, CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(!map->environment, "!map->environment");
    map->environment = EnvLoad(map->params.rect, bytes, data, names, map->terrain, map->water);
    if (!map->environment)
        return false;
    // Goes through the MapProcs table instead of calling the zones directly. It runs after the
    // null test, so the zones are given an environment that exists, and it needs the zones to have
    // been loaded before.
    MapProcs().znSetEnvironment(map->zones, map->environment);
    return true;
}

// ---- Sound, cube map and occluders --------------------------------------------------------------

void SoundCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    // A default sound wants the environment in place, though it isn't passed on to MapSoundCreate.
    // SoundLoad has no such check.
    ASSERTMSG(map->environment, "map->environment");
    ASSERTMSG(!map->sound, "!map->sound");
    map->sound = MapSoundCreate(map->params.rect);
}

void SoundDestroy(u32 stage, CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(map->sound, "map->sound");
    MapSoundDestroy(map->sound);
    map->sound = nullptr;
}

bool SoundLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t* names,
               MsProgress*, CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(!map->sound, "!map->sound");
    // The import result goes straight into the slot, so a failure leaves it null and SoundDestroy,
    // which asserts an object, must not follow. The cube map and occluder pairs below keep the
    // same rule.
    map->sound = MapSoundImport(map->params.rect, bytes, data, names);
    return map->sound != nullptr;
}

void CubeMapCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    ASSERTMSG(!map->cubeMap, "!map->cubeMap");
    map->cubeMap = CubeMapCreate();
}

void CubeMapElementDestroy(u32 stage, CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(map->cubeMap, "map->cubeMap");
    CubeMapDestroy(map->cubeMap);
    map->cubeMap = nullptr;
}

bool CubeMapLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t* names,
                 MsProgress*, CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(!map->cubeMap, "!map->cubeMap");
    // No rect is passed, unlike for the sound or the shore: the cube maps are read from their data
    // and names alone, so this load doesn't depend on the map parameters.
    map->cubeMap = CubeMapImport(bytes, data, names);
    return map->cubeMap != nullptr;
}

void OccludersCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    ASSERTMSG(!map->occluders, "!map->occluders");
    map->occluders = OccludersCreate();
}

void OccludersElementDestroy(u32 stage, CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(map->occluders, "map->occluders");
    OccludersDestroy(map->occluders);
    map->occluders = nullptr;
}

bool OccludersLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t* names,
                   MsProgress*, CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(!map->occluders, "!map->occluders");
    map->occluders = OccludersImport(bytes, data, names);
    return map->occluders != nullptr;
}

// ---- Water --------------------------------------------------------------------------------------

void WaterCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    ASSERTMSG(!map->water, "!map->water");
    map->water = MapWaterCreateDefault();
}

void WaterDestroy(u32, CMap* map) {
    // The slot is cast to CMapWater for the water module. There is no null test on this side: the
    // pointer is handed over as it is, also after a load that produced no water.
    MapWaterDestroy(static_cast<CMapWater*>(map->water));
    map->water = nullptr;
}

bool WaterLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t* names, MsProgress*,
               CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(!map->water, "!map->water");
    // As with VisDataLoad, true is returned whatever the import gives. EnvironmentLoad then passes
    // map->water on as it stands, null included.
    map->water = MapWaterLoad(data ? bytes : 0, data, names);
    return true;
}

// ---- Shore ----------------------------------------------------------------------------------------

void ShoreCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    ASSERTMSG(!map->shore, "!map->shore");
    map->shore = ShrCreate(map->params.rect);
}

void ShoreDestroy(u32, CMap* map) {
    if (map->shore)
        ShrDestroy(map->shore);
    map->shore = nullptr;
}

bool ShoreLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t* names, MsProgress*,
               CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(!map->shore, "!map->shore");
    // Null data counts as zero bytes here too. Whether that makes a shore is left to ShrImport,
    // since a null result fails the load.
    map->shore = ShrImport(map->params.rect, data ? bytes : 0, data, names);
    return map->shore != nullptr;
}

// ---- Path and navigation kit -------------------------------------------------------------------

void PathElementCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    ASSERTMSG(!map->path, "!map->path");
    const f32 origin[2] = {0, 0};
    map->path = PathCreateEmpty(map->params.guid, 1, origin);
    // The rect is set in a second step because PathCreateEmpty takes the guid and an origin but no
    // rect. PathElementLoad follows the same two steps.
    PathSetMapRect(map->path, map->params.rect);
}

void PathElementDestroy(u32, CMap* map) {
    if (map->path)
        PathDestroy(map->path);
    map->path = nullptr;
}

bool PathElementLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t*,
                     MsProgress* progress, CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(!map->path, "!map->path");
    // Absent data fails before PathCreateFromBloat is reached. The slot stays null, which
    // PathElementDestroy accepts.
    if (!data)
        return false;
    // The path is held in a local until the rect has been accepted, so map->path doesn't point at
    // a path that is about to be destroyed.
    IPath::PathState* path = PathCreateFromBloat(map->params.guid, bytes, data, progress);
    if (path && !PathSetMapRect(path, map->params.rect)) {
        PathDestroy(path);  // an obstacle grid of another map's cells
        path = nullptr;
    }
    map->path = path;
    return path != nullptr;
}

// Built from the terrain and the collision element the bloat holds; the props' pathing layers
// and the zones' obstacles join when their elements give them.
bool PathElementBloat(u32 stage, u32 mapType, u32 bytes, const void* data, const char16_t*, MapBloatState* state,
                      MsProgress* progress, TArray<u8>* dst) {
    if (stage != MAP_STAGE_BLOAT)
        return true;  // copied
    // Server maps get no path bloat: this reports success without writing to dst.
    if (mapType == MAP_TYPE_SERVER)
        return true;
    const MapParams& params = state->params;
    // The zones' placements from level 2 on, without those of radius 0, are the obstacles.
    std::vector<f32> obstacles;
    // Without zones the obstacle list stays empty and its count is 0.
    if (state->zones) {
        TArray<ZnPlacement> placements;
        ZnGetPlacements((CZones*)state->zones, 2, true, &placements);
        for (const ZnPlacement& p : placements)
            obstacles.insert(obstacles.end(), {p.position[0], p.position[1], p.radius});
    }
    // The sources hold bare pointers into the vectors of this method. Those vectors must not grow
    // once a pointer has been taken, and must live until PathBloat has returned, which is why they
    // are declared outside the blocks that fill them.
    PathBloatSources sources;
    sources.obstacles = obstacles.data();
    sources.obstacleCount = (u32)obstacles.size() / 3;
    // The props' pathing outlines (24-byte records: x, y, z, layer, flags, portal, target
    // layer), their portal edges' points and the layer-to-prop table, kept by their bloat.
    std::vector<CollPathPoint> propPoints;
    std::vector<f32> propPortals;
    if (state->props) {
        TArray<u8> outlines, portals;
        PropsGetPathingOutlines(state->props, &outlines, &portals);
        // Steps by whole records and ignores a short tail: with 60 bytes, the records at 0 and 24
        // are read and the loop ends at 48, as 72 is beyond 60.
        for (u32 at = 0; at + 24 <= outlines.Count(); at += 24) {
            const u8* r = outlines.Ptr() + at;
            CollPathPoint point;
            // The coordinates are copied bytewise because the record is a plain byte array without
            // float alignment. The integers go through the little-endian readers for the same
            // reason.
            std::memcpy(&point.x, r, 4);
            std::memcpy(&point.y, r + 4, 4);
            std::memcpy(&point.z, r + 8, 4);
            point.layer = LoadLe32(r + 12);
            point.flags = LoadLe32(r + 16);
            point.portalId = LoadLe16(r + 20);
            point.targetLayer = LoadLe16(r + 22);
            propPoints.push_back(point);
        }
        // The portal bytes are pairs of floats. 16 bytes give 4 floats, and the count passed below
        // is 4 / 2 = 2 points.
        propPortals.resize(portals.Count() / sizeof(f32));
        if (!propPortals.empty())
            std::memcpy(propPortals.data(), portals.Ptr(), propPortals.size() * sizeof(f32));
        sources.propPoints = propPoints.data();
        sources.propPointCount = (u32)propPoints.size();
        sources.propPortalPoints = propPortals.data();
        sources.propPortalPointCount = (u32)propPortals.size() / 2;
        // Fills propLayerCount as well as the pointer. The state's props can supply this because
        // PropsElementBloat imported them with their pathing data kept.
        sources.propLayers = PropsGetPathingLayers(state->props, &sources.propLayerCount);
    }
    // The first argument is the top byte of the flags, so flags of 0x02000000 pass 2, and the
    // whole flags follow separately. Terrain and collision come from the state, so their bloats
    // must have run before this one.
    return PathBloat(params.flags >> 24, params.rect, params.flags, bytes, data, state->terrain, state->collision,
                     &sources, progress, dst);
}

void NavKitCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    ASSERTMSG(!map->navKit, "!map->navKit");
    map->navKit = PeCreate();
}

void NavKitDestroy(u32, CMap* map) {
    PeDestroy(map->navKit);
    map->navKit = nullptr;
}

bool NavKitLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t*, MsProgress*,
                CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(!map->navKit, "!map->navKit");
    // PeLoad takes the data first and then the size, the other way round from the import calls of
    // the other elements.
    map->navKit = PeLoad(data, bytes);
    return map->navKit != nullptr;
}

// Copies the bytes at whatever stage it is called, so no stage check is needed. Nothing goes into
// the state.
bool NavKitBloat(u32, u32, u32 bytes, const void* data, const char16_t*, MapBloatState*, MsProgress*,
                 TArray<u8>* dst) {
    TArrayAssignBytes(dst, data, bytes);
    return true;
}

// ---- Props ---------------------------------------------------------------------------------------

void PropsCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    ASSERTMSG(!map->props, "!map->props");
    map->props = PropsCreate(map->params.rect);
}

void PropsElementDestroy(u32, CMap* map) {
    if (map->props)
        PropsDestroy(map->props);
    map->props = nullptr;
}

bool PropsLoad(u32 stage, const char16_t*, u32 mapType, u32 bytes, const void* data, const char16_t* names,
               MsProgress*, CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(mapType == MAP_TYPE_CLIENT, "Only clients can bloat client maps");
    // The assertion names the rule and this test enforces it by returning false, so props of
    // another map type aren't imported even where execution gets past the assertion.
    if (mapType != MAP_TYPE_CLIENT)
        return false;
    ASSERTMSG(!map->props, "!map->props");
    // The last argument is false because a loaded map doesn't keep the pathing data.
    // PropsElementBloat passes true, as the path bloat has to read outlines and layers from its
    // props.
    map->props = PropsImport(map->params.rect, bytes, data, names, false);
    return map->props != nullptr;
}

// The bloated data is imported at once, keeping its pathing data, for the path and sight
// bloats of the same map.
bool PropsElementBloat(u32 stage, u32 mapType, u32 bytes, const void* data, const char16_t* names,
                       MapBloatState* state, MsProgress* progress, TArray<u8>* dst) {
    if (stage != MAP_STAGE_BLOAT)
        return true;  // copied
    ASSERTMSG(mapType != MAP_TYPE_SERVER, "Only servers can bloat server maps");
    if (mapType == MAP_TYPE_SERVER)
        return false;
    // The conversion takes 0.9 of the progress and the import of its result 0.1. PropsBloat gets
    // the progress object too, so it can report inside its own share.
    progress->BeginTask(0.9f);
    const bool ok = PropsBloat(bytes, data, names, progress, dst);
    progress->EndTask();
    if (!ok)
        return false;
    progress->BeginTask(0.1f);
    // Imported from dst once the conversion has succeeded. Props already in the state stay, so the
    // path and sight bloats keep working on the same object.
    if (!state->props)
        state->props = PropsImport(state->params.rect, dst->Count(), dst->Ptr(), names, true);
    progress->EndTask();
    return state->props != nullptr;
}

// ---- Line of sight ----------------------------------------------------------------------------

void SightCreateDefault(const MapDims&, u32, u32, MsProgress*, CMap* map) {
    ASSERTMSG(!map->sight, "!map->sight");
    map->sight = StCreateDefault(map->params.rect);
}

void SightDestroy(u32, CMap* map) {
    StDestroy(map->sight);
    map->sight = nullptr;
}

bool SightLoad(u32 stage, const char16_t*, u32, u32 bytes, const void* data, const char16_t*, MsProgress*,
               CMap* map) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(!map->sight, "!map->sight");
    // The rect must be that of the map's loaded parameters. A null result is reported as failure
    // and leaves the slot empty.
    map->sight = StLoad(map->params.rect, bytes, data);
    return map->sight != nullptr;
}

// Built from the placements of the props and the zones the bloat holds (a map without props
// or zones has none of theirs).
bool SightBloat(u32 stage, u32 mapType, u32 bytes, const void* data, const char16_t*, MapBloatState* state,
                MsProgress*, TArray<u8>* dst) {
    if (stage != MAP_STAGE_BLOAT)
        NoStage();
    ASSERTMSG(mapType != MAP_TYPE_SERVER, "Only servers can bloat server maps");
    if (mapType == MAP_TYPE_SERVER)
        return false;
    // Both lists start empty and stay so when the state lacks the element, so StBloat gets a count
    // of 0 for it. Props and zones must be bloated earlier or their placements would be left out
    // without an error.
    TArray<StSource> props, zones;
    if (state->props)
        PropsGetPlacements(state->props, &props);
    if (state->zones)
        MapProcs().znGetPlacements(state->zones, &zones);
    return StBloat(state->params.rect, bytes, data, props.Ptr(), props.Count(), zones.Ptr(), zones.Count(), dst);
}

// The position in this table is the element's id, so rows can't be reordered or removed; the
// obsolete and editor rows hold their places with null callbacks. Callers must test a callback for
// null before using it. VisData's create-default is a function that does nothing, so its slot
// stays as it was.
const MapElementInfo s_builtIn[MAP_ELEMENTS] = {
    {"Header", nullptr, nullptr, HeaderLoad, nullptr},
    {"Editor (old)", nullptr, nullptr, nullptr, nullptr},
    {"Terrain", TerrainCreateDefault, TerrainDestroy, TerrainLoad, TerrainBloat},
    {"Zones", ZonesCreateDefault, ZonesDestroy, ZonesLoad, ZonesBloat},
    {"Props", PropsCreateDefault, PropsElementDestroy, PropsLoad, PropsElementBloat},
    {"Obsolete (1)", nullptr, nullptr, nullptr, nullptr},
    {"Water", WaterCreateDefault, WaterDestroy, WaterLoad, nullptr},
    {"Mission", MissionCreateDefault, nullptr, MissionLoad, nullptr},
    {"Path", PathElementCreateDefault, PathElementDestroy, PathElementLoad, PathElementBloat},
    {"Environment", EnvironmentCreateDefault, EnvironmentDestroy, EnvironmentLoad, nullptr},
    {"Locations", LocationsCreateDefault, LocationsDestroy, LocationsLoad, LocationsBloat},
    {"Obsolete (2)", nullptr, nullptr, nullptr, nullptr},
    {"Map Parameters", ParamsCreateDefault, nullptr, ParamsLoad, ParamsBloat},
    {"Editor", nullptr, nullptr, nullptr, nullptr},
    {"Collision", CollisionCreateDefault, CollisionDestroy, CollisionLoad, CollisionBloat},
    {"Light", LightElementCreateDefault, LightElementDestroy, LightElementLoad, nullptr},
    {"Shore", ShoreCreateDefault, ShoreDestroy, ShoreLoad, nullptr},
    {"Sight", SightCreateDefault, SightDestroy, SightLoad, SightBloat},
    {"Sound", SoundCreateDefault, SoundDestroy, SoundLoad, nullptr},
    {"CubeMap", CubeMapCreateDefault, CubeMapElementDestroy, CubeMapLoad, nullptr},
    {"VisData", [](const MapDims&, u32, u32, MsProgress*, CMap*) {}, VisDataDestroy, VisDataLoad, nullptr},
    {"Occluders", OccludersCreateDefault, OccludersElementDestroy, OccludersLoad, nullptr},
    {"NavKit", NavKitCreateDefault, NavKitDestroy, NavKitLoad, NavKitBloat},
};

// The working copy that lookups read and MapSetElementRow changes, while s_builtIn stays as the
// original to return to. It must stand below s_builtIn, since it is initialised from it, and a new
// element needs an entry in both tables.
MapElementInfo s_rows[MAP_ELEMENTS] = {
    s_builtIn[0],  s_builtIn[1],  s_builtIn[2],  s_builtIn[3],  s_builtIn[4],  s_builtIn[5],
    s_builtIn[6],  s_builtIn[7],  s_builtIn[8],  s_builtIn[9],  s_builtIn[10], s_builtIn[11],
    s_builtIn[12], s_builtIn[13], s_builtIn[14], s_builtIn[15], s_builtIn[16], s_builtIn[17],
    s_builtIn[18], s_builtIn[19], s_builtIn[20], s_builtIn[21], s_builtIn[22],
};

}  // namespace

// Returns a reference into the working table, not a copy, so a later MapSetElementRow for the same
// element shows through it.
const MapElementInfo& MapGetElementRow(u32 element) {
    ASSERTMSG(element < MAP_ELEMENTS, "ptr->id < arrsize(s_chunkInfo)");
    return s_rows[element];
}

void MapSetElementRow(u32 element, const MapElementInfo* row) {
    ASSERTMSG(element < MAP_ELEMENTS, "ptr->id < arrsize(s_chunkInfo)");
    // The row is copied, so the caller's struct needn't outlive the call. Null puts the built-in
    // row back. The old row is overwritten whole, and a replacement must supply all the callbacks
    // it wants kept.
    s_rows[element] = row ? *row : s_builtIn[element];
}
