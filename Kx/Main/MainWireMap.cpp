// The wiring of the world map: the map's module table and the program's map build. See the head of
// MainWire.cpp for the rule and the list of slots.
#include "Kx/Main/MainWireInternal.h"

#include "Engine/Agent/Agent.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/Environment/EnvFireworks.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Map/MapWater.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Sight/Sight.h"
#include "Engine/Map/Zones/Zones.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlView.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/AgentView/AvMap.h"
#include "Kx/Main/MainMap.h"
#include "Kx/Ui/Game/GmApi.h"

// ---- The world map --------------------------------------------------------------------------

namespace {

// Whether the map's props object has a prop of the index.
bool PropNamed(void* props, u32 index) {
    // The null test comes first, so a map without props never reaches PropsGetCount. The index is
    // unsigned: with 12 props, 11 passes and 12 fails, and the -1 that propsFindById gives for no
    // match becomes 0xFFFFFFFF as a u32 and fails too.
    return props && index < PropsGetCount((const CProps*)props);
}

}  // namespace

// Fills one table of function pointers and hands it to the map engine in the last statement. The
// braces zero the table, so a slot left out here stays null. Many slots take their object as
// void*; a lambda casts it back unchecked, so a caller must pass the kind of object the slot is
// meant for.
void WireMap() {
    MapModuleProcs map{};
    // The set arrives as a number but only zero or non-zero counts: 1 and 2 both pass true.
    map.modelSetTextureSet = [](u32 set) { ModelSetTextureSet(set != 0); };
    map.lightCreateGlobal = GrLightCreateGlobal;
    map.lightCreate = GrLightCreate;
    map.lightSetColor = GrLightSetColor;
    map.lightSetSecondColor = GrLightSetSecondColor;
    map.lightSetDirection = GrLightSetDirection;
    map.lightSetPosition = GrLightSetPosition;
    map.lightSetRange = GrLightSetRange;
    map.lightZoneCreate = GrLightZoneCreate;
    map.lightZoneSetArea = GrLightZoneSetArea;
    map.lightZoneSetCurrent = GrLightZoneSetCurrent;
    map.lightZoneResetCurrent = GrLightZoneResetCurrent;
    map.imageReadCube = GrImageReadCubeData;
    // Takes the address of the caller's face table, not the table itself.
    map.imageFreeCube = [](u8*** faces) { ImgMemFree(faces); };
    map.textureCubeCreate = GrTextureCubeCreate;
    map.textureCubeCreateSolid = GrTextureCubeCreateSolidColor;
    map.graphicsClose = HandleCloseSafe;
    map.graphicsDuplicate = [](const void* handle) -> void* { return HandleDuplicate(handle); };
    // The sound goes out as a plain pointer; sndSetVolume, sndStop and sndClose below cast the
    // same pointer back to HSound.
    map.sndPlay = [](const char16_t* name, u32 flags) -> void* { return SndPlay(name, flags); };
    // A null sound is skipped, here and in sndStop, so the result of sndPlay can be passed on
    // without a test.
    map.sndSetVolume = [](void* sound, float volume) {
        if (sound)
            SndSetVolume((HSound)sound, volume);
    };
    map.sndStop = [](void* sound, u32 fadeMs) {
        if (sound)
            SndStop((HSound)sound, fadeMs);
    };
    map.sndClose = [](void* sound) { HandleCloseSafe(sound); };
    map.sndStopAll = SndStopAll;
    map.sndSetListener = SndSetListener;
    map.sndUpdate = SndUpdate;
    // The sight is passed on without a null test, unlike the water, zone and prop slots, so the
    // caller must have one.
    map.stQuerySegment = [](void* sight, const f32 p0[3], const f32 p1[3], u32 mask, f32* fraction, f32 radius) {
        return StQuerySegment((StSight*)sight, p0, p1, mask, fraction, radius);
    };
    // The water (element 6); a map without one keeps the empty answers.
    map.mapWaterUpdate = [](void* water, f32 elapsed, const f32 target[3], const f32 sun[3], const u8 sunColor[3],
                            const MapWaterParams& params) {
        // Without water the answer is 0 and the parameters are not looked at.
        return water ? MapWaterUpdate((CMapWater*)water, elapsed, target, sun, sunColor, params) : 0u;
    };
    map.mapWaterSetPatternTexture = [](void* water, const char16_t* name) {
        if (water)
            MapWaterSetPatternTexture((CMapWater*)water, name);
    };
    map.mapWaterSetPerturbTexture = [](void* water, const char16_t* name) {
        if (water)
            MapWaterSetPerturbTexture((CMapWater*)water, name);
    };
    // A map without water answers 0.0, the same value as water lying at altitude 0, so this result
    // alone doesn't tell the two apart.
    map.waterGetAltitude = [](void* water) { return water ? MapWaterGetAltitude((CMapWater*)water) : 0.0f; };
    // Without water the model list is left as it was, neither cleared nor added to.
    map.waterDraw = [](void* water, TArray<HGrModel>* models) {
        if (water)
            MapWaterDraw((CMapWater*)water, models);
    };
    map.waterRenderReflection = [](void* water, u32 count, const HGrModel* models) {
        if (water)
            MapWaterRenderReflection((CMapWater*)water, count, models);
    };
    // The pointer returned here is what the update, draw and destroy slots below expect. They
    // don't test it for null, and it must not be used after envFireworksDestroy.
    map.envFireworksCreate = [](const MapFireworks& fireworks) -> void* { return EnvFireworksCreate(fireworks); };
    map.envFireworksUpdate = [](void* show, f32 elapsed, const f32 target[3], const f32 viewDir[3]) {
        EnvFireworksUpdate((CEnvFireworks*)show, elapsed, target, viewDir);
    };
    map.envFireworksDraw = [](void* show, TArray<HGrModel>* models) { EnvFireworksDraw((CEnvFireworks*)show, models); };
    map.envFireworksDestroy = [](void* show) { EnvFireworksDestroy((CEnvFireworks*)show); };
    map.propsSetDistanceScale = PropsSetDistanceScale;
    // The zones' frame, drawing, detail and placements.
    map.znSetEnvironment = [](void* zones, CEnvironment* env) { ZnSetEnvironment((CZones*)zones, env); };
    // Without zones the frame's update and drawing are simply skipped.
    map.znUpdate = [](void* zones, const f32 eye[3], const f32 focus[3]) {
        if (zones)
            ZnUpdate((CZones*)zones, eye, focus);
    };
    map.znDraw = [](void* zones, u32 pass, f32 elapsed, f32 wind, u32 frame, TArray<HGrModel>* models) {
        if (zones)
            ZnDraw((CZones*)zones, pass, elapsed, wind, frame, models);
    };
    map.znSetDetail = ZnSetDetail;
    // The placements are the zones' sight sources. Without zones the list keeps what it held, so a
    // caller must not take old entries for new ones.
    map.znGetPlacements = [](void* zones, TArray<StSource>* placements) {
        if (zones)
            ZnGetSightSources((CZones*)zones, placements);
    };
    map.propsGetCount = [](void* props) { return props ? PropsGetCount((const CProps*)props) : 0u; };
    // Returns an index, or -1 for no props object. Passed on unchecked to an index slot below, -1
    // is turned away by PropNamed.
    map.propsFindById = [](void* props, u32 id) { return props ? PropsFindById((const CProps*)props, id) : -1; };
    // The key changes from unsigned to signed on the way: 0xFFFFFFFF arrives as -1.
    map.stSetPlacementState = [](void* sight, u32 key, u32 state) {
        StSetPlacementState((StSight*)sight, (i32)key, state);
    };
    // The props' frame, their settings by index and their picking. An index comes from the
    // map's own data (the path element's planes) or from an id looked up: one that names no
    // prop gets the empty answer.
    map.propsUpdate = [](void* props, const f32 eye[3], const f32 target[3], f32 distance) {
        if (props)
            PropsUpdate((CProps*)props, eye, target, distance);
    };
    // Two lists go through to PropsDraw; without props neither is touched.
    map.propsDraw = [](void* props, u32 pass, f32 elapsed, u32 frame, TArray<HGrModel>* models,
                       TArray<HGrModel>* secondary) {
        if (props)
            PropsDraw((CProps*)props, pass, elapsed, frame, models, secondary);
    };
    map.propsCycleVisMode = [](void* props) {
        if (props)
            PropsCycleVisMode((CProps*)props);
    };
    map.propsResetBlitTexture = [](void* props, u32 index, u32 slot) {
        if (PropNamed(props, index))
            PropsResetBlitTexture((CProps*)props, index, slot);
    };
    map.propsPlaySequence = [](void* props, u32 index, u32 sequence, u32 flags) {
        if (PropNamed(props, index))
            PropsPlaySequence((CProps*)props, index, sequence, flags);
    };
    map.propsSetColor = [](void* props, u32 index, const f32 values[5]) {
        if (PropNamed(props, index))
            PropsSetColor((CProps*)props, index, values);
    };
    // When the index names no prop, the callback is not registered and the caller gets no sign of
    // it.
    map.propsSetTextureCallback = [](void* props, u32 index, u32 user, MapPropTextureProc callback) {
        if (PropNamed(props, index))
            PropsSetTextureCallback((CProps*)props, index, user, callback);
    };
    // Null stands both for no props object and for an index out of range, so the result needs a
    // test before use.
    map.propsGetModelName = [](void* props, u32 index) {
        return PropNamed(props, index) ? PropsGetModelName((const CProps*)props, index) : nullptr;
    };
    map.propsGetModel = [](void* props, u32 index) {
        return PropNamed(props, index) ? PropsGetModel((const CProps*)props, index) : nullptr;
    };
    // When PropNamed fails, the right side of && is not run: the result is false and altitude
    // stays unwritten. Read it only after a true result.
    map.propsGetLayerAltitude = [](void* props, u32 index, u32 layer, const f32 point[3], f32 probe, f32* altitude) {
        return PropNamed(props, index) && PropsGetLayerAltitude((CProps*)props, index, layer, point, probe, altitude);
    };
    // Here index and layer are outputs, so there is no index to check beforehand and only the
    // props object is tested.
    map.propsIntersectLayers = [](void* props, const f32 start[3], const f32 end[3], f32* length, u32* index,
                                  u32* layer) {
        return props && PropsIntersectLayers((CProps*)props, start, end, length, index, layer);
    };
    // As with the altitude above, length is not written when the index names no prop; the same
    // holds for propsIntersectModel, and for flags in propsGetClassFlags.
    map.propsIntersectCylinder = [](void* props, u32 index, const f32 origin[3], const f32 direction[3], f32* length) {
        return PropNamed(props, index) && PropsIntersectCylinder((CProps*)props, index, origin, direction, length);
    };
    map.propsIntersectModel = [](void* props, u32 index, const f32 origin[3], const f32 direction[3], f32* length) {
        return PropNamed(props, index) && PropsIntersectModel((CProps*)props, index, origin, direction, length);
    };
    map.propsGetClassFlags = [](void* props, u32 index, u32* flags) {
        return PropNamed(props, index) && PropsGetClassFlags((CProps*)props, index, flags);
    };
    // Must stay last, so that the table is handed over with its slots filled.
    MapSetModuleProcs(&map);
}

