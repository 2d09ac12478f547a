// The map's frame: the update that moves every element with the camera, the water's reflection
// pass, the main pass that gathers the elements' models and gives them the view, and the
// one-shot render of the load screen.
#include "Engine/Map/MapFrame.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/GrView.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Occluders/Occluders.h"
#include "Engine/Map/Shore/Shore.h"
#include "Engine/Map/Sound/MapSound.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlView.h"
#include "Engine/Services/PostProc/PostProc.h"

namespace {

constexpr f32 LISTENER_REACH = 360;  // the listener stays this close to the target
constexpr GrVec3 UP{0, 0, -1};
constexpr u32 HAZE_ALPHA = 0xFF000000;

// Each public function here fetches the map through this, so calling one with no current map stops
// at the assert instead of reading through null.
CMap* Required() {
    CMap* map = MapGetCurrent();
    ASSERTMSG(map, "map");
    return map;
}

bool Finite(const f32 v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Exact comparison: the smallest change in one coordinate counts as a camera move.
bool Same(const f32 a[3], const f32 b[3]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

void Copy(f32 to[3], const f32 from[3]) {
    to[0] = from[0], to[1] = from[1], to[2] = from[2];
}

GrVec3 Vec(const f32 v[3]) {
    return GrVec3{v[0], v[1], v[2]};
}

// The occlusion quads near the eye, for the culling of the pass.
void SetOccluders(CMap* map) {
    // Twelve floats make one quad, which the cast below reads as four GrVec3. The set is handed
    // over even when count is 0, so a map without occluders passes an empty one.
    TArray<f32> points;
    u32 count = 0;
    if (map->occluders)
        OccludersCollect(map->occluders, map->eye, &points, &count);
    GrTransformSetOccluders(count, (const GrVec3(*)[4])points.Ptr());
}

// The unit direction from eye to target: the last one when they coincide (or lie too far apart
// to measure), (0, 1, 0) before any.
void Direction(CMap* map, const f32 eye[3], const f32 target[3], f32 direction[3], f32* length) {
    const f32 d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const f32 squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // For d = (3, 4, 0), squared is 25, the length about 5 and the direction about (0.6, 0.8, 0).
    // Coordinates far enough apart overflow squared to infinity; the length is then infinite and
    // map->direction stays as it was.
    if (squared > 0 && std::isfinite(squared)) {
        *length = MathFastSqrt(squared);
        for (u32 i = 0; i < 3; ++i)
            map->direction[i] = d[i] / *length;
    } else {
        *length = squared > 0 ? INFINITY : 0;
    }
    Copy(direction, map->direction);
}

// The view's mask of chunks (level 4: a cell a chunk) around the last update's camera, for the
// shore's cells.
ShrVisWindow ShoreVisWindow() {
    constexpr u32 level = 4;
    // The window's corner is converted to chunks below, so a level 4 cell must be exactly as wide
    // as a terrain chunk for mask and corner to agree.
    static_assert(MAP_VIS_CELL_DIMS << level == TRN_CHUNK_CELLS * TRN_XY_DIST);
    const MapVisWindow& w = MapVisGetWindow();
    return {MapGetVisMask(MAP_VIS_NORMAL, level), MapVisLevelCells(level), MapVisLevelRowWords(level),
            w.cornerX / TRN_CHUNK_CELLS, w.cornerY / TRN_CHUNK_CELLS};
}

}  // namespace

// The order matters: the environment moves first because the visibility grid takes its water
// level, and the grid comes before the terrain, which is told whether it changed. Until the end of
// the function map->eye, target and up still hold the previous camera, which the move test needs.
void MapUpdate(f32 elapsed, const f32 eyeIn[3], const f32 targetIn[3], const f32 upIn[3], f32 direction[3]) {
    CMap* map = Required();
    const MapModuleProcs& m = MapProcs();
    // Agent positions are server data: a camera that is not finite keeps the last one.
    f32 eye[3], target[3], up[3];
    // The three vectors are taken or refused together, so a new eye is never paired with an old
    // target. A refused camera equals the stored one and therefore does not count as a move below.
    if (Finite(eyeIn) && Finite(targetIn) && Finite(upIn)) {
        Copy(eye, eyeIn), Copy(target, targetIn), Copy(up, upIn);
    } else {
        if (!map->cameraRefused)
            LogMsg(2, "Map: a camera that is not finite was refused; the last camera stays");
        map->cameraRefused = 1;
        Copy(eye, map->eye), Copy(target, map->target), Copy(up, map->up);
    }

    // Advanced once per update, so the reflection and the main pass of one frame hand the same
    // number to the props and zones.
    ++map->frameCount;
    if (map->sound)
        MapSoundUpdate(map->sound, target[0], target[1]);
    f32 length;
    Direction(map, eye, target, direction, &length);
    EnvUpdate(map->environment, map->water, elapsed, target, direction);
    if (map->shore)
        ShrUpdate(map->shore, elapsed, m.waterGetAltitude(map->water), eye);

    bool changed, reflection;
    // The grid wants the water level with z down, hence the sign: a level of 100 goes in as -100.
    MapVisUpdate(map, eye, -EnvGetWaterLevel(map->environment), &changed, &reflection);
    if (reflection)
        map->drawFlags |= MAP_DRAW_WATER;
    else
        map->drawFlags &= ~MAP_DRAW_WATER;
    // The bit is clear after a load and whenever MapRenderOnce clears it. All cells are made
    // visible after MapVisUpdate, since this has to override the masks that call leaves; the water
    // flag keeps the grid's answer.
    const bool first = !(map->updateFlags & MAP_UPDATED);
    if (first)
        MapVisSetAllVisible();
    // Done once a map. Without a device the bit stays clear, and the next update tries again.
    if (!(map->updateFlags & MAP_DEVICE_RESET) && GrDeviceExists()) {
        GrDeviceReset(nullptr);
        map->updateFlags |= MAP_DEVICE_RESET;
    }

    MapLightGroup light;
    f32 sun[3];
    EnvGetLight(map->environment, &light);
    EnvGetLightDirection(map->environment, sun);
    TrnTexSetLightConstants(map->terrain, light.sunColor, light.sunIntensity, light.ambientColor,
                              light.ambientIntensity, sun);
    if (map->shore)
        ShrSetLighting(map->shore, sun, light.sunColor, light.sunIntensity, light.ambientColor,
                       light.ambientIntensity);
    TrnUpdate(map->terrain, target, eye, first || !changed);
    m.propsUpdate(map->props, eye, target, EnvGetVisibleDistance(map->environment));
    m.znUpdate(map->zones, eye, target);

    f32 listener[3];
    // With the eye at x = 0, the target at x = 1000 and direction (1, 0, 0), the listener sits at
    // x = 640. An infinite length also lands here, using the last direction. When paused or
    // nearer, the listener is at the eye.
    if (!map->paused && length > LISTENER_REACH)
        for (u32 i = 0; i < 3; ++i)
            listener[i] = target[i] - LISTENER_REACH * direction[i];
    else
        Copy(listener, eye);
    m.sndSetListener(listener, direction);
    m.sndUpdate();

    // The overlays are told before the new camera is stored, so the map still holds the old one
    // during that call.
    if (!Same(eye, map->eye) || !Same(target, map->target) || !Same(up, map->up)) {
        MapOverlaysCameraMoved(map);
        Copy(map->eye, eye), Copy(map->target, target), Copy(map->up, up);
    }
    map->updateFlags |= MAP_UPDATED;
    if (MapGetPref(MAP_PREF_VIS_DEBUG) == 1)
        MapVisDebugUpdate(map);
}

void MapDrawReflection(f32 elapsed, u32 extraCount, const HGrModel* extraModels) {
    CMap* map = Required();
    const MapModuleProcs& m = MapProcs();
    // Leaves before the view is pushed, so there is nothing to undo. The water flag comes from the
    // last MapUpdate, which must therefore run first.
    if (!(map->drawFlags & MAP_DRAW_WATER) || !EnvGetWaterReflect(map->environment))
        return;
    const u32 flags = EnvGetWaterFlags(map->environment);
    GrTransformPush(GR_TRANSFORM_VIEW);
    // The camera mirrored in the water's surface.
    const f32 h = m.waterGetAltitude(map->water);
    // Mirroring keeps x and y and turns z into 2h - z: with the surface at z = -50, an eye at -300
    // goes to 200, 250 units from the surface on either side.
    const GrVec3 eye{map->eye[0], map->eye[1], 2 * h - map->eye[2]};
    const GrVec3 target{map->target[0], map->target[1], 2 * h - map->target[2]};
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, UP);
    // The view's origin and z axis, carried back to world space, give the model code the mirrored
    // eye and its viewing direction.
    GrVec3 position{0, 0, 0}, forward{0, 0, 1};
    GrTransformPoints(GR_TRANSFORM_VIEW, true, 1, &position);
    GrTransformVectors(GR_TRANSFORM_VIEW, true, 1, &forward);
    ModelViewSet(position.x, position.y, position.z, forward.x, forward.y, forward.z);

    TArray<HGrModel>& models = map->renderModels;
    // The list is shared with MapRenderOnce; each use must leave it empty for the next.
    ASSERTMSG(!models.Count(), "!map->renderModels.Count()");
    // Level 0 reflects the sky alone, 1 adds the terrain and 2 the extra models, props and zones,
    // each if the water flags ask for it. Level 3 takes them all whatever the flags say.
    const u32 level = MapGetPref(MAP_PREF_REFLECTIONS);
    if (level > 1) {
        if (extraCount && ((flags & MAP_WATER_REFLECT_AGENTS) || level == 3))
            models.Add(extraModels, extraCount);
        if ((flags & MAP_WATER_REFLECT_PROPS) || level == 3) {
            m.propsDraw(map->props, 1, elapsed, map->frameCount, &models, nullptr);
            m.znDraw(map->zones, 1, elapsed, EnvGetWindSway(map->environment), map->frameCount, &models);
        }
    }
    if ((level > 0 && (flags & MAP_WATER_REFLECT_TERRAIN)) || level == 3)
        TrnGetModels(map->terrain, 1, &models);
    SetOccluders(map);
    // Must come before the view is replaced for the sky: these models take the view that is
    // current now.
    GrModelSetViews(models.Count(), models.Ptr());

    // The sky, from the mirrored camera moved to the origin.
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{0, 0, eye.z},
                      GrVec3{map->target[0] - map->eye[0], map->target[1] - map->eye[1], target.z}, UP);
    // Marks where the sky's models begin, so that the second view reaches only them.
    const u32 scene = models.Count();
    EnvDraw(map->environment, map->eye, &models);
    GrModelSetViews(models.Count() - scene, models.Ptr() + scene);

