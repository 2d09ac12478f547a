// The current map's life: load, destroy, pause and resume, its number, and the mission's
// queries.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Sound/MapSound.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Zones/Zones.h"

namespace {

constexpr u32 MAP_STOP_ALL_FADE_MS = 500;

CMap* Current() {
    return static_cast<CMap*>(PropGet(PROP_SLOT_MAP));
}

// For calls that make no sense without a map; those that tolerate its absence use Current and test
// for null.
CMap* Required() {
    CMap* map = Current();
    ASSERTMSG(map, "map");
    return map;
}

}  // namespace

CMap* MapGetCurrent() {
    return Current();
}

bool MapLoad(const char16_t* name, MsProgressProc callback, void* userData) {
    ASSERTMSG(name, "filename");
    MapVisResetCache();
    MsProgress progress(callback, userData);
    CMap* map = MapLoadFile(name, MAP_TYPE_CLIENT, &progress);
    // A failed load falls back to a default map, logged unless a replay is running, with the
    // progress started over for the second attempt.
    if (!map) {
        if (!MapIsReplaying())
            LogMsg(2, "Creating default map");
        progress.Restart();
        map = MapCreateDefault(MAP_TYPE_CLIENT, {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, &progress);
        ASSERTMSG(map, "map");
    }
    // The old map goes only once the new one exists.
    if (CMap* old = Current())
        MapFree(old);
    PropSet(PROP_SLOT_MAP, map);
    progress.FreeTasks();
    return true;
}

void MapDestroy() {
    MapVisReleaseDebug();
    // Sounds are stopped even when there is no current map.
    MapProcs().sndStopAll(MAP_STOP_ALL_FADE_MS);
    if (CMap* map = Current()) {
        // The slot is emptied before the map is freed, so MapGetCurrent cannot hand out a map that
        // is being torn down.
        PropSet(PROP_SLOT_MAP, nullptr);
        MapFree(map);
    }
}

bool MapIsCreated() {
    return Current() != nullptr;
}

void MapSetId(u32 id) {
    Required()->id = id;
}

u32 MapGetId() {
    return Required()->id;
}

void MapPause() {
    CMap* map = Required();
    map->paused = 1;
    // Terrain and sound are optional parts of a map and are tested here and in MapResume; props
    // and zones are passed on untested.
    if (map->terrain)
        TrnSetBudget(map->terrain, 1);
    PropsSetFadeEnabled(map->props, 0);
    ZnSetPaused((CZones*)map->zones, 0);
    if (map->sound)
        MapSoundSetEnabled(map->sound, false, true);
}

// Reverses the settings of MapPause and also enables terrain updates, which MapPause does not
// touch.
void MapResume() {
    CMap* map = Current();
    if (!map)
        return;
    map->paused = 0;
    if (map->terrain) {
        TrnSetBudget(map->terrain, 0);
        TrnEnableUpdates(map->terrain, 1);
    }
    PropsSetFadeEnabled(map->props, 1);
    ZnSetPaused((CZones*)map->zones, 1);
    if (map->sound)
        MapSoundSetEnabled(map->sound, true, true);
}

void MapGetLoadCamera(f32 eye[3], f32 target[3]) {
    const CMap* map = Required();
    for (u32 i = 0; i < 3; ++i) {
        eye[i] = map->mission.eye[i];
        target[i] = map->mission.target[i];
    }
}

const MapStartPoint* MapGetStartPoint(u32 type, u32 index) {
    ASSERTMSG(type < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    CMap* map = Required();
    TArray<MapStartPoint>& list = map->mission.starts[type];
    // An index past the end answers null, so callers may count up until they get it. The pointer
    // leads into the map's own list and ends with the map.
    return index < list.Count() ? &list[index] : nullptr;
}

u32 MapGetStartPointCount(u32 type) {
    ASSERTMSG(type < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    return Required()->mission.starts[type].Count();
}

void MapGetRect(f32 rect[4]) {
    const MapRect& r = Required()->params.rect;
    rect[0] = r.x0, rect[1] = r.y0, rect[2] = r.x1, rect[3] = r.y1;
}

u32 MapGetFlags() {
    return Required()->params.flags;
}
