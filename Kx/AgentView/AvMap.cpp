/*
 * Caches the current map's kind and mission record from AvMapInit until AvMapShutdown, and serves
 * type and flags from that record, or 0 without one. It also lifts flat points onto the ground.
 */
#include "Kx/AgentView/AvMap.h"

#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/Const/ConstMission.h"

namespace {

struct MapContext {
    u32 kind = AV_MAP_KIND_NONE;
    const u32* record = nullptr;
};

MapContext s_map;

}  // namespace

// Must run again for each new map, since the getters read only this cache.
void AvMapInit() {
    s_map.kind = AvProcs().missionGetMapKind();
    const u32 mapId = AvProcs().missionGetMapId();
    // The map id comes from the game server: an id past the table has no record.
    if (mapId < MISSION_MAPS) {
        s_map.record = ConstMissionGet(mapId);
    } else {
        LogMsg(2, "AgentView: map %u has no mission record", mapId);
        s_map.record = nullptr;
    }
}

void AvMapShutdown() {
    s_map = MapContext{};
}

u32 AvMapGetKind() {
    return s_map.kind;
}

u32 AvMapGetType() {
    return s_map.record ? s_map.record[MISSION_WORD_TYPE] : 0;
}

u32 AvMapGetFlags() {
    return s_map.record ? s_map.record[MISSION_WORD_FLAGS] : 0;
}

// Copies x and y and takes the height from the altitude on the given plane.
void AvMapGroundPoint(f32 out[3], const f32 point[2], u32 plane) {
    const AgentPoint at{point[0], point[1], plane, nullptr};
    out[0] = point[0];
    out[1] = point[1];
    out[2] = AvProcs().mapGetAltitude(&at, 1.0f);
}
