// The world map: the one current map of the calling thread, in the map slot of its property
// context. Its interface is free functions without a map argument.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Map/MapProgress.h"

// Makes the named map (an archive path or a plain path) current; always ends with a current
// map, the default one when the file cannot be loaded, and answers true.
bool MapLoad(const char16_t* name, MsProgressProc progress = nullptr, void* userData = nullptr);
void MapDestroy();
bool MapIsCreated();
inline bool MapIsLoaded() {
    return MapIsCreated();
}
void MapSetId(u32 id);
u32 MapGetId();
// Pause requires a current map; resume does nothing without one.
void MapPause();
void MapResume();

// A position on the map: x and y, the plane (0 the ground, above 0 a pathing layer of a
// walkable prop) and the pathing map's cached trapezoid, which path code fills and reuses.
struct MapPoint {
    f32 x, y;
    u32 plane;
    const void* trapezoid;
};

// The mission's load camera and start points.
void MapGetLoadCamera(f32 eye[3], f32 target[3]);
constexpr u32 MAP_MISSION_START_TYPES = 3;
struct MapStartPoint {
    f32 x, y;
    f32 angle;  // radians
    u32 value;
};
const MapStartPoint* MapGetStartPoint(u32 type, u32 index);
u32 MapGetStartPointCount(u32 type);

// A cursor over the current terrain's height samples in a vertex rect within its vertex rect
// (0, 0, width + 1, height + 1), end exclusive.
struct TiledGridCursor;
struct TrnVertexRect;
void MapGetHeightCursor(TiledGridCursor* cursor, const TrnVertexRect& rect);
// The terrain's tile colours (RGB565) and their count; none until the terrain's texturing
// gives them.
const u16* MapGetTileColors(u32* count);

// The map rect (x0, y0, x1, y1) and flags of the current map.
void MapGetRect(f32 rect[4]);
u32 MapGetFlags();

// The content download's entry for a freshly downloaded map file: bloats it and writes stream 1
// of the file. The bloated bytes land in out when given.
bool MapBloatFile(u32 fileId, u32 dataBytes, const void* data, TArray<u8>* out, MsProgressProc callback,
                  void* userData);
