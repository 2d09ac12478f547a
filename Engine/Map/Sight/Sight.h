// The map's line of sight (element 17): whether a straight 3-D segment is blocked by the convex
// solids of the models the map places (props and zone placements), and where along the segment
// the first blocking surface lies. The placements sit in a two-dimensional k-d tree over the
// map's ground plane, built when the map is bloated and read back with the map. Event thread
// only: a query writes the sight object's stamps.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Map/Map.h"

struct StSight;

constexpr u32 ST_DATA_MAGIC = 0x53474854;  // "THGS"
constexpr u32 ST_DATA_VERSION = 2;
constexpr u32 ST_PLACEMENT_BYTES = 56;

// Solid flags: bits 0x1 and 0x2 make a solid count only while its placement's state is 1 or 2;
// bits 0x4 and 0x8 are its classes, matched against a query's mask.
enum : u32 {
    ST_FLAG_STATE1 = 0x1,
    ST_FLAG_STATE2 = 0x2,
    ST_FLAG_CAMERA = 0x4,
    ST_FLAG_SIGHT = 0x8,
    ST_FLAG_CLASSES = ST_FLAG_CAMERA | ST_FLAG_SIGHT,
};

// One placement of a collision model that the bloat puts into the sight data: the model's file
// name, where it stands (position, forward, up, uniform scale), the key its state is set by (-1:
// none) and a flags word (a prop with bit 0x80 set is left out).
struct StSource {
    const char16_t* model;
    f32 position[3];
    f32 forward[3];
    f32 up[3];
    f32 scale;
    i32 key;
    u32 flags;
};
constexpr u32 ST_SOURCE_LEFT_OUT = 0x80;

// An empty sight object (no nodes, no placements) for a map without the element; never fails.
StSight* StCreateDefault(const MapRect& rect);
// Reads the Bloated element data; null (logged) when the data is refused. Every offset, index
// and count is checked here, so that no query reads outside the data.
StSight* StLoad(const MapRect& rect, u32 bytes, const void* data);
void StDestroy(StSight* sight);

// 1 when the segment p0 -> p1 is blocked by a solid of a class in mask (0: ST_FLAG_SIGHT), with
// *fraction the nearest hit along the whole segment (0..1); 0 when clear. A map without
// placements answers 0 and leaves *fraction as it was. A radius above 0 thickens the segment.
bool StQuerySegment(StSight* sight, const f32 p0[3], const f32 p1[3], u32 mask, f32* fraction, f32 radius);
// The state (0, 1 or 2) of the placement with the key; an unknown key is ignored.
void StSetPlacementState(StSight* sight, i32 key, u32 state);

// Turns the Stripped element data into the Bloated data over the map rect, from the placements
// of the props and the zones. False (logged) for a Stripped header or end tag it does not know.
bool StBloat(const MapRect& rect, u32 stripBytes, const void* strip, const StSource* props, u32 propCount,
             const StSource* zones, u32 zoneCount, TArray<u8>* out);

// Where the bloat reads a model's solids: per solid its flags word, its plane count and its
// planes (four f32 each, 16 bytes). False when the model has no collision data. The default
// (null) opens the model's collision file.
using StReadSolidsProc = bool (*)(const char16_t* model, TArray<u32>* flags, TArray<u32>* planeCounts,
                                  TArray<u8>* planes);
void StSetReadSolidsProc(StReadSolidsProc proc);
