#include "Kx/Main/MainMap.h"

#include <cmath>

#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/MdlView.h"
#include "Kx/AgentView/AvMap.h"
#include "Kx/Ui/Shell/UiModules.h"

bool MainMapBuild(const UiMapLoadMsg* msg) {
    MapLoad(msg->path);
    MapSetId(msg->mapId);
    f32 rect[4];
    MapGetRect(rect);
    // The rectangle comes from the map file, which the server named.
    if (!AgentSetWorldDims(rect[0], rect[1], rect[2], rect[3])) {
        LogMsg(2, "Map %u: the agents refuse its rectangle; the map is not built", msg->mapId);
        MapDestroy();
        return false;
    }
    AvMapInit();
    // The start view: on the ground at the start point, looking along the facing.
    const f32 ground = MapGetAltitude({msg->x, msg->y, 0, nullptr}, 1.0f);
    ModelViewSet(msg->x, msg->y, ground, std::cos(msg->facing), std::sin(msg->facing), 0.0f);
    LogMsg(2, "Map %u built: kind %u, start (%g, %g), facing %.3f", msg->mapId, msg->mapKind, (double)msg->x,
           (double)msg->y, (double)msg->facing);
    return true;
}

void MainMapRelease() {
    if (!MapIsCreated())
        return;
    AvMapShutdown();
    MapDestroy();
}
