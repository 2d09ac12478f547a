// Thin entry points that reach one element of the current map: the environment's fades,
// fireworks and lights, the water, the cube map, props by id, the terrain's switches and the
// developer toggles.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/CubeMap/CubeMap.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Map/Occluders/Occluders.h"
#include "Engine/Map/Terrain/Terrain.h"

namespace {

constexpr u32 PATH_WALL_COLOR = 0xA0FF2000;

// The current map for entry points that make no sense without one; a missing map is fatal here,
// before any element is touched.
CMap* Required() {
    CMap* map = MapGetCurrent();
    ASSERTMSG(map, "map");
    return map;
}

// The index of the prop with the id, or -1.
i32 PropIndex(u32 id) {
    return MapProcs().propsFindById(Required()->props, id);
}

}  // namespace

void MapEnvFade(u32 fromTag, u32 toTag, f32) {
    EnvFade(Required()->environment, fromTag, toTag);
}

void MapFireworksStart(const MapFireworks& fireworks) {
    EnvFireworksStart(Required()->environment, fireworks);
}

void MapFireworksStop() {
    EnvFireworksStop(Required()->environment);
}

// Kind 0 reads the environment's light and kind 1 its global light. Another kind raises an error
// and this function writes nothing to light.
void MapGetLight(u32 kind, MapLightGroup* light) {
    const CEnvironment* environment = Required()->environment;
    switch (kind) {
        case 0: EnvGetLight(environment, light); break;
        case 1: EnvGetGlobalLight(environment, light); break;
        default: ErrAssert("No valid case for switch variable 'type'", __FILE__, __LINE__);
    }
}

void MapSelectLightZone(u32 zone) {
    EnvSelectLightZone(Required()->environment, zone);
}

f32 MapGetWaterHeight() {
    return MapProcs().waterGetAltitude(Required()->water);
}

u32 MapGetWaterTechnique() {
    return EnvGetWaterTechnique(Required()->environment);
}

HGrTextureCube MapFindCubeMap(const f32 point[3]) {
    return CubeMapGetNearest(Required()->cubeMap, point);
}

// Asks for the current map directly instead of through Required, so it can be called with no map
// or before the map has a cube map, and then gives null.
HGrTextureCube MapGetCubeMap(u32 sample) {
    const CMap* map = MapGetCurrent();
    return map && map->cubeMap ? CubeMapGetFirst(map->cubeMap, sample) : nullptr;
}

// As in the other calls that take a prop's id, an id that no prop has is ignored. The index is
// signed to carry the -1, so it must be checked before the cast to u32.
void MapPropResetBlitTexture(u32 id, u32 slot) {
    const i32 index = PropIndex(id);
    if (index >= 0)
        MapProcs().propsResetBlitTexture(Required()->props, (u32)index, slot);
}

void MapPropPlaySequence(u32 id, u32 sequence, u32 flags) {
    const i32 index = PropIndex(id);
    if (index >= 0)
        MapProcs().propsPlaySequence(Required()->props, (u32)index, sequence, flags);
}

void MapPropSetColor(u32 id, const f32 values[5]) {
    const i32 index = PropIndex(id);
    if (index >= 0)
        MapProcs().propsSetColor(Required()->props, (u32)index, values);
}

void MapPropSetTextureCallback(u32 id, u32 user, MapPropTextureProc callback) {
    const i32 index = PropIndex(id);
    if (index >= 0)
        MapProcs().propsSetTextureCallback(Required()->props, (u32)index, user, callback);
}

// Takes the prop's index, not its id, and hands it on without a lookup.
const char16_t* MapGetPropModelName(u32 index) {
    return MapProcs().propsGetModelName(Required()->props, index);
}

// The map must exist but its terrain need not; without one the call does nothing. The budget and
// seam view calls follow the same rule.
void MapEnableTerrainUpdates(bool enable) {
    if (CTerrain* terrain = Required()->terrain)
        TrnEnableUpdates(terrain, enable ? 1 : 0);
}

void MapSetTerrainBudget(u32 index) {
    if (CTerrain* terrain = Required()->terrain)
        TrnSetBudget(terrain, index);
}

// Without a terrain the result is null and level is not written, so a caller should look at the
// texture before it reads level.
HGrTexture MapGetChunkLightTexture(const u32 vertex[2], u32* level) {
    const CTerrain* terrain = Required()->terrain;
    return terrain ? TrnGetChunkLightTexture(terrain, {vertex[0], vertex[1]}, level) : nullptr;
}

void MapTogglePathWalls() {
    MapProcs().pathToggleWallDisplay(Required()->path, PATH_WALL_COLOR);
}

void MapToggleSeamView() {
    if (CTerrain* terrain = Required()->terrain)
        TrnToggleSeamView(terrain);
}

void MapCyclePropVisMode() {
    MapProcs().propsCycleVisMode(Required()->props);
}

// Goes straight to the visibility code and needs no current map at this point, unlike the toggles
// around it.
void MapToggleVisData() {
    MapVisToggleData();
}

void MapToggleOcclusionPlanes() {
    OccludersShowPlanes(Required()->occluders);
}
