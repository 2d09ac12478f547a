// The world map of the instance the player enters: built when the mission client broadcasts the
// map load, released when the game is left. The interface shell's UiGame frame runs both through
// its module procedures (UiModuleProcs mapBuild, mapRelease).
//
// The build calls the map, the sound system, the agents, the agent views, the game camera, the
// models and the device through one table (MainMapProcs), which the program fills at start
// (Kx/Main/MainWireMap.cpp); tests record the build's steps through it.
#pragma once

#include "Base/Rtl/Types.h"

struct UiMapLoadMsg;

struct MainMapProcs {
    // The world map: makes the file the current map (true; a map that does not load is the
    // default map), its id, its rectangle (x0, y0, x1, y1), whether one exists, its end. A null
    // member: true, nothing, an empty rectangle, false, nothing.
    bool (*mapLoad)(const char16_t* path);
    void (*mapSetId)(u32 mapId);
    void (*mapGetRect)(f32 rect[4]);
    bool (*mapIsCreated)();
    void (*mapDestroy)();
    // The sound system: the map's id, and the music chosen by the kind of place (1 an outpost, 0
    // any other map). Nothing.
    void (*sndSetMapId)(u32 mapId);
    void (*sndSelectMusic)(u32 selection);
    // The agents take the map's rectangle (false: refused); the agent views learn that the map
    // exists, and forget it. True; nothing.
    bool (*agentSetWorldDims)(const f32 rect[4]);
    void (*avMapInit)();
    void (*avMapShutdown)();
    // The game camera's still view of a ground point along a yaw: its eye and target. Null: the
    // target on the point at height 0, the eye at the target.
    void (*camStartView)(const f32 point[2], f32 yaw, f32 eye[3], f32 target[3]);
    // Models drawn at once from a view set just before (no impostors, textures not awaited),
    // on (1) and off (0). Nothing.
    void (*modelPreload)(u32 on);
    // The map's elements brought up around a camera (z down: up is (0, 0, -1)), the unit
    // direction from eye to target out. Null: nothing brought up, the direction given.
    void (*mapLoadAround)(const f32 eye[3], const f32 target[3], f32 direction[3]);
    // The model view at the eye, looking along the direction. Nothing.
    void (*modelViewSet)(const f32 eye[3], const f32 direction[3]);
    // The map's visible models gathered once from the camera it was brought up around. Nothing.
    void (*mapPrefetch)();
    // The graphics device carries out what it holds queued. Nothing.
    void (*deviceFlush)();
};

// Null members take the answers written above; a null table restores every one.
void MainSetMapProcs(const MainMapProcs* procs);
const MainMapProcs& MainMapModules();

// Builds the map of the message, in this order: the map file becomes the current map, the map
// and the sound system take its id, the music is chosen by its kind, the agents take its
// rectangle, the agent views learn of it, the game camera computes the start view from the
// start point and the facing; then, with models drawn at once, the map is brought up around
// that view, the model view is pointed along it and the map's models are gathered; last the
// device is flushed. False (nothing kept) when the agents refuse the map's rectangle.
bool MainMapBuild(const UiMapLoadMsg* msg);
// The agent views' map data and the map go; without a map nothing happens.
void MainMapRelease();
// The prefetch of the program's map build: the water's reflection and the main pass gathered
// once into a list that is dropped, as a frame of the game view would draw them.
void MainMapPrefetch();