    m.waterRenderReflection(map->water, models.Count(), models.Ptr());
    models.SetCount(0);
    GrTransformPop(GR_TRANSFORM_VIEW);
}

void MapDraw(f32 elapsed, TArray<HGrModel>* models, TArray<HGrModel>* extraModels, u32* clear, u32* clearColor) {
    ASSERTMSG(models, "models");
    ASSERTMSG(!clear || clearColor, "!clear || clearColor");
    CMap* map = Required();
    const MapModuleProcs& m = MapProcs();
    const f32 wind = EnvGetWindSway(map->environment);
    m.propsDraw(map->props, 0, elapsed, map->frameCount, models, extraModels);
    m.znDraw(map->zones, 0, elapsed, wind, map->frameCount, models);
    if (map->drawFlags & MAP_DRAW_OVERLAYS)
        MapOverlaysDraw(map, elapsed, models);
    TrnGetModels(map->terrain, 0, models);
    const bool water = (map->drawFlags & MAP_DRAW_WATER) != 0;
    if (water && map->shore)
        ShrDraw(map->shore, ShoreVisWindow(), models);
    const bool debug = MapGetPref(MAP_PREF_VIS_DEBUG) == 1;
    if (debug)
        MapVisDebugAppend(0, models);
    m.pathGetDrawModels(map->path, models);
    SetOccluders(map);
    // Covers the whole list, including models the caller had already put in it. The view is the
    // one current on entry; nothing above loads the camera's.
    GrModelSetViews(models->Count(), models->Ptr());
    if (extraModels)
        GrModelSetViews(extraModels->Count(), extraModels->Ptr());

    // The sky and the water, from the camera moved to the origin, lit by the sun's zone.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    // Eye and target lose the same x and y, so the viewing direction is kept: eye (5000, 2000,
    // -100) and target (5300, 2400, -100) become (0, 0, -100) and (300, 400, -100).
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{0, 0, map->eye[2]},
                      GrVec3{map->target[0] - map->eye[0], map->target[1] - map->eye[1], map->target[2]},
                      Vec(map->up));
    const u32 scene = models->Count();
    EnvDraw(map->environment, map->eye, models);
    if (water)
        m.waterDraw(map->water, models);
    const u32 added = models->Count() - scene;
    GrModelSetViews(added, models->Ptr() + scene);
    // The selected zone is state of the environment, so it has to return to 0 once the new models
    // have been relit.
    EnvSelectLightZone(map->environment, 2);
    GrModelResetLightZone(added, models->Ptr() + scene);
    EnvSelectLightZone(map->environment, 0);
    GrTransformPop(GR_TRANSFORM_VIEW);

    // Added after both views are set, so the marks get neither view nor the light zone from here.
    if (debug)
        MapVisDebugAppend(1, models);
    // When no clear is needed clearColor is left untouched, and a caller that wants the colour
    // anyway must ask MapGetHazeColor.
    if (clear) {
        if (water) {
            *clear = 1;
            *clearColor = MapGetHazeColor();
        } else {
            *clear = 0;
        }
    }
}

