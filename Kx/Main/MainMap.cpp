/*
 * Builds and releases the world map by calling other modules through a table of procedures. Until
 * the table is set, the built-in answers let a build run from start to end without a map. Each
 * step of the build feeds the next: the map's rectangle goes to the agents, the start point to the
 * camera, the camera's eye and target to the map load, and the direction that comes back to the
 * model view. The release asks first whether a map exists, so it can be called at any time.
 */
#include "Kx/Main/MainMap.h"

#include <cmath>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/ProcTable.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/MapFrame.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

// Mission map kinds: an outpost plays the outpost music.
constexpr u32 MAP_KIND_OUTPOST = 0;
constexpr u32 MUSIC_OUTPOST = 1, MUSIC_OTHER = 0;

bool Loads(const char16_t*) {
    return true;
}
bool Refuses() {
    return false;
}
bool Takes(const f32[4]) {
    return true;
}
void Nothing() {}
void NothingWith(u32) {}
void EmptyRect(f32 rect[4]) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
}
void ViewOnThePoint(const f32 point[2], f32, f32 eye[3], f32 target[3]) {
    target[0] = eye[0] = point[0];
    target[1] = eye[1] = point[1];
    target[2] = eye[2] = 0;
}
// The unit direction from the eye to the target; along x when they meet.
void Toward(const f32 eye[3], const f32 target[3], f32 direction[3]) {
    const f32 d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const f32 length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negated comparison so that a NaN length also gets the fixed direction instead
    // of being divided by. With ViewOnThePoint the eye equals the target, the length is 0 and the
    // direction is (1, 0, 0).
    if (!(length > 0)) {
        direction[0] = 1, direction[1] = 0, direction[2] = 0;
        return;
    }
    for (u32 i = 0; i < 3; ++i)
        direction[i] = d[i] / length;
}
void NoView(const f32[3], const f32[3]) {}

constexpr MainMapProcs s_empty = {
    .mapLoad = Loads,
    .mapSetId = NothingWith,
    .mapGetRect = EmptyRect,
    .mapIsCreated = Refuses,
    .mapDestroy = Nothing,
    .sndSetMapId = NothingWith,
    .sndSelectMusic = NothingWith,
    .agentSetWorldDims = Takes,
    .avMapInit = Nothing,
    .avMapShutdown = Nothing,
    .camStartView = ViewOnThePoint,
    .modelPreload = NothingWith,
    .mapLoadAround = Toward,
    .modelViewSet = NoView,
    .mapPrefetch = Nothing,
    .deviceFlush = Nothing,
};
constinit MainMapProcs s_procs = s_empty;

}  // namespace

void MainSetMapProcs(const MainMapProcs* procs) {
    ProcTableSet(&s_procs, procs, s_empty);
}

const MainMapProcs& MainMapModules() {
    return s_procs;
}

bool MainMapBuild(const UiMapLoadMsg* msg) {
    const MainMapProcs& p = s_procs;
    if (!p.mapLoad(msg->path))
        return false;
    p.mapSetId(msg->mapId);
    p.sndSetMapId(msg->mapId);
    p.sndSelectMusic(msg->mapKind == MAP_KIND_OUTPOST ? MUSIC_OUTPOST : MUSIC_OTHER);
    f32 rect[4];
    p.mapGetRect(rect);
    // The rectangle comes from the map file, which the server named.
    if (!p.agentSetWorldDims(rect)) {
        LogMsg(2, "Map %u: the agents refuse its rectangle; the map is not built", msg->mapId);
        // The load has already made this map current, so it must go. The agent views have not been
        // told of it yet and need no shutdown.
        p.mapDestroy();
        return false;
    }
    p.avMapInit();
    const f32 start[2] = {msg->x, msg->y};
    f32 eye[3], target[3], direction[3];
    p.camStartView(start, msg->facing, eye, target);
    // Stays on through the load and the prefetch. No return lies between here and the call with 0,
    // so the mode cannot be left on.
    p.modelPreload(1);
    p.mapLoadAround(eye, target, direction);
    p.modelViewSet(eye, direction);
    p.mapPrefetch();
    p.modelPreload(0);
    p.deviceFlush();
    LogMsg(2, "Map %u built: kind %u, start (%g, %g), facing %.3f", msg->mapId, msg->mapKind, (double)msg->x,
           (double)msg->y, (double)msg->facing);
    return true;
}

void MainMapRelease() {
    const MainMapProcs& p = s_procs;
    if (!p.mapIsCreated())
        return;
    // The views drop their map data first, while the map still exists.
    p.avMapShutdown();
    p.mapDestroy();
}

void MainMapPrefetch() {
    TArray<HGrModel> models;
    MapDrawReflection(0, 0, nullptr);
    MapDraw(0, &models, nullptr, nullptr, nullptr);
}
