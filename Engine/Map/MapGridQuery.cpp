// The terrain's grids as the map's queries answer them.
#include "Base/Rtl/Assert.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/Terrain/Terrain.h"

void MapGetHeightCursor(TiledGridCursor* cursor, const TrnVertexRect& rect) {
    const CMap* map = MapGetCurrent();
    ASSERTMSG(map && map->terrain, "map->terrain");
    TrnGetHeightCursor(map->terrain, rect, cursor);
}

const u16* MapGetTileColors(u32* count) {
    *count = 0;
    return nullptr;
}