// ---- The map build --------------------------------------------------------------------------

void WireMapBuild() {
    // The same pattern for the map build: the order of these assignments has no effect, since
    // nothing runs until the program calls a slot.
    MainMapProcs map{};
    map.mapLoad = [](const char16_t* path) { return MapLoad(path); };
    map.mapSetId = MapSetId;
    map.mapGetRect = MapGetRect;
    map.mapIsCreated = MapIsCreated;
    map.mapDestroy = MapDestroy;
    // An outpost's music (1) or another map's (0): the music setting, with no music flags.
    map.sndSelectMusic = [](u32 selection) { SndSetMusicParams((i32)selection, 0); };
    // The rectangle is unpacked into four separate values in its stored order, 0 to 3.
    map.agentSetWorldDims = [](const f32 rect[4]) { return AgentSetWorldDims(rect[0], rect[1], rect[2], rect[3]); };
    map.avMapInit = AvMapInit;
    map.avMapShutdown = AvMapShutdown;
    map.camStartView = GmGetCameraEye;
    // Models drawn from the start view at once: no impostors, their textures not awaited.
    map.modelPreload = [](u32 on) {
        // Both switches move together: 1 passes true to both and 0 passes false to both, so a
        // preload begun with 1 is ended by a call with 0.
        ModelSuppressImpostors(on != 0);
        ModelWaitSuspend(on != 0);
    };
    map.mapLoadAround = [](const f32 eye[3], const f32 target[3], f32 direction[3]) {
        // Up is fixed at (0, 0, -1), so height grows towards negative z. The direction is not
        // const here: it is passed for MapUpdate to write.
        static constexpr f32 up[3] = {0, 0, -1};
        MapUpdate(0, eye, target, up, direction);
    };
    // The second vector is a direction, not a point to look at, unlike the target that
    // mapLoadAround takes.
    map.modelViewSet = [](const f32 eye[3], const f32 direction[3]) {
        ModelViewSet(eye[0], eye[1], eye[2], direction[0], direction[1], direction[2]);
    };
    map.mapPrefetch = MainMapPrefetch;
    // Without a graphics device there is nothing to flush, and the call does nothing.
    map.deviceFlush = [] {
        if (GrDeviceExists())
            GrDeviceFlush(nullptr);
    };
    MainSetMapProcs(&map);
}