u32 MapGetHazeColor() {
    u8 haze[3];
    EnvGetHazeColor(Required()->environment, haze);
    // The bytes come blue first: {0x10, 0x20, 0x30} gives 0xFF302010.
    return HAZE_ALPHA | (u32)haze[2] << 16 | (u32)haze[1] << 8 | haze[0];
}

void MapRenderOnce(const f32 eye[3], const f32 target[3], const f32 up[3], HGrTexture renderTarget) {
    CMap* map = Required();
    f32 savedEye[3], savedTarget[3], savedUp[3], direction[3];
    Copy(savedEye, map->eye), Copy(savedTarget, map->target), Copy(savedUp, map->up);
    // Makes the update below count as a first one, so the new camera starts with every cell
    // visible.
    map->updateFlags &= ~MAP_UPDATED;
    ASSERTMSG(!map->renderModels.Count(), "!map->renderModels.Count()");
    MapUpdate(0, eye, target, up, direction);

    ModelSuppressImpostors(true);
    ModelWaitSuspend(true);
    MapDrawReflection(0, 0, nullptr);
    // The reflection pass may have left the mirrored camera here, so the real one is set before
    // the main pass.
    ModelViewSet(map->eye[0], map->eye[1], map->eye[2], direction[0], direction[1], direction[2]);
    // Saved after the update, so the value put back differs from the one used for drawing only in
    // the overlay bit.
    const u32 drawFlags = map->drawFlags;
    map->drawFlags &= ~MAP_DRAW_OVERLAYS;
    // No clear reported: the haze's colour all the same.
    u32 clear = 0, color = 0;
    MapDraw(0, &map->renderModels, nullptr, &clear, &color);
    if (!clear)
        color = MapGetHazeColor();
    map->drawFlags = drawFlags;
    ModelWaitSuspend(false);
    ModelSuppressImpostors(false);

    // This path clears the target whatever clear says, which is why color is always filled in;
    // post-processing is given the flag and decides with it.
    if (renderTarget) {
        GrDeviceSetRenderTarget(nullptr, renderTarget, true);
        GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &color);
        GrDeviceRenderModels(nullptr, map->renderModels.Count(), (const void* const*)map->renderModels.Ptr(), 0);
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
    } else {
        PostProcRender(&map->renderModels, nullptr, clear, &color);
    }

    Copy(map->eye, savedEye), Copy(map->target, savedTarget), Copy(map->up, savedUp);
    // The restoring update is a first one too, so the masks built for the one-shot camera do not
    // hide cells from the old one.
    map->updateFlags &= ~MAP_UPDATED;
    map->renderModels.SetCount(0);
    MapUpdate(0, savedEye, savedTarget, savedUp, direction);
}
